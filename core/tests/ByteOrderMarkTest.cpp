// Text files a user may edit by hand and save with a UTF-8 byte-order mark in front (what text
// editors on some systems do): projects, language files, slide templates, DVD menu templates and
// frame theme INI files read the same with the mark as without it, as UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "core/lang/IniLangReader.h"
#include "core/model/vx_SlideShow.h"
#include "core/templates/vx_DVDTemplates.h"
#include "core/templates/vx_Templates.h"
#include "core/themes/ThemeIni.h"
#include "core/xml/TextEncoding.h"

using namespace lumetra;
using namespace lumetra::test;
namespace fs = std::filesystem;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// What a slide read from a template shows: its name and its first caption's text.
std::string Describe(const TSlide* slide) {
  if (!slide) return "no slide";
  std::string out = slide->Name;
  for (const auto& o : slide->Objects)
    if (const auto* t = dynamic_cast<const TTextObject*>(o.get())) out += " | " + t->Text;
  return out;
}

std::string TemplateFile() {
  return kDecl +
         "<LumetraTemplate><Body><Name>Море</Name><CountObjects>1</CountObjects><Object0><Type>4</Type>"
         "<Text>Привет, été</Text></Object0><CanvasH>1200</CanvasH></Body></LumetraTemplate>\r\n";
}

struct TReaderCase {
  const char* Name;
  std::string File;  // where the text goes, below the test's folder
  std::string Text;  // the file as our programs write it
  std::function<std::string(const std::string& dir)> Read;
  std::string Expected;
};

TEST(ByteOrderMark, HandEditedFilesReadTheSameWithTheMark) {
  const TReaderCase cases[] = {
      {"project", "Поездка.qpz",
       kDecl + "<LumetraProject><Settings><WindowTitle>Море</WindowTitle></Settings><Slide><Name>été</Name>"
               "</Slide></LumetraProject>\r\n",
       [](const std::string& dir) {
         TSlideShow show;
         const std::string error = show.LoadFromFile(dir + "/Поездка.qpz");
         if (!error.empty()) return error;
         return show.WindowTitle + " | " + Describe(show.GetSlide(0));
       },
       "Море | été"},
      // Russian reads a file without the mark that is not UTF-8 as code page 1251: the mark
      // makes it UTF-8 whatever the language.
      {"language file", "program/Lang/Russian.ini",
       "; made by hand\r\n[Messages]\r\nMSG_FILE_NOT_FOUND=Файл не найден|снова\r\n",
       [](const std::string&) {
         const std::unique_ptr<TMemIniFile> ini = OpenLanguageFile(LANG_RUSSIAN);
         return ini ? ReadLangString(ini.get(), "Messages", "MSG_FILE_NOT_FOUND", "missing") : "no file";
       },
       "Файл не найден\r\nснова"},
      {"slide template", "data/Velk Software/Lumetra/Templates/Мой/Template.vqtm", TemplateFile(),
       [](const std::string&) {
         int canvasH = 0;
         std::unique_ptr<TSlide> slide;
         std::string error;
         LoadSlideTemplate("Мой", canvasH, slide, error);
         return error.empty() ? Describe(slide.get()) : error;
       },
       "Море | Привет, été"},
      {"DVD menu template", "data/Velk Software/Lumetra/DVD/Мой/Template.vqtm", TemplateFile(),
       [](const std::string&) {
         int canvasH = 0;
         std::unique_ptr<TSlide> slide;
         std::string error;
         LoadDvdTemplate("Мой", canvasH, slide, error);
         return error.empty() ? Describe(slide.get()) : error;
       },
       "Море | Привет, été"},
      {"frame theme", "Themes/Рамка.ini",
       "; рамка\r\n[Frame]\r\nL=120\r\nT=$10\r\nR=1480\r\nB=1100\r\nE=1\r\n",
       [](const std::string& dir) {
         const auto v = ReadThemeIniFile(dir + "/Themes/Рамка.ini");
         if (!v || !v->L || !v->T || !v->R || !v->B) return std::string("unread");
         return std::to_string(*v->L) + " " + std::to_string(*v->T) + " " + std::to_string(*v->R) + " " +
                std::to_string(*v->B) + (v->E ? " E" : "");
       },
       "120 16 1480 1100 E"},
  };
  for (const TReaderCase& c : cases) {
    for (const bool mark : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (mark ? " with the mark" : " without the mark"));
      TTempDir dir;
      TScopedDataFolders folders(dir.Path());
      const std::string path = dir.File(c.File);
      fs::create_directories(fs::path(path).parent_path());
      WriteFileBytes(path, (mark ? kBom : "") + c.Text);
      EXPECT_EQ(c.Read(dir.Path()), c.Expected);
    }
  }
}

// The shared reading rule itself: the mark goes and the rest is UTF-8, even bytes that are not
// (kept as their escape, so that a name reads back byte for byte); without the mark a text that
// is not UTF-8 is one of the code page.
TEST(ByteOrderMark, DecodingTable) {
  const struct {
    const char* Name;
    std::string File, Read;
  } cases[] = {
      {"empty", "", ""},
      {"only the mark", kBom, ""},
      {"utf8", "Море", "Море"},
      {"utf8 with the mark", kBom + "Море", "Море"},
      {"code page", "\xCC\xEE\xF0\xE5", "Море"},
      {"the mark twice: the second is text", kBom + kBom + "x", kBom + "x"},
      {"the mark with a stray byte", kBom + "caf\xE9", EscapeStrayBytes("caf\xE9")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodeFileText(c.File, "CP1251"), c.Read);
    EXPECT_EQ(SkipUtf8Bom(c.File), c.File.substr(HasUtf8Bom(c.File) ? 3 : 0));
  }
  EXPECT_EQ(UnescapeStrayBytes(DecodeFileText(kBom + "caf\xE9", "CP1252")), "caf\xE9");
}

}  // namespace
