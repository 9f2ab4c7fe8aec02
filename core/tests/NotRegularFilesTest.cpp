// Files a project or the user names that are not regular files (a FIFO, a device, a folder, a
// link to a FIFO): every reader gives, at once, what it gives for a missing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/files/vx_ImageUtils.h"
#include "core/lang/MemIniFile.h"
#include "core/model/vx_SlideShow.h"
#include "core/show/ShowFileOutput.h"
#include "core/show/vx_ExeConverter.h"
#include "core/themes/ThemeIni.h"
#include "core/xml/SimploXML.h"
#include "platform/pixels/GreyBitmap.h"
#include "platform/testkit/NotRegularFiles.h"

namespace lumetra {
namespace {

using test::TNotRegularFiles;
using test::TTempDir;

// A show of two slides drawn with path as every background picture: the first slide's background
// object and its caption's texture; the second slide takes the project's background picture. (A
// photo's placeholder names its file, so photos are left to the converter's test.)
std::string RenderedSlides(const std::string& path) {
  TSlideShow show;
  TSlideRenderer renderer;
  show.ScreenProportion = 0;
  show.Renderer = &renderer;
  show.FillStyle = 2;
  show.PictureName = path;
  show.AddSlide(std::make_unique<TSlide>());
  show.AddSlide(std::make_unique<TSlide>());
  TSlide* slide = show.GetSlide(0);
  auto background = std::make_unique<TBackgroundObject>();
  background->FillStyle = 2;
  background->PictureName = path;
  slide->AddObject(std::move(background));
  auto caption = std::make_unique<TTextObject>();
  caption->Text = "caption";
  caption->H = 60;
  caption->T = 100;
  caption->Bkgnd = 2;
  caption->TextureName = path;
  slide->AddObject(std::move(caption));
  std::string pixels;
  for (int i = 0; i < 2; ++i) {
    TBitmap32 out;
    show.RenderSlide(out, i, 160, 120, true);
    pixels.append(reinterpret_cast<const char*>(out.Bits()), std::size_t(out.Width() * out.Height()) * 4);
  }
  return pixels;
}

// What a show file writer's reader makes of path: each piece's byte range and whether it failed.
std::string ShowPieces(const std::string& path, const std::string& folder) {
  TShowFileOutput out(folder + "/show");
  out.Write("stub", 4);
  std::string result;
  try {
    out.CopyFrom(path);
    result = "copied";
  } catch (const EShowReadError&) {
    result = "refused";
  }
  std::int64_t start = 0, end = 0;
  WriteShowIcon(path, out, start, end);
  result += " icon " + std::to_string(start) + ".." + std::to_string(end);
  TSlideShow show;
  show.Music.push_back(std::make_unique<TSoundObject>());
  show.Music.back()->FileName = path;
  const std::string error = WriteMusicTrack(show, 0, out);
  result += error.empty() ? " track kept" : " track left out";
  result +=
      " " + std::to_string(show.GetMusic(0)->StartPos) + ".." + std::to_string(show.GetMusic(0)->EndPos);
  return result + " at " + std::to_string(out.Position());
}

TEST(NotRegularFiles, EveryReaderTreatsThemAsMissingAtOnce) {
  TTempDir dir;
  struct TReader {
    const char* Name;
    const char* Extension;
    std::function<std::string(const std::string&)> Result;
  };
  const std::string folder = dir.Path();
  const TReader readers[] = {
      {"slide pictures", ".jpg", RenderedSlides},
      {"project", ".qpz", [](const std::string& p) { return TSlideShow().LoadFromFile(p); }},
      {"XML file", ".xml", [](const std::string& p) { return std::to_string(TSimploXML().LoadFromFile(p)); }},
      {"language file", ".ini",
       [](const std::string& p) {
         return std::to_string(TMemIniFile().LoadFromFile(p, TLegacyCodePage::Cp1252));
       }},
      {"theme", ".ini", [](const std::string& p) { return std::to_string(ReadThemeIniFile(p).has_value()); }},
      {"mask", ".jpg",
       [](const std::string& p) {
         TGreyBitmap mask(3, 2);
         LoadMaskBitmap(p, mask);
         return std::to_string(mask.Width()) + "x" + std::to_string(mask.Height());
       }},
      {"show pieces", ".mp3", [folder](const std::string& p) { return ShowPieces(p, folder); }},
  };
  for (const TReader& r : readers) {
    const std::string sub = dir / r.Name;
    std::filesystem::create_directory(sub);
    const TNotRegularFiles special(sub, r.Extension);
    const std::string missing = r.Result(sub + "/missing" + r.Extension);
    for (const auto& f : special.Files()) {
      const auto result = special.WithinDeadline([&r, path = f.Path] { return r.Result(path); });
      ASSERT_TRUE(result.has_value()) << r.Name << " hung on a " << f.Kind;
      EXPECT_TRUE(*result == missing) << r.Name << ", " << f.Kind << ": " << result->substr(0, 200)
                                      << " against " << missing.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace lumetra
