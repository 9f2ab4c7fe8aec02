#include <gtest/gtest.h>

#include "core/lang/vx_textutils.h"

using namespace lumetra;

namespace {
struct FieldCase {
  const char* text;
  const char* expected;
};
}  // namespace

TEST(TextFields, Expansion) {
  InitTextFields();
  ASSERT_EQ(TextFieldKeys.size(), 20u);
  ASSERT_EQ(TextFieldCaptions.size(), 10u);
  TPictureFields exif;
  exif.Width = 1024;
  exif.Height = 768;
  exif.HasExif = true;
  exif.DateTime = "2010:07:14 18:30:05";
  exif.UserComment = "комментарий";
  exif.Description = "Sea";
  const FieldCase cases[] = {
      {"Слайд [&SlideNum] из [&SlideCount]", "Слайд 3 из 10"},
      {"[&НомерСлайда]", "3"},
      {"[&slidenum]", "3"},
      {"[&НОМЕРСЛАЙДА]", "3"},
      {"[&КолвоСлайдов]", "10"},
      {"[&Nothing]", " "},
      {"[&]", " "},
      {"a[&SlideNum", "a"},
      {"a[&x] b [&SlideNum", "a  b "},
      {"a[", "a["},
      {"a[b]", "a[b]"},
      {"[&NameSlide]", "Закат"},
      {"[&ИмяСлайда]", "Закат"},
      {"[&FilePath]", "/photos/Sea.jpg"},
      {"[&FileName]", "Sea.jpg"},
      {"[&ИмяФайла]", "Sea.jpg"},
      {"[&SizeImage]", "1024 x 768"},
      {"[&РазмерКартинки]", "1024 x 768"},
      {"[&exif-Date] [&exif-Time]", "2010:07:14 18:30:05"},
      {"[&exif-ДатаСнимка]", "2010:07:14"},
      {"[&exif-Comment]", "комментарий"},
      {"[&exif-Описание]", "Sea"},
      {"[&EXIF-DESCRIPT]", "Sea"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandTextFields(c.text, 2, 10, "Закат", "/photos/Sea.jpg", &exif), c.expected) << c.text;

  // Before any picture is loaded, and for a picture without EXIF data.
  TPictureFields none;
  EXPECT_EQ(ExpandTextFields("[&SizeImage]", 0, 1, "", "", &none), " ");
  EXPECT_EQ(ExpandTextFields("[&SizeImage]", 0, 1, "", "", nullptr), " ");
  none.Width = 5;
  none.Height = 5;
  EXPECT_EQ(ExpandTextFields("[&exif-Date] [&exif-Time]", 0, 1, "", "", &none), "   ");
  // A date-and-time text without a space: the time is all of it, the date empty.
  exif.DateTime = "2010:07:14";
  EXPECT_EQ(ExpandTextFields("<[&exif-Time]|[&exif-Date]>", 0, 1, "", "", &exif), "<2010:07:14|>");
  // Backslashes are part of a Linux file name.
  EXPECT_EQ(ExpandTextFields("[&FileName]", 0, 1, "", "/p/a\\b.jpg", nullptr), "a\\b.jpg");
}
