// Text fields in captions ("[&SlideNum]" and the like): their keys, interface captions and expansion.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// The values of the picture last drawn on a slide that the fields show; the slide drawing
// fills it from the picture loader.
struct TPictureFields {
  int Width = 0;
  int Height = 0;
  bool HasExif = false;
  std::string DateTime;     // EXIF date and time, "YYYY:MM:DD HH:MM:SS"
  std::string UserComment;  // UTF-8
  std::string Description;  // UTF-8
};

// 20 keys: ten English keys, then their Russian aliases in the same order.
extern std::vector<std::string> TextFieldKeys;
// The ten interface captions of the fields in key order.
extern std::vector<std::string> TextFieldCaptions;

// Refills both lists (after a language change the captions follow the new language).
void InitTextFields();

// The value of one field; a single space for an unknown key or a value that is not available.
std::string GetTextFieldValue(std::string_view key, int slideIndex, int slideCount,
                              const std::string& slideName, const std::string& filePath,
                              const TPictureFields* params);

// text with every "[&key]" replaced by its value.
std::string ExpandTextFields(std::string_view text, int slideIndex, int slideCount,
                             const std::string& slideName, const std::string& filePath,
                             const TPictureFields* params);

}  // namespace lumetra
