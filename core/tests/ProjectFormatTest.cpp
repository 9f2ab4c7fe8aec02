#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <functional>
#include <locale>
#include <sstream>

#include "ModelFakes.h"
#include "TestUtil.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/vx_utils.h"
#include "core/xml/TextEncoding.h"
#include "platform/SafeFile.h"
#include "platform/pixels/Rounding.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

class ProjectFormat : public ::testing::Test {
 protected:
  void SetUp() override { SetModelRandom(&random_); }
  void TearDown() override { SetModelRandom(nullptr); }
  TRandom random_{42};
};

// The small project of the golden files: one track, one slide with a picture and a caption.
std::unique_ptr<TSlideShow> MakeGoldenShow(const std::string& picture) {
  auto s = std::make_unique<TSlideShow>();
  s->NewProject();
  s->EventEndShow = 2;
  s->WindowWidth = 1024;
  s->WindowHeight = 768;
  s->ScreenProportion = 2;
  s->WindowTitle = "Море";
  s->ImageBorder = true;
  s->FillStyle = 1;
  s->FillColor1 = 255;
  s->RepeatMusic = true;
  s->FaderEnabled = true;
  s->FaderOut = 2000;
  s->AutoTextPos = 3;
  auto m = std::make_unique<TSoundObject>();
  m->FileName = "/music/song.mp3";
  m->Duration = 61500;
  m->StartPos = 1000;
  m->EndPos = 2000;
  s->Music.push_back(std::move(m));
  auto slide = std::make_unique<TSlide>();
  slide->Name = "sea.jpg";
  slide->Effect = 3;
  slide->EffectMask = -1;
  slide->StartPos = 3000;
  slide->EndPos = 4000;
  auto img = std::make_unique<TImageObject>();
  img->FileName = picture;
  slide->AddObject(std::move(img));
  auto cap = std::make_unique<TTextObject>();
  cap->L = 100;
  cap->T = 796;
  cap->H = 64;
  cap->Text = "a<b & c\nline2";
  cap->FontName = "DejaVu Sans";
  cap->Bold = true;
  cap->AlignH = 3;
  cap->Contur = true;
  cap->CnW = 1.5f;
  slide->AddObject(std::move(cap));
  s->AddSlide(std::move(slide));
  TLocalizationObject& l = s->Localization;
  l.CAPTION_TITLE = "caption_title";
  l.CAPTION_DLG_PASS = "caption_dlg_pass";
  l.CAPTION_DLG_PASS_EDIT = "caption_dlg_pass_edit";
  l.CAPTION_CANCEL = "caption_cancel";
  l.CAPTION_ABOUT = "caption_about";
  l.CAPTION_CLOSE = "caption_close";
  l.CAPTION_SITE = "caption_site";
  l.CAPTION_SUPPORT = "caption_support";
  l.CAPTION_INFO_1 = "caption_info_1";
  l.CAPTION_INFO_2 = "caption_info_2";
  l.MSG_BAD_PROJECT_FORMAT = "msg_bad_project_format";
  l.MSG_ERROR_PASSWORD = "msg_error_password";
  l.MSG_REPLAY_SHOW = "msg_replay_show";
  l.WWW_MAIN = "www_main";
  l.WWW_SUPPORT = "www_support";
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * std::size_t(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Doc(const std::string& body) {
  return kDecl + "<LumetraProject>" + body + "</LumetraProject>";
}

}  // namespace

TEST_F(ProjectFormat, GoldenProjectFile) {
  auto show = MakeGoldenShow("/photos/sea.jpg");
  const std::string golden = ReadFileBytes(DataPath("golden_project.qpz"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(show->SaveToStreamText(xmProject), golden);
  EXPECT_EQ(golden.rfind(kDecl + "<LumetraProject><Settings><RandomSlides>", 0), 0u);
  EXPECT_EQ(golden.substr(golden.size() - 2), "\r\n");
  EXPECT_EQ(golden.find('\n'), golden.find("\r\nline2") + 1);  // the only other break is the caption's
  // SaveToXmlText keeps line breaks as they are and has no final CR LF.
  const std::string text = show->SaveToXmlText(xmProject);
  EXPECT_NE(text.find("c\nline2"), std::string::npos);
  EXPECT_NE(text.back(), '\n');

  TSlideShow loaded;
  ASSERT_TRUE(loaded.LoadFromXmlText(golden, xmProject));
  EXPECT_EQ(loaded.SaveToStreamText(xmProject), golden);
  ASSERT_EQ(loaded.GetSlideCount(), 1);
  const TSlide* sl = loaded.GetSlide(0);
  ASSERT_EQ(sl->GetObjectCount(), 2);
  const auto* cap = dynamic_cast<const TTextObject*>(sl->GetObject(1));
  ASSERT_TRUE(cap);
  EXPECT_EQ(cap->Text, "a<b & c\r\nline2");
  EXPECT_FLOAT_EQ(cap->CnW, 1.5f);
  EXPECT_EQ(loaded.WindowTitle, "Море");
  EXPECT_EQ(loaded.GetMusic(0)->Duration, 61500);
  EXPECT_EQ(loaded.GetMusic(0)->StartPos, -1);  // positions only in show files
}

TEST_F(ProjectFormat, GoldenShowFile) {
  auto show = MakeGoldenShow("/photos/sea.jpg");
  show->SetPassword("secret");
  const std::string golden = ReadFileBytes(DataPath("golden_show.xml"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(show->SaveToStreamText(xmShow), golden);
  for (const char* absent :
       {"<CountObjects>", "<ThemeName>", "<AutoText>", "<AutoTextPos>", "<AutoTextObject>"})
    EXPECT_EQ(golden.find(absent), std::string::npos) << absent;
  for (const char* present : {"<EffectL>", "<EffectB>", "<Localization><Type>7</Type>"})
    EXPECT_NE(golden.find(present), std::string::npos) << present;

  TSlideShow loaded;
  ASSERT_TRUE(loaded.LoadFromXmlText(golden, xmShow));
  ASSERT_EQ(loaded.GetSlideCount(), 1);
  EXPECT_EQ(loaded.GetSlide(0)->GetObjectCount(), 0);
  EXPECT_EQ(loaded.GetSlide(0)->StartPos, 3000);
  EXPECT_EQ(loaded.GetSlide(0)->EndPos, 4000);
  EXPECT_EQ(loaded.GetMusic(0)->StartPos, 1000);
  EXPECT_EQ(loaded.GetMusic(0)->FileName, "song.mp3");
}

TEST_F(ProjectFormat, ShowFileFrameOpeningFollowsTheExportSize) {
  TFakeRenderer renderer;
  auto show = MakeGoldenShow("/photos/sea.jpg");
  show->Renderer = &renderer;
  show->SetThemeName("/themes/frame.png");
  TXmlWriteOptions o;
  o.ExportFrameWidth = 1600;
  o.ExportFrameHeight = 900;
  const std::string text = show->SaveToXmlText(xmShow, o);
  EXPECT_NE(
      text.find("<EffectL>160</EffectL><EffectT>90</EffectT><EffectR>1440</EffectR><EffectB>810</EffectB>"),
      std::string::npos);
}

TEST_F(ProjectFormat, GoldenTemplate) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("photos"));
  std::filesystem::create_directories(dir.File("tpl"));
  WriteFileBytes(dir.File("photos/sea.jpg"), "picture bytes");
  const std::string folder = dir.File("tpl") + "/";
  auto show = MakeGoldenShow(dir.File("photos/sea.jpg"));
  show->Music.clear();
  for (auto& slide : show->Slides) CopyTemplatePictures(*slide, folder);
  const std::string golden = ReadFileBytes(DataPath("golden_template.xml"));
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(show->SaveToStreamText(xmTemplate), golden);
  EXPECT_EQ(ReadFileBytes(dir.File("tpl/sea.jpg")), "picture bytes");
  for (const char* absent : {"<TimeInterval>", "<EffectMask>", "<2Passes>", "<EffectInterval>", "<Effect>"})
    EXPECT_EQ(golden.find(absent), std::string::npos) << absent;

  TSlideShow loaded;
  ASSERT_TRUE(loaded.LoadFromXmlText(golden, xmTemplate));
  ResolveTemplatePictures(*loaded.GetSlide(0), folder);
  const auto* img = dynamic_cast<const TImageObject*>(loaded.GetSlide(0)->GetObject(0));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->FileName, folder + "sea.jpg");

  // Names read from a template never leave its folder; "", "." and ".." name no file.
  for (const auto& [stored, expected] :
       std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                        {"../../etc/passwd", folder + "passwd"},
                                                        {"..", ""},
                                                        {".", ""},
                                                        {"sub/x.jpg", folder + "x.jpg"}}) {
    const std::string doc = Doc("<Slide><CountObjects>1</CountObjects><Object0><Type>2</Type><FileName>" +
                                stored + "</FileName></Object0></Slide>");
    TSlideShow t;
    ASSERT_TRUE(t.LoadFromXmlText(doc, xmTemplate));
    ResolveTemplatePictures(*t.GetSlide(0), folder);
    EXPECT_EQ(static_cast<const TImageObject*>(t.GetSlide(0)->GetObject(0))->FileName, expected);
  }
  // A picture that cannot be copied is stored empty, and so is one never copied in: a template
  // holds no path from outside its folder.
  show->GetSlide(0)->FirstImage()->FileName = dir.File("photos/missing.jpg");
  EXPECT_NE(show->SaveToXmlText(xmTemplate).find("<FileName></FileName>"), std::string::npos);
  CopyTemplatePictures(*show->GetSlide(0), folder);
  EXPECT_NE(show->SaveToXmlText(xmTemplate).find("<FileName></FileName>"), std::string::npos);
}

TEST_F(ProjectFormat, DefaultsOfConstructorNewProjectAndReader) {
  TSlideShow ctor;
  TSlideShow fresh;
  fresh.NewProject();
  TSlideShow read;
  ASSERT_TRUE(read.LoadFromXmlText(Doc("<Settings></Settings>"), xmProject));
  struct Row {
    const char* name;
    long long ctor, fresh, read;
    long long (*get)(const TSlideShow&);
  };
  const Row rows[] = {
      {"DefaultInterval", 2500, 2500, 4000,
       [](const TSlideShow& s) -> long long { return s.DefaultInterval; }},
      {"DefaultEffectInterval", 1500, 1500, 1000,
       [](const TSlideShow& s) -> long long { return s.DefaultEffectInterval; }},
      {"GradientStyle", 23, 17, 0, [](const TSlideShow& s) -> long long { return s.GradientStyle; }},
      {"FaderIn", 0, 3000, 3000, [](const TSlideShow& s) -> long long { return s.FaderIn; }},
      {"FaderOut", 0, 3000, 3000, [](const TSlideShow& s) -> long long { return s.FaderOut; }},
      {"ImageBorderWidth", 10, 10, 0, [](const TSlideShow& s) -> long long { return s.ImageBorderWidth; }},
      {"CursorMode", 3000, 3000, 3000, [](const TSlideShow& s) -> long long { return s.CursorMode; }},
      {"AutoMode", 1, 1, 1, [](const TSlideShow& s) -> long long { return s.AutoMode; }},
      {"FullScreen", 1, 1, 1, [](const TSlideShow& s) -> long long { return s.FullScreen; }},
      {"WindowWidth", 800, 800, 800, [](const TSlideShow& s) -> long long { return s.WindowWidth; }},
      {"WindowHeight", 600, 600, 600, [](const TSlideShow& s) -> long long { return s.WindowHeight; }},
      {"ImageBorderColor", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
       [](const TSlideShow& s) -> long long { return s.ImageBorderColor; }},
      {"FillColor2", 0x808080, 0x808080, 0x808080,
       [](const TSlideShow& s) -> long long { return s.FillColor2; }},
      {"Modified", 0, 0, 0, [](const TSlideShow& s) -> long long { return s.Modified; }},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.get(ctor), r.ctor) << r.name;
    EXPECT_EQ(r.get(fresh), r.fresh) << r.name;
    EXPECT_EQ(r.get(read), r.read) << r.name;
  }
  EXPECT_EQ(read.AutoTextObject.H, 72);  // the template of NewProject stays without "AutoTextObject"
  EXPECT_EQ(read.AutoTextObject.Text, CAPTION_SLIDE_NUM + "[&SlideNum]");
}

TEST_F(ProjectFormat, DefaultsOfMissingSlideAndObjectElements) {
  TSlideShow s;
  ASSERT_TRUE(
      s.LoadFromXmlText(Doc("<Slide><CountObjects>5</CountObjects><Object0><Type>2</Type></Object0>"
                            "<Object1><Type>4</Type></Object1><Object2><Type>1</Type></Object2>"
                            "<Object3><Type>6</Type></Object3><Object4><Type>5</Type></Object4></Slide>"),
                        xmProject));
  const TSlide* sl = s.GetSlide(0);
  ASSERT_TRUE(sl);
  EXPECT_EQ(sl->Name, "");
  EXPECT_TRUE(sl->Enabled);
  EXPECT_EQ(sl->TimeInterval, 4000);
  EXPECT_EQ(sl->EffectMask, -1);
  EXPECT_FALSE(sl->TwoPasses);
  EXPECT_GE(sl->Effect, 0);
  EXPECT_LT(sl->Effect, CutEffectIndex);
  EXPECT_EQ(sl->EffectInterval, 4000);
  ASSERT_EQ(sl->GetObjectCount(), 5);
  const auto* img = dynamic_cast<const TImageObject*>(sl->GetObject(0));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Width, 130);
  EXPECT_EQ(img->Height, 130);
  EXPECT_FALSE(img->Stretch);
  const auto* cap = dynamic_cast<const TTextObject*>(sl->GetObject(1));
  ASSERT_TRUE(cap);
  EXPECT_EQ(cap->FontName, "Arial");
  EXPECT_EQ(cap->Color1, 0xFFFFFF00u);
  EXPECT_EQ(cap->Color2, 0xFF0000FFu);
  EXPECT_EQ(cap->CnColor, 0xFFFFFF00u);
  EXPECT_FLOAT_EQ(cap->CnW, 1.0f);
  EXPECT_TRUE(cap->Shadow);
  const auto* bg = dynamic_cast<const TBackgroundObject*>(sl->GetObject(2));
  ASSERT_TRUE(bg);
  EXPECT_EQ(bg->GradientStyle, 23);
  EXPECT_EQ(bg->FillColor2, 0x808080);
  const auto* dvd = dynamic_cast<const TDVDMenuObject*>(sl->GetObject(3));
  ASSERT_TRUE(dvd);
  EXPECT_EQ(dvd->Duration, 30);
  EXPECT_EQ(dvd->IndexSlide, 1);
  EXPECT_TRUE(dvd->BorderChapter);
  EXPECT_EQ(dvd->BorderChapterColor, 0xFFFFFF);
  EXPECT_EQ(dvd->BorderChapterWidth, 10);
  EXPECT_TRUE(dynamic_cast<const TThemeObject*>(sl->GetObject(4)));
}

TEST_F(ProjectFormat, ValuesOutsideTheirFieldFailTheLoad) {
  const std::string cases[] = {
      "<Settings><WindowWidth>70000</WindowWidth></Settings>",
      "<Settings><BorderHeight>-1</BorderHeight></Settings>",
      "<Settings><CursorMode>2147483648</CursorMode></Settings>",
      "<Slide><TimeInterval>99999999999</TimeInterval></Slide>",
      "<Slide><CountObjects>1</CountObjects><Object0><Type>4</Type><Color1>4294967296</Color1></Object0></"
      "Slide>",
      "<Slide><CountObjects>1</CountObjects><Object0><Type>4</Type><CnColor>-1</CnColor></Object0></Slide>",
      "<Slide><CountObjects>1</CountObjects><Object0><Type>2</Type><Left>-2147483649</Left></Object0></"
      "Slide>",
      "<Slide><CountObjects>99999999999</CountObjects></Slide>",
  };
  for (const auto& body : cases) {
    TSlideShow s;
    EXPECT_THROW(s.LoadFromXmlText(Doc("<Slide></Slide>" + body), xmProject), ERangeError) << body;
    // A half-read project is not kept.
    EXPECT_EQ(s.GetSlideCount(), 0) << body;
  }
  TSlideShow s;
  ASSERT_TRUE(
      s.LoadFromXmlText(Doc("<Settings><EventEndShow>258</EventEndShow><WindowWidth>65535</WindowWidth>"
                            "</Settings>"),
                        xmProject));
  EXPECT_EQ(s.EventEndShow, 2);
  EXPECT_EQ(s.WindowWidth, 65535);
}

// A time inside the 32-bit field but beyond the longest a project holds (65000 s) is kept at that
// longest time, in every mode, so that a show neither stalls for weeks in one transition nor counts a
// wrapped total; -1 and other times at or below 0 keep their meaning.
TEST_F(ProjectFormat, TimesAreKeptWithinTheLongestAProjectHolds) {
  const std::string huge = "2147483647";
  const std::string slide = "<Slide><TimeInterval>" + huge + "</TimeInterval><EffectInterval>" + huge +
                            "</EffectInterval><Effect>24</Effect></Slide>";
  const std::string text =
      Doc("<Settings><DefaultInterval>" + huge + "</DefaultInterval><DefaultEffectInterval>-2147483648" +
          "</DefaultEffectInterval><CursorMode>" + huge + "</CursorMode><FaderIn>" + huge +
          "</FaderIn><FaderOut>-1</FaderOut></Settings>" + Repeat(slide, 3) +
          "<Slide><TimeInterval>-1</TimeInterval><EffectInterval>1500</EffectInterval></Slide>"
          "<MusicTrack><Type>3</Type><Duration>9223372036854775807</Duration></MusicTrack>"
          "<MusicTrack><Type>3</Type><Duration>9223372036854775807</Duration></MusicTrack>"
          "<MusicTrack><Type>3</Type><Duration>-5</Duration></MusicTrack>");
  for (const TXmlMode mode : {xmProject, xmShow}) {
    TSlideShow s;
    ASSERT_TRUE(s.LoadFromXmlText(text, mode)) << mode;
    ASSERT_EQ(s.GetSlideCount(), 4);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s.GetSlide(i)->TimeInterval, MaxShowTimeMs) << i;
      EXPECT_EQ(s.GetSlide(i)->EffectInterval, MaxShowTimeMs) << i;
      EXPECT_EQ(s.GetSlide(i)->Effect, 24) << i;
    }
    EXPECT_EQ(s.GetSlide(3)->TimeInterval, -1);
    EXPECT_EQ(s.DefaultInterval, MaxShowTimeMs);
    EXPECT_EQ(s.DefaultEffectInterval, -MaxShowTimeMs);
    EXPECT_EQ(s.CursorMode, MaxShowTimeMs);
    EXPECT_EQ(s.FaderIn, MaxShowTimeMs);
    EXPECT_EQ(s.FaderOut, -1);
    ASSERT_EQ(s.Music.size(), 3u);
    EXPECT_EQ(s.Music[0]->Duration, MaxTrackLengthMs);
    EXPECT_EQ(s.Music[2]->Duration, -1);
    // Three slides of the longest display and transition times, and one of the longest default
    // display time with 1.5 s of transition: 7 x 65000 s + 1.5 s.
    const std::int64_t total = 7 * std::int64_t(MaxShowTimeMs) + 1500;
    EXPECT_EQ(s.GetSlideStartTime(-1), total);
    EXPECT_EQ(FormatDuration(s.GetSlideStartTime(-1)), "126:23:21");
  }
}

TEST_F(ProjectFormat, TableIndicesAreChecked) {
  TSlideShow s;
  ASSERT_TRUE(s.LoadFromXmlText(
      Doc("<Settings><ScreenProportion>9</ScreenProportion><GradientStyle>30</GradientStyle></Settings>"
          "<Slide><Effect>47</Effect><EffectMask>44</EffectMask><CountObjects>3</CountObjects>"
          "<Object0><Type>4</Type><AlignH>7</AlignH><GradIndex>11</GradIndex></Object0>"
          "<Object1><Type>4</Type><AlignH>3</AlignH><GradIndex>-1</GradIndex></Object1>"
          "<Object2><Type>1</Type><GradientStyle>24</GradientStyle></Object2></Slide>"
          "<Slide><Effect>-1</Effect><EffectMask>43</EffectMask></Slide>"
          "<Slide><Effect>-7</Effect></Slide>"),
      xmProject));
  EXPECT_EQ(s.ScreenProportion, 0);
  EXPECT_EQ(s.GradientStyle, 0);
  const TSlide* a = s.GetSlide(0);
  EXPECT_GE(a->Effect, 0);
  EXPECT_LT(a->Effect, CutEffectIndex);
  EXPECT_EQ(a->EffectMask, -1);
  EXPECT_EQ(static_cast<const TTextObject*>(a->GetObject(0))->AlignH, 0);
  EXPECT_EQ(static_cast<const TTextObject*>(a->GetObject(0))->GradIndex, 0);
  EXPECT_EQ(static_cast<const TTextObject*>(a->GetObject(1))->AlignH, 3);
  EXPECT_EQ(static_cast<const TTextObject*>(a->GetObject(1))->GradIndex, -1);
  EXPECT_EQ(static_cast<const TBackgroundObject*>(a->GetObject(2))->GradientStyle, 23);
  EXPECT_EQ(s.GetSlide(1)->Effect, -1);  // a random transition, kept
  EXPECT_EQ(s.GetSlide(1)->EffectMask, 43);
  EXPECT_GE(s.GetSlide(2)->Effect, 0);
}

TEST_F(ProjectFormat, SlidesAndTracks) {
  TSlideShow s;
  ASSERT_TRUE(s.LoadFromXmlText(
      Doc("<Slide><Effect>45</Effect><EffectInterval>1000</EffectInterval></Slide>"
          "<Slide><CountObjects>3</CountObjects><Object2><Type>2</Type><FileName>b</FileName></Object2>"
          "<Object0><Type>2</Type><FileName>a</FileName></Object0><Object3><Type>2</Type></Object3>"
          "<Object1><Type>9</Type></Object1></Slide>"
          "<Slide><CountObjects>2000000000</CountObjects><Object0><Type>4</Type></Object0></Slide>"
          "<MusicTrack><FileName>x.mp3</FileName></MusicTrack>"
          "<MusicTrack><Type>3</Type><FileName>y.mp3</FileName><StartPos>5</StartPos></MusicTrack>"
          "<Unknown><Slide></Slide></Unknown><Localization></Localization>"),
      xmProject));
  ASSERT_EQ(s.GetSlideCount(), 3);
  EXPECT_EQ(s.GetSlide(0)->Effect, CutEffectIndex);
  EXPECT_EQ(s.GetSlide(0)->EffectInterval, 300);
  const TSlide* b = s.GetSlide(1);
  ASSERT_EQ(b->GetObjectCount(), 2);
  EXPECT_EQ(static_cast<const TImageObject*>(b->GetObject(0))->FileName, "a");
  EXPECT_EQ(static_cast<const TImageObject*>(b->GetObject(1))->FileName, "b");
  EXPECT_EQ(s.GetSlide(2)->GetObjectCount(), 1);
  ASSERT_EQ(s.GetMusicCount(), 1);
  EXPECT_EQ(s.GetMusic(0)->FileName, "y.mp3");
  EXPECT_EQ(s.GetMusic(0)->StartPos, -1);
  EXPECT_EQ(s.SlideFiles, (std::vector<std::string>{"", "a", ""}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetSlide(i)->Index, i);
  // Several "Settings" elements all apply, in order.
  ASSERT_TRUE(s.LoadFromXmlText(Doc("<Settings><CursorMode>1</CursorMode><FaderIn>5</FaderIn></Settings>"
                                    "<Settings><CursorMode>2</CursorMode></Settings>"),
                                xmProject));
  EXPECT_EQ(s.CursorMode, 2);
  EXPECT_EQ(s.FaderIn, 3000);
}

TEST_F(ProjectFormat, BadDocumentsAreRejected) {
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF" + Doc("<Settings></Settings>"),
      " " + Doc("<Settings></Settings>"),
      kDecl + "<Other><Settings></Settings></Other>",
      kDecl + "<LumetraProject></LumetraProject>",
      kDecl + "<LumetraProject><Settings></Settings>",
      kDecl,
      // Nested far deeper than any project (a damaged or hostile file): never an empty project.
      kDecl + "<LumetraProject>" + Repeat("<Slide>", 200000) + Repeat("</Slide>", 200000) +
          "</LumetraProject>",
      kDecl + "<LumetraProject><Settings></Settings>" + Repeat("<x>", 200000) + Repeat("</x>", 200000) +
          "</LumetraProject>",
  };
  for (const auto& text : cases) {
    const std::string shown = text.substr(0, 120);
    TSlideShow s;
    s.WindowTitle = "kept";
    try {
      s.LoadFromXmlText(text, xmProject);
      ADD_FAILURE() << "loaded: " << shown;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), MSG_BAD_PROJECT_FORMAT) << shown;
    }
    EXPECT_EQ(s.WindowTitle, "kept") << shown;
  }
}

TEST_F(ProjectFormat, LoadFromFileResults) {
  TTempDir dir;
  TSlideShow s;
  s.WindowTitle = "kept";
  EXPECT_EQ(s.LoadFromFile(dir.File("missing.qpz")), MSG_FILE_NOT_FOUND);
  EXPECT_EQ(s.WindowTitle, "kept");

  WriteFileBytes(dir.File("bad.qpz"), "not xml");
  EXPECT_EQ(s.LoadFromFile(dir.File("bad.qpz")), MSG_FILE_NOT_FOUND + "\r\n" + MSG_BAD_PROJECT_FORMAT);

  WriteFileBytes(dir.File("good.qpz"),
                 Doc("<Settings><WindowTitle>ok</WindowTitle></Settings><Slide></Slide>"));
  EXPECT_EQ(s.LoadFromFile(dir.File("good.qpz")), "");
  EXPECT_EQ(s.FileName, dir.File("good.qpz"));
  EXPECT_FALSE(s.Modified);
  EXPECT_EQ(s.WindowTitle, "ok");

  // A range error after the first slide: nothing half-read remains to be saved over the old file.
  WriteFileBytes(dir.File("range.qpz"),
                 Doc("<Slide></Slide><Settings><WindowWidth>70000</WindowWidth></Settings>"));
  const std::string err = s.LoadFromFile(dir.File("range.qpz"));
  EXPECT_EQ(err.rfind(MSG_FILE_NOT_FOUND + "\r\n", 0), 0u);
  EXPECT_EQ(s.GetSlideCount(), 0);
  EXPECT_EQ(s.FileName, "");

  // Text in the legacy code page is decoded.
  WriteFileBytes(dir.File("legacy.qpz"),
                 Doc("<Settings><WindowTitle>\xCC\xEE\xF0\xE5</WindowTitle></Settings>"));
  EXPECT_EQ(s.LoadFromFile(dir.File("legacy.qpz")), "");
  EXPECT_EQ(s.WindowTitle, "Море");
}

namespace {
// A progress that cancels at a given step, or starts another load from its event processing.
class TScriptedProgress : public TNullProgress {
 public:
  std::function<void(int)> onEvents;
  int calls = 0;
  int shown = 0, hidden = 0;
  void Show() override { ++shown; }
  void Hide() override { ++hidden; }
  void ProcessEvents() override {
    if (onEvents) onEvents(calls);
    ++calls;
  }
};
}  // namespace

TEST_F(ProjectFormat, CancelledLoadLeavesAnEmptyProject) {
  TTempDir dir;
  WriteFileBytes(dir.File("p.qpz"), Doc("<Slide></Slide><Slide></Slide><Slide></Slide><Slide></Slide>"));
  TSlideShow s;
  TScriptedProgress progress;
  progress.onEvents = [&](int call) {
    if (call == 3) progress.Cancel();
  };
  s.ProgressForm = &progress;
  EXPECT_EQ(s.LoadFromFile(dir.File("p.qpz")), MSG_ABORT_LOAD_PROJECT);
  EXPECT_EQ(s.GetSlideCount(), 0);
  EXPECT_FALSE(s.Modified);
  EXPECT_EQ(s.FileName, "");
  EXPECT_EQ(progress.shown, 1);
  EXPECT_EQ(progress.hidden, 1);
  // The next load starts with the flag cleared.
  progress.onEvents = nullptr;
  EXPECT_EQ(s.LoadFromFile(dir.File("p.qpz")), "");
  EXPECT_EQ(s.GetSlideCount(), 4);
}

TEST_F(ProjectFormat, LoadCannotBeReentered) {
  TTempDir dir;
  WriteFileBytes(dir.File("p.qpz"), Doc("<Slide></Slide><Slide></Slide>"));
  TSlideShow s;
  TScriptedProgress progress;
  std::string nested;
  bool threw = false;
  progress.onEvents = [&](int call) {
    if (call != 1) return;
    nested = s.LoadFromFile(dir.File("p.qpz"));
    try {
      s.LoadFromXmlText(Doc("<Slide></Slide>"), xmProject);
    } catch (const std::exception&) {
      threw = true;
    }
  };
  s.ProgressForm = &progress;
  EXPECT_EQ(s.LoadFromFile(dir.File("p.qpz")), "");
  EXPECT_EQ(nested, MSG_LOAD_IN_PROGRESS);
  EXPECT_TRUE(threw);
  EXPECT_EQ(s.GetSlideCount(), 2);
  EXPECT_FALSE(s.Loading());
}

TEST_F(ProjectFormat, SaveToFileReplacesAtomically) {
  TTempDir dir;
  TRecordingNotifier notifier;
  auto show = MakeGoldenShow("/photos/sea.jpg");
  const std::string path = dir.File("p.qpz");
  WriteFileBytes(path, "old");
  ASSERT_TRUE(show->SaveToFile(path));
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(DataPath("golden_project.qpz")));
  EXPECT_EQ(show->FileName, path);
  EXPECT_FALSE(show->Modified);
  EXPECT_TRUE(notifier.messages.empty());

  show->Modified = true;
  std::filesystem::create_directories(dir.File("adir"));
  EXPECT_FALSE(show->SaveToFile(dir.File("adir")));
  EXPECT_FALSE(show->SaveToFile(dir.File("no/such/folder/p.qpz")));
  ASSERT_EQ(notifier.messages.size(), 2u);
  EXPECT_EQ(notifier.messages[0].rfind(MSG_ERROR_WRITE + "\r\n", 0), 0u);
  EXPECT_EQ(notifier.flags[0], MB_ICONERROR);
  EXPECT_EQ(show->FileName, path);
  EXPECT_TRUE(show->Modified);
  // Nothing but the project and the folder is left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

// link.qpz -> real/proj.qpz: opened through the link, changed and saved, the project's file
// takes the change and the link stays a link.
TEST_F(ProjectFormat, SavingThroughALinkWritesTheFileItLeadsTo) {
  namespace fs = std::filesystem;
  TTempDir dir;
  TRecordingNotifier notifier;
  auto show = MakeGoldenShow("/photos/sea.jpg");
  show->AddSlide(std::make_unique<TSlide>(*show->Slides[0]));
  fs::create_directories(dir.File("real"));
  const std::string real = dir.File("real/proj.qpz");
  ASSERT_TRUE(show->SaveToFile(real));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string link = dir.File("link.qpz");
  fs::create_symlink("real/proj.qpz", link);

  TSlideShow opened;
  ASSERT_EQ(opened.LoadFromFile(link), "");
  ASSERT_EQ(opened.GetSlideCount(), 2);
  ASSERT_TRUE(opened.DeleteSlide(0));
  ASSERT_TRUE(opened.SaveToFile(link));
  EXPECT_TRUE(notifier.messages.empty());
  EXPECT_EQ(opened.FileName, link);
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "real/proj.qpz");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TSlideShow again;
  ASSERT_EQ(again.LoadFromFile(real), "");
  EXPECT_EQ(again.GetSlideCount(), 1);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.qpz", "real"}));
}

// A project file the user made read-only is refused with the save error and stays as it was;
// the rename that replaces a file would not ask (and root may write anything).
TEST_F(ProjectFormat, SaveToFileRefusesAReadOnlyFile) {
  TTempDir dir;
  TRecordingNotifier notifier;
  auto show = MakeGoldenShow("/photos/sea.jpg");
  const std::string path = dir.File("p.qpz");
  for (const auto mode : {std::filesystem::perms::owner_read, std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read |
                                                                  std::filesystem::perms::others_read}) {
    WriteFileBytes(path, "old");
    std::filesystem::permissions(path, mode);
    show->Modified = true;
    EXPECT_FALSE(show->SaveToFile(path));
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_TRUE(show->Modified);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  ASSERT_EQ(notifier.messages.size(), 2u);
  EXPECT_EQ(notifier.messages[0].rfind(MSG_ERROR_WRITE + "\r\n", 0), 0u);
  EXPECT_EQ(notifier.flags[0], MB_ICONERROR);
  // Made writable again, it is saved.
  EXPECT_TRUE(show->SaveToFile(path));
  EXPECT_FALSE(show->Modified);
}

TEST_F(ProjectFormat, PasswordIsStoredHashed) {
  auto show = MakeGoldenShow("/photos/sea.jpg");
  show->SetPassword("секрет");
  EXPECT_TRUE(IsPasswordHash(show->Password));
  EXPECT_TRUE(show->CheckPassword("секрет"));
  EXPECT_FALSE(show->CheckPassword("other"));
  const std::string project = show->SaveToXmlText(xmProject);
  EXPECT_EQ(project.find("секрет"), std::string::npos);
  EXPECT_NE(project.find("<Password>" + show->Password + "</Password>"), std::string::npos);
  TXmlWriteOptions server;
  server.WithPassword = false;
  EXPECT_NE(show->SaveToXmlText(xmProject, server).find("<Password></Password>"), std::string::npos);
  EXPECT_NE(show->SaveToXmlText(xmShow).find("<Password></Password>"), std::string::npos);

  TSlideShow loaded;
  ASSERT_TRUE(loaded.LoadFromXmlText(project, xmProject));
  EXPECT_TRUE(loaded.CheckPassword("секрет"));
  EXPECT_FALSE(loaded.CheckPassword(""));

  // A clear value from an older file still verifies, and is written back hashed.
  TSlideShow legacy;
  ASSERT_TRUE(legacy.LoadFromXmlText(Doc("<Settings><Password>abc</Password></Settings>"), xmProject));
  EXPECT_TRUE(legacy.CheckPassword("abc"));
  EXPECT_FALSE(legacy.CheckPassword("abd"));
  const std::string resaved = legacy.SaveToXmlText(xmProject);
  EXPECT_EQ(resaved.find("<Password>abc</Password>"), std::string::npos);
  TSlideShow again;
  ASSERT_TRUE(again.LoadFromXmlText(resaved, xmProject));
  EXPECT_TRUE(again.CheckPassword("abc"));
  // Two hashes of one password differ by their salt.
  EXPECT_NE(HashProjectPassword("x", random_), HashProjectPassword("x", random_));
}

TEST_F(ProjectFormat, TimelineFollowsTheLoad) {
  TFakeRenderer renderer;
  TRecordingTimeline timeline;
  TSlideShow s;
  s.Renderer = &renderer;
  s.VideoLine = &timeline;
  ASSERT_TRUE(s.LoadFromXmlText(
      Doc("<Settings><ScreenProportion>2</ScreenProportion></Settings><Slide><Name>a</Name></Slide>"
          "<Slide><Name>b</Name></Slide>"),
      xmProject));
  EXPECT_EQ(timeline.log, (std::vector<std::string>{"clear", "width 178", "add a 178x100", "add b 178x100",
                                                    "select 0", "scroll"}));
  EXPECT_EQ(timeline.frames, 2);
  ASSERT_EQ(renderer.renders.size(), 2u);
  EXPECT_TRUE(renderer.renders[0].withTheme);
}

TEST_F(ProjectFormat, ThemeIsLoadedAndSlidesFitIt) {
  TFakeRenderer renderer;
  TSlideShow s;
  s.Renderer = &renderer;
  ASSERT_TRUE(s.LoadFromXmlText(
      Doc("<Settings><ThemeName>/t/frame.png</ThemeName></Settings>"
          "<Slide><Effect>30</Effect><2Passes>-1</2Passes><EffectMask>3</EffectMask></Slide>"
          "<Slide><Effect>5</Effect><2Passes>-1</2Passes><EffectMask>3</EffectMask></Slide>"),
      xmProject));
  EXPECT_EQ(renderer.themesLoaded, (std::vector<std::string>{"/t/frame.png"}));
  EXPECT_TRUE(s.Theme.FrameBitmap);
  const TSlide* a = s.GetSlide(0);
  EXPECT_EQ(a->Effect, MaskEffectIndex);
  EXPECT_FALSE(a->TwoPasses);
  EXPECT_NE(std::find(RandomMaskTable.begin(), RandomMaskTable.end(), a->EffectMask + 1),
            RandomMaskTable.end());
  const TSlide* b = s.GetSlide(1);
  EXPECT_EQ(b->Effect, 5);
  EXPECT_EQ(b->EffectMask, -1);
  EXPECT_FALSE(b->TwoPasses);
}

namespace {
struct TCommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return ' '; }
  std::string do_grouping() const override { return "\3"; }
};
}  // namespace

// A process whose C++ locale writes "1,5" and "1 000" still writes and reads the file format.
TEST_F(ProjectFormat, NumbersDoNotFollowTheLocale) {
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new TCommaPunct));
  std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");  // where the system has it
  auto show = MakeGoldenShow("/photos/sea.jpg");
  show->CursorMode = 1234567;
  const std::string text = show->SaveToXmlText(xmProject);
  EXPECT_NE(text.find("<CnW>1.5</CnW>"), std::string::npos);
  EXPECT_NE(text.find("<CursorMode>1234567</CursorMode>"), std::string::npos);
  TSlideShow loaded;
  ASSERT_TRUE(loaded.LoadFromXmlText(text, xmProject));
  EXPECT_EQ(loaded.CursorMode, 1234567);
  // A value written with a comma by a program that followed its locale reads the same.
  std::string comma = text;
  comma.replace(comma.find("<CnW>1.5</CnW>"), 14, "<CnW>1,5</CnW>");
  ASSERT_TRUE(loaded.LoadFromXmlText(comma, xmProject));
  EXPECT_FLOAT_EQ(static_cast<const TTextObject*>(loaded.GetSlide(0)->GetObject(1))->CnW, 1.5f);
  std::setlocale(LC_NUMERIC, "C");
  std::locale::global(saved);
}

namespace {

// How the project file of a round trip was made.
enum class TStoredBy {
  Us,            // saved by this program
  CodePage1251,  // stored in the legacy code page, the whole file
};

struct TNamesCase {
  const char* Name;
  std::vector<std::string> Photos;  // file names on disk (bytes) below the photo folder, one slide each
  TStoredBy StoredBy;
};

// The first three are in code page 1251 too.
const std::string kCaptions[] = {"Привет, мир", "Ёлка <в> лесу & ]]>", "№ 3 – «ёж» €", "Grüße aus Köln – ½ €",
                                 "l'été \uEF80"};

std::string ToCp1251(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  char* o = out.data();
  std::size_t inLeft = utf8.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), std::size_t(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The project of the case: a slide per photo with a caption, the last photo as the background
// picture, saved into file as the case says.
void WriteNamesProject(const TNamesCase& c, const std::string& folder, const std::string& file) {
  TSlideShow show;
  for (std::size_t i = 0; i < c.Photos.size(); ++i) {
    ASSERT_EQ(show.AddImageFile(folder + c.Photos[i]), int(i)) << c.Photos[i];
    auto caption = std::make_unique<TTextObject>();
    caption->Text = kCaptions[i];
    show.GetSlide(int(i))->AddObject(std::move(caption));
  }
  show.PictureName = folder + c.Photos.back();
  ASSERT_TRUE(show.SaveToFile(file));
  const std::string ours = ReadFileBytes(file);
  ASSERT_TRUE(IsValidUtf8(ours));
  if (c.StoredBy == TStoredBy::CodePage1251) WriteFileBytes(file, ToCp1251(ours));
}

// Every name as it is on disk, byte for byte, and the photo found there; every caption unchanged.
void ExpectNames(const TSlideShow& show, const TNamesCase& c, const std::string& folder) {
  ASSERT_EQ(show.GetSlideCount(), int(c.Photos.size()));
  for (std::size_t i = 0; i < c.Photos.size(); ++i) {
    const TSlide& slide = *show.Slides[i];
    ASSERT_EQ(slide.GetObjectCount(), 2) << i;
    const auto* photo = dynamic_cast<const TImageObject*>(slide.Objects[0].get());
    const auto* caption = dynamic_cast<const TTextObject*>(slide.Objects[1].get());
    ASSERT_TRUE(photo && caption) << i;
    EXPECT_EQ(photo->FileName, folder + c.Photos[i]) << i;
    EXPECT_TRUE(std::filesystem::is_regular_file(photo->FileName)) << i;
    EXPECT_EQ(slide.Name, BareFileName(c.Photos[i])) << i;
    EXPECT_EQ(caption->Text, kCaptions[i]) << i;
  }
  EXPECT_EQ(show.PictureName, folder + c.Photos.back());
}

}  // namespace

// Photos from old archives and Windows ZIP files have names that are not UTF-8. A project holding
// one reopens with every name byte for byte and every caption unchanged, the file stays UTF-8,
// and a second save writes the same bytes; projects of the old code page still open as before.
TEST_F(ProjectFormat, FileNamesRoundTripByteForByte) {
  const std::vector<std::string> utf8 = {"Urlaub Müller 2024/Straße ä.jpg", "Отпуск/Привет.jpg",
                                         "旅行/写真 😀.png", "l'été/Grüße.jpg", "plain.jpg"};
  const TNamesCase cases[] = {
      {"all utf8", utf8, TStoredBy::Us},
      {"utf8 with one latin1 name",
       {utf8[0], utf8[1], utf8[2], "caf\xE9 \xFC.jpg", "Archiv \xC4rger/\xD6l.jpg"},
       TStoredBy::Us},
      {"names with bytes 0x80-0x9F",
       {utf8[0], "\x80\x85\x9F \x81.jpg", "\x9C\x8D/\xEE\xBE\x80.jpg"},
       TStoredBy::Us},
      {"old code-page file", {"Отпуск/Привет.jpg", "Ёлка.jpg", "plain.jpg"}, TStoredBy::CodePage1251},
  };
  SetLegacyCodePage("CP1251");
  for (const TNamesCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string folder = dir.File("Фото/");
    for (const std::string& photo : c.Photos) {
      std::filesystem::create_directories(std::filesystem::path(folder + photo).parent_path());
      WriteFileBytes(folder + photo, "a photo");
    }
    WriteNamesProject(c, folder, dir.File("Проект é.qpz"));

    TSlideShow opened;
    ASSERT_EQ(opened.LoadFromFile(dir.File("Проект é.qpz")), "");
    ExpectNames(opened, c, folder);
    ASSERT_TRUE(opened.SaveToFile(dir.File("again.qpz")));
    const std::string saved = ReadFileBytes(dir.File("again.qpz"));
    EXPECT_TRUE(IsValidUtf8(saved));

    TSlideShow reopened;
    ASSERT_EQ(reopened.LoadFromFile(dir.File("again.qpz")), "");
    ExpectNames(reopened, c, folder);
    ASSERT_TRUE(reopened.SaveToFile(dir.File("third.qpz")));
    EXPECT_EQ(ReadFileBytes(dir.File("third.qpz")), saved);
  }
}

// A project stored in the legacy code page whose only text beyond ASCII is a short name in capitals,
// in which a capital and the next byte (Ё, І, №, «, », a no-break space) happen to be a valid
// UTF-8 pair: the file is still one of the code page, its photo is found and its name is right.
TEST_F(ProjectFormat, ShortCodePageNamesAreReadFromTheCodePage) {
  const char* const names[] = {"МЁД.jpg", "ВСЁ.jpg", "ДІМ.jpg", "«Я».jpg", "ЖК№5.jpg", "ЖК\u00A05.jpg"};
  SetLegacyCodePage("CP1251");
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    TTempDir dir;
    const std::string photo = dir.File(name);
    WriteFileBytes(photo, "a photo");
    TSlideShow show;
    ASSERT_EQ(show.AddImageFile(photo), 0);
    show.AutoTextObject.Text = "[&SlideNum]";
    ASSERT_TRUE(show.SaveToFile(dir.File("old.qpz")));
    const std::string old = ToCp1251(ReadFileBytes(dir.File("old.qpz"))), oldName = ToCp1251(name);
    WriteFileBytes(dir.File("old.qpz"), old);
    // The name, stored as the path and as the slide's name, is all there is beyond ASCII.
    std::string rest = old;
    for (std::size_t at; (at = rest.find(oldName)) != std::string::npos;) rest.erase(at, oldName.size());
    ASSERT_LT(rest.size(), old.size());
    ASSERT_TRUE(std::all_of(rest.begin(), rest.end(), [](char c) { return (unsigned char)c < 0x80; }));

    TSlideShow opened;
    ASSERT_EQ(opened.LoadFromFile(dir.File("old.qpz")), "");
    ASSERT_EQ(opened.GetSlideCount(), 1);
    const auto* image = dynamic_cast<const TImageObject*>(opened.Slides[0]->GetObject(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FileName, photo);
    EXPECT_TRUE(std::filesystem::is_regular_file(image->FileName));
    EXPECT_EQ(opened.Slides[0]->Name, name);
  }
}

// A line break is a character a Linux file name may hold. Every value naming a file (photo,
// background picture, music, icon, theme, caption texture, DVD menu music) reopens byte for byte
// and the photos are found; texts keep storing their line breaks as CR LF.
TEST_F(ProjectFormat, FileNamesWithLineBreaksAreStoredByteForByte) {
  const struct {
    const char* Name;
    std::string Folder, File;
  } cases[] = {
      {"line feed in the folder", "a\nb/", "photo.jpg"},
      {"line feed in the name", "", "nl\nname.jpg"},
      {"carriage return and both", "c\rd/", "x\r\ny\n\n.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string folder = dir.File(c.Folder);
    std::filesystem::create_directories(folder);
    const std::string photo = folder + c.File, other = folder + "2" + c.File;
    WriteFileBytes(photo, "a photo");
    WriteFileBytes(other, "another photo");
    TSlideShow show;
    ASSERT_EQ(show.AddImageFile(photo), 0);
    show.PictureName = other;
    show.IconName = other;
    show.Theme.FileName = other;
    auto track = std::make_unique<TSoundObject>();
    track->FileName = other;
    show.Music.push_back(std::move(track));
    TSlide& slide = *show.Slides[0];
    auto background = std::make_unique<TBackgroundObject>();
    background->PictureName = other;
    slide.AddObject(std::move(background));
    auto caption = std::make_unique<TTextObject>();
    caption->Text = "one\ntwo";
    caption->TextureName = other;
    slide.AddObject(std::move(caption));
    auto menu = std::make_unique<TDVDMenuObject>();
    menu->MusicFileName = other;
    slide.AddObject(std::move(menu));
    ASSERT_TRUE(show.SaveToFile(dir.File("p.qpz")));

    for (int round = 0; round < 2; ++round) {
      TSlideShow opened;
      ASSERT_EQ(opened.LoadFromFile(dir.File("p.qpz")), "");
      ASSERT_EQ(opened.GetSlideCount(), 1);
      const TSlide& s = *opened.GetSlide(0);
      ASSERT_EQ(s.GetObjectCount(), 4);
      const auto* image = dynamic_cast<const TImageObject*>(s.GetObject(0));
      ASSERT_TRUE(image);
      EXPECT_EQ(image->FileName, photo);
      EXPECT_TRUE(std::filesystem::is_regular_file(image->FileName));
      EXPECT_EQ(opened.PictureName, other);
      EXPECT_EQ(opened.IconName, other);
      EXPECT_EQ(opened.GetThemeName(), other);
      ASSERT_EQ(opened.GetMusicCount(), 1);
      EXPECT_EQ(opened.GetMusic(0)->FileName, other);
      EXPECT_EQ(dynamic_cast<const TBackgroundObject&>(*s.GetObject(1)).PictureName, other);
      const auto& text = dynamic_cast<const TTextObject&>(*s.GetObject(2));
      EXPECT_EQ(text.TextureName, other);
      EXPECT_EQ(text.Text, "one\r\ntwo");
      EXPECT_EQ(dynamic_cast<const TDVDMenuObject&>(*s.GetObject(3)).MusicFileName, other);
      // Saved again, the names stay as they are.
      ASSERT_TRUE(opened.SaveToFile(dir.File("p.qpz")));
    }
    // A show file stores the track's bare name, which keeps its line breaks too.
    const std::string showText = show.SaveToStreamText(xmShow);
    EXPECT_NE(showText.find("<FileName>2" + c.File + "</FileName>"), std::string::npos);
  }
}

// A slide is named after its photo, whose name may hold a line break; and a project written by an
// older version may hold CR LF in any text. The slide's name opens again as it was saved, in the
// project, the show file the players read and a template; a caption keeps storing its breaks as
// CR LF; and the name an older file holds is read as it stands.
TEST_F(ProjectFormat, SlideNamesWithLineBreaksOpenAgainAsTheyWereSaved) {
  const struct {
    const char* What;
    std::string Name;
  } cases[] = {
      {"line feed", "Holi\ndays"}, {"carriage return", "Holi\rdays"},
      {"CR LF", "Holi\r\ndays"},   {"both at the ends", "\n\r\nHoli\r\r\ndays\n"},
      {"plain", "Holidays"},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TSlideShow show;
    auto slide = std::make_unique<TSlide>();
    slide->Name = c.Name;
    auto caption = std::make_unique<TTextObject>();
    caption->Text = "one\ntwo";
    slide->AddObject(std::move(caption));
    show.AddSlide(std::move(slide));
    ASSERT_TRUE(show.SaveToFile(dir.File("names.qpz")));
    TSlideShow opened;
    ASSERT_EQ(opened.LoadFromFile(dir.File("names.qpz")), "");
    ASSERT_EQ(opened.GetSlideCount(), 1);
    EXPECT_EQ(opened.GetSlide(0)->Name, c.Name);
    EXPECT_EQ(dynamic_cast<const TTextObject&>(*opened.GetSlide(0)->GetObject(0)).Text, "one\r\ntwo");

    const std::string showText = show.SaveToStreamText(xmShow);
    EXPECT_NE(showText.find("<Name>" + c.Name + "</Name>"), std::string::npos);

    TSimploXML templateXml;
    templateXml.NewDocument("LumetraTemplate");
    show.GetSlide(0)->SaveToXml(*templateXml.GetRoot()->AddChild("Body"), xmTemplate);
    TSimploXML read;
    ASSERT_TRUE(read.LoadFromString(ProjectFileText(templateXml)));
    TSlide fromTemplate;
    fromTemplate.LoadFromXml(*read.GetRoot()->Children.front(), xmTemplate);
    EXPECT_EQ(fromTemplate.Name, c.Name);
  }
  TSlideShow older;
  ASSERT_TRUE(older.LoadFromXmlText(
      Doc("<Slide><Name>Holi\r\ndays</Name><CountObjects>1</CountObjects><Object0><Type>4</Type>"
          "<Text>one\r\ntwo</Text></Object0></Slide>"),
      xmProject));
  ASSERT_EQ(older.GetSlideCount(), 1);
  EXPECT_EQ(older.GetSlide(0)->Name, "Holi\r\ndays");
  ASSERT_EQ(older.GetSlide(0)->GetObjectCount(), 1);
  EXPECT_EQ(dynamic_cast<const TTextObject&>(*older.GetSlide(0)->GetObject(0)).Text, "one\r\ntwo");
}

// A save killed between writing its temporary and renaming it leaves the temporary beside the
// project. Opening the project removes those of its own saves whose process is gone; one of a
// save still running, one of another machine and those of other files stay.
TEST_F(ProjectFormat, OpeningAProjectRemovesTheTemporariesOfItsKilledSaves) {
  TTempDir dir;
  const std::string project = dir.File("Trip.qpz");
  WriteFileBytes(project, Doc("<Settings><WindowTitle>ok</WindowTitle></Settings><Slide></Slide>"));
  // A running save is this process's own name; the same process number with another start time
  // is an ended process that had that number.
  const std::string running = std::filesystem::path(TemporaryName(dir.Path(), "Trip.qpz", true)).filename();
  const auto withField = [&](std::string name, int field, const std::string& value) {
    std::size_t at = name.rfind(".lumetra-") + 9;
    for (int i = 0; i < field; ++i) at = name.find('-', at) + 1;
    name.replace(at, name.find_first_of("-.", at) - at, value);
    return name;
  };
  const std::string killed = withField(running, 2, "1");
  const std::string killedVisible = killed.substr(1);  // a save that was not hidden
  const std::string host = running.substr(running.rfind(".lumetra-") + 9, 8);
  const std::string otherHost = withField(killed, 0, host == "00000000" ? "11111111" : "00000000");
  const std::string otherFile = ".Rest.qpz" + killed.substr(killed.rfind(".lumetra-"));
  for (const std::string& name : {running, killed, killedVisible, otherHost, otherFile})
    WriteFileBytes(dir.File(name), "a complete project");
  ASSERT_TRUE(IsTemporaryName(killed) && IsTemporaryName(otherFile));

  TSlideShow show;
  ASSERT_EQ(show.LoadFromFile(project), "");
  EXPECT_EQ(show.WindowTitle, "ok");
  EXPECT_FALSE(std::filesystem::exists(dir.File(killed)));
  EXPECT_FALSE(std::filesystem::exists(dir.File(killedVisible)));
  for (const std::string& name : {running, otherHost, otherFile})
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
}

// A caption can show far fewer characters than MaxCaptionTextChars: a longer text read from a
// project is cut to that many characters, on a character boundary, with one warning that names
// the slide; the rest of the project is read as it stands.
TEST_F(ProjectFormat, OverlongCaptionTextsAreCutWithAWarning) {
  const std::size_t limit = MaxCaptionTextChars;
  const auto repeat = [](const std::string& s, std::size_t n) { return Repeat(s, int(n)); };
  const struct {
    const char* Name;
    std::string Text;      // of the second slide's caption
    std::string AutoText;  // of the automatic text template
    std::string Kept;
    std::string KeptAutoText;
    std::string Places;  // the warning's places, "" for no warning
  } cases[] = {
      {"just under the limit", repeat("x", limit - 1), "a", repeat("x", limit - 1), "a", ""},
      {"at the limit, two-byte characters", repeat("я", limit), "a", repeat("я", limit), "a", ""},
      {"one character over", repeat("я", limit) + "z", "a", repeat("я", limit), "a",
       "\r\n" + CAPTION_SLIDE_NUM + "2"},
      {"huge", repeat("line of a long caption\r\n", 8 << 20 >> 4), "a",
       repeat("line of a long caption\r\n", 8 << 20 >> 4).substr(0, limit), "a",
       "\r\n" + CAPTION_SLIDE_NUM + "2"},
      {"the automatic text too", repeat("x", limit + 1), repeat("€", limit + 7), repeat("x", limit),
       repeat("€", limit), "\r\n" + CAPTION_AUTOTEXT_TEMPLATE + "\r\n" + CAPTION_SLIDE_NUM + "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string caption = "<Type>4</Type><H>40</H><Text>";
    WriteFileBytes(dir.File("p.qpz"),
                   Doc("<Settings><WindowTitle>kept</WindowTitle><AutoTextObject>" + caption + c.AutoText +
                       "</Text></AutoTextObject></Settings>"
                       "<Slide><Name>one</Name><CountObjects>1</CountObjects><Object0>" +
                       caption +
                       "first</Text></Object0></Slide>"
                       "<Slide><Name>two</Name><CountObjects>2</CountObjects><Object0>" +
                       caption + c.Text +
                       "</Text><FontName>Serif</FontName></Object0>"
                       "<Object1><Type>2</Type><FileName>/p/sea.jpg</FileName></Object1></Slide>"
                       "<Slide><Name>three</Name></Slide>") +
                       "\r\n");
    TMessageRecorder messages;
    TSlideShow show;
    show.Notifier = &messages;
    ASSERT_EQ(show.LoadFromFile(dir.File("p.qpz")), "");
    EXPECT_EQ(show.WindowTitle, "kept");
    EXPECT_EQ(show.AutoTextObject.Text, c.KeptAutoText);
    ASSERT_EQ(show.GetSlideCount(), 3);
    EXPECT_EQ(dynamic_cast<const TTextObject&>(*show.GetSlide(0)->GetObject(0)).Text, "first");
    const TSlide& second = *show.GetSlide(1);
    EXPECT_EQ(second.Name, "two");
    ASSERT_EQ(second.GetObjectCount(), 2);
    const auto& text = dynamic_cast<const TTextObject&>(*second.GetObject(0));
    EXPECT_TRUE(text.Text == c.Kept) << text.Text.size() << " bytes";
    EXPECT_EQ(text.FontName, "Serif");
    EXPECT_EQ(dynamic_cast<const TImageObject&>(*second.GetObject(1)).FileName, "/p/sea.jpg");
    EXPECT_EQ(show.GetSlide(2)->Name, "three");
    if (c.Places.empty()) {
      EXPECT_TRUE(messages.messages.empty());
      continue;
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.flags[0], MB_ICONWARNING);
    const std::string& m = messages.messages[0];
    EXPECT_NE(m.find(std::to_string(limit)), std::string::npos) << m;
    EXPECT_EQ(m.substr(m.size() - c.Places.size()), c.Places);
  }
}

// A slide holds at most MaxSlideObjects objects: a slide read from a project that holds more
// keeps its first ones, in their order, with one warning that names the slide; a slide at the
// limit is read whole, and the other slides are read as they stand.
TEST_F(ProjectFormat, SlidesOfTooManyObjectsKeepTheFirstWithAWarning) {
  const int limit = MaxSlideObjects;
  const std::string secondSlide = "\r\n" + CAPTION_SLIDE_NUM + "2";
  const struct {
    const char* Name;
    int Captions;  // of the second slide, after its background
    std::string Places;
  } cases[] = {
      {"at the limit", limit - 1, ""},
      {"one over", limit, secondSlide},
      {"five thousand captions", 5000, secondSlide},
  };
  // A caption with outline and shadow, as a user's project stores it.
  const auto caption = [](int i) {
    const std::string n = std::to_string(i);
    return "<Object" + n + "><Type>4</Type><L>" + std::to_string(i % 1400) + "</L><T>" +
           std::to_string(i % 800) + "</T><H>48</H><AlignH>3</AlignH><Contur>True</Contur><CnW>4</CnW>" +
           "<Shadow>True</Shadow><Text>caption " + n + "</Text></Object" + n + ">";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string many;
    for (int i = 1; i <= c.Captions; ++i) many += caption(i);
    TTempDir dir;
    WriteFileBytes(
        dir.File("p.qpz"),
        Doc("<Settings><WindowTitle>kept</WindowTitle></Settings>"
            "<Slide><Name>one</Name><CountObjects>1</CountObjects>" +
            caption(0) +
            "</Slide>"
            "<Slide><Name>two</Name><CountObjects>" +
            std::to_string(c.Captions + 1) +
            "</CountObjects><Object0><Type>1</Type><FillStyle>0</FillStyle></Object0>" + many +
            "</Slide><Slide><Name>three</Name><CountObjects>1</CountObjects>" + caption(0) + "</Slide>") +
            "\r\n");
    TMessageRecorder messages;
    TSlideShow show;
    show.Notifier = &messages;
    ASSERT_EQ(show.LoadFromFile(dir.File("p.qpz")), "");
    EXPECT_EQ(show.WindowTitle, "kept");
    ASSERT_EQ(show.GetSlideCount(), 3);
    const TSlide& second = *show.GetSlide(1);
    EXPECT_EQ(second.Name, "two");
    ASSERT_EQ(second.GetObjectCount(), std::min(c.Captions + 1, limit));
    EXPECT_EQ(second.GetObject(0)->Type, otBackground);
    for (int i = 1; i < second.GetObjectCount(); ++i)
      ASSERT_EQ(dynamic_cast<const TTextObject&>(*second.GetObject(i)).Text, "caption " + std::to_string(i));
    for (int i : {0, 2}) EXPECT_EQ(show.GetSlide(i)->GetObjectCount(), 1);
    if (c.Places.empty()) {
      EXPECT_TRUE(messages.messages.empty());
      continue;
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.flags[0], MB_ICONWARNING);
    const std::string& m = messages.messages[0];
    EXPECT_NE(m.find(std::to_string(limit)), std::string::npos) << m;
    EXPECT_EQ(m.substr(m.size() - c.Places.size()), c.Places);
  }
}

// The automatic text is one of a slide's objects: a slide that holds as many as a slide may gets
// none, so that what is saved opens again whole and without a warning.
TEST_F(ProjectFormat, AutoTextLeavesAFullSlideAsItIs) {
  const struct {
    const char* Name;
    int Captions;
    int Objects;  // after the project is read: the captions and the automatic text
  } cases[] = {
      {"room for the automatic text", MaxSlideObjects - 1, MaxSlideObjects},
      {"a full slide", MaxSlideObjects, MaxSlideObjects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string captions;
    for (int i = 0; i < c.Captions; ++i) {
      const std::string n = std::to_string(i);
      captions += "<Object" + n + "><Type>4</Type><H>40</H><Text>c" + n + "</Text></Object" + n + ">";
    }
    TTempDir dir;
    WriteFileBytes(dir.File("p.qpz"),
                   Doc("<Settings><AutoText>-1</AutoText></Settings><Slide><CountObjects>" +
                       std::to_string(c.Captions) + "</CountObjects>" + captions + "</Slide>") +
                       "\r\n");
    TMessageRecorder messages;
    TSlideShow show;
    show.Notifier = &messages;
    ASSERT_EQ(show.LoadFromFile(dir.File("p.qpz")), "");
    ASSERT_EQ(show.GetSlide(0)->GetObjectCount(), c.Objects);
    ASSERT_TRUE(show.SaveToFile(dir.File("saved.qpz")));
    TSlideShow reopened;
    reopened.Notifier = &messages;
    ASSERT_EQ(reopened.LoadFromFile(dir.File("saved.qpz")), "");
    EXPECT_EQ(reopened.GetSlide(0)->GetObjectCount(), c.Objects);
    EXPECT_FALSE(reopened.GetSlide(0)->ObjectsCut);
    EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
  }
}

namespace {
// A project of slides that each hold a picture and captions; no picture need exist.
std::unique_ptr<TSlideShow> CaptionedProject(int slides, int captions) {
  auto show = std::make_unique<TSlideShow>();
  for (int i = 0; i < slides; ++i) {
    auto slide = std::make_unique<TSlide>();
    slide->Name = "slide " + std::to_string(i);
    auto image = std::make_unique<TImageObject>();
    image->FileName = "/photos/" + std::to_string(i) + ".jpg";
    slide->AddObject(std::move(image));
    for (int j = 0; j < captions; ++j) {
      auto text = std::make_unique<TTextObject>();
      // The last caption is written longer than it is held: its "<" in a CDATA section, its line
      // break as CR LF.
      text->Text = "caption " + std::to_string(j) + (j + 1 == captions ? " < 2\nits second line" : "");
      text->T = 40 * j;
      slide->AddObject(std::move(text));
    }
    show->AddSlide(std::move(slide));
  }
  return show;
}
}  // namespace

// What a save writes opens again: the reader's bounds on a file (its elements and its bytes) bound
// the save too. A project at both bounds saves and opens again equal; a project one element or one
// byte beyond them is not saved: the save says so and the file it would replace stays as it was.
// Its captions hold texts written longer than they are held, so that the bytes are those written.
TEST_F(ProjectFormat, ASaveBeyondWhatOpensAgainIsRefusedAndKeepsTheOldFile) {
  auto show = CaptionedProject(12, 3);
  TTempDir dir;
  ASSERT_TRUE(show->SaveToFile(dir.File("measured.qpz")));
  const std::string text = ReadFileBytes(dir.File("measured.qpz"));
  std::size_t elements = 0;  // every element of ours closes with "</"
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2)) ++elements;
  const std::size_t bytes = text.size();
  const struct {
    const char* Name;
    TProjectFileBounds Bounds;
    bool Saves;
  } cases[] = {
      {"at both bounds", {elements, bytes}, true},
      {"one element beyond", {elements - 1, bytes}, false},
      {"one byte beyond", {elements, bytes - 1}, false},
      {"many slides beyond", {elements / 10, bytes}, false},
      {"many bytes beyond", {elements, bytes / 10}, false},
  };
  const std::string old = "<?xml the project as it was\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.File("p.qpz");
    WriteFileBytes(file, old);
    TMessageRecorder messages;
    show->Notifier = &messages;
    show->FileBounds = c.Bounds;
    show->Modified = true;
    EXPECT_EQ(show->SaveToFile(file), c.Saves);
    if (!c.Saves) {
      EXPECT_EQ(ReadFileBytes(file), old);
      ASSERT_EQ(messages.messages.size(), 1u);
      EXPECT_EQ(messages.messages[0], MSG_ERROR_WRITE + "\r\n" + MSG_PROJECT_TOO_LARGE);
      EXPECT_TRUE(show->Modified);
      continue;
    }
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(ReadFileBytes(file), text);
    TSlideShow reopened;
    reopened.Notifier = &messages;
    reopened.FileBounds = c.Bounds;
    ASSERT_EQ(reopened.LoadFromFile(file), "");
    EXPECT_EQ(reopened.SaveToStreamText(xmProject), text);
    EXPECT_TRUE(messages.messages.empty());
    // The bounds are exact: one less to the reader and the file is refused.
    for (const TProjectFileBounds tighter :
         {TProjectFileBounds{elements - 1, bytes}, TProjectFileBounds{elements, bytes - 1}}) {
      TSlideShow refused;
      refused.FileBounds = tighter;
      EXPECT_NE(refused.LoadFromFile(file), "");
    }
  }
}
