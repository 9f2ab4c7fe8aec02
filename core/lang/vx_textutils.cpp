/*
 * Expands "[&key]" fields in caption text into values of the current slide and its picture.
 * InitTextFields fills the key list and the captions from the named texts in force.
 * GetTextFieldValue looks a key up in that list, so InitTextFields must have run first.
 * ExpandTextFields scans the text and hands each field's key to GetTextFieldValue.
 */
#include "core/lang/vx_textutils.h"

#include "core/lang/NamedTexts.h"
#include "core/services/vx_utils.h"

namespace lumetra {

std::vector<std::string> TextFieldKeys;
std::vector<std::string> TextFieldCaptions;

void InitTextFields() {
  // The Russian aliases sit exactly ten places after their English keys, so index % 10 picks the
  // same value for both; a key inserted out of this order would map to the wrong field.
  TextFieldKeys = {"SlideNum",         "SlideCount",      "NameSlide",        "FilePath",
                   "FileName",         "SizeImage",       "exif-Time",        "exif-Date",
                   "exif-Comment",     "exif-Descript",   "НомерСлайда",      "КолвоСлайдов",
                   "ИмяСлайда",        "ПутьКФайлу",      "ИмяФайла",         "РазмерКартинки",
                   "exif-ВремяСнимка", "exif-ДатаСнимка", "exif-Комментарий", "exif-Описание"};
  TextFieldCaptions = {CAPTION_LABEL_CAPTION1, CAPTION_LABEL_CAPTION2, CAPTION_LABEL_CAPTION3,
                       CAPTION_LABEL_CAPTION4, CAPTION_LABEL_CAPTION5, CAPTION_LABEL_CAPTION6,
                       CAPTION_LABEL_CAPTION7, CAPTION_LABEL_CAPTION8, CAPTION_LABEL_CAPTION9,
                       CAPTION_LABEL_CAPTION10};
}

std::string GetTextFieldValue(std::string_view key, int slideIndex, int slideCount,
                              const std::string& slideName, const std::string& filePath,
                              const TPictureFields* params) {
  std::string result = " ";
  const int index = IndexOfText(std::string(key), &TextFieldKeys);
  // A key not in TextFieldKeys yields the single space.
  if (index < 0) return result;
  switch (index % 10) {
    case 0:
      // Slides are shown counted from one, so slideIndex 0 gives "1"; widening first keeps the +1
      // from overflowing int.
      return std::to_string(static_cast<long long>(slideIndex) + 1);
    case 1:
      return std::to_string(slideCount);
    case 2:
      return slideName;
    case 3:
      return filePath;
    case 4: {
      const size_t slash = filePath.rfind('/');
      // The part after the last '/': "/home/a/b.jpg" gives "b.jpg"; a path without a slash comes
      // back whole.
      return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    }
    case 5:
      if (params && params->Width > 0 && params->Height > 0)
        return std::to_string(params->Width) + " x " + std::to_string(params->Height);
      return result;
    default:
      break;
  }
  // Fields 6 to 9 come from EXIF; without params or EXIF they give the space.
  if (!params || !params->HasExif) return result;
  // "YYYY:MM:DD HH:MM:SS" splits at the space: case 6 takes the time, case 7 the date; with no
  // space, case 6 returns the whole value and case 7 an empty string.
  const size_t space = params->DateTime.find(' ');
  switch (index % 10) {
    case 6:
      return space == std::string::npos ? params->DateTime : params->DateTime.substr(space + 1);
    case 7:
      return space == std::string::npos ? std::string() : params->DateTime.substr(0, space);
    case 8:
      return params->UserComment;
    case 9:
      return params->Description;
  }
  return result;
}

std::string ExpandTextFields(std::string_view text, int slideIndex, int slideCount,
                             const std::string& slideName, const std::string& filePath,
                             const TPictureFields* params) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // "[&" opens a field only when both characters are present; a lone '[' is copied. With
    // slideIndex 2 and slideCount 5, "[&SlideNum]/[&SlideCount]" becomes "3/5".
    if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == '&') {
      const size_t close = text.find(']', i + 2);
      if (close == std::string_view::npos) break;  // an unterminated field drops the rest
      out += GetTextFieldValue(text.substr(i + 2, close - i - 2), slideIndex, slideCount, slideName, filePath,
                               params);
      i = close + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace lumetra
