// DVDs whose menus come from the shipped menu templates, as the menu editor shows them: each DVD
// plays in lsdvd with its one button, and the first frame of its menu video is the editor's
// picture (within what MPEG-2 coding changes).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "DvdTestKit.h"
#include "TestMedia.h"
#include "converter/dvd/DvdMenu.h"
#include "converter/dvd/vx_DvdCreator.h"
#include "converter/menu/DvdMenuEdit.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "platform/pixels/Resample.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "transitions/TransEff.h"
#include "transitions/TransitionTable.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// The first picture of a video as BGRA bytes, decoded by ffmpeg.
std::string FirstFrame(const std::string& video, const std::string& raw) {
  int code = 0;
  const std::string out = test::ToolOutput({"ffmpeg", "-v", "error", "-y", "-i", video, "-frames:v", "1",
                                            "-f", "rawvideo", "-pix_fmt", "bgra", raw},
                                           &code);
  EXPECT_EQ(code, 0) << out;
  return test::ReadFileBytes(raw);
}

class DvdMenuTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("XDG_DATA_HOME", data.Path());
    environment_.Set("TMPDIR", tmp.Path());
    ASSERT_EQ(show.LoadFromFile(test::WriteSmallProject(media.Path(), 1, 400, 0, false)), "");
    show.Renderer = &renderer;
    CreateTransitionTable(table, TTransitionTableKind::Editor);
    EXPECT_EQ(InitDvdTemplates(), "");
    ListDvdTemplates();
  }
  void TearDown() override { DvdTemplateList.clear(); }

  test::TScratchDir media, out, tmp, data;
  TSlideShow show;
  TSlideRenderer renderer;
  TTransitionList table;
  TFakeDvdBurner burner;
  test::TScopedEnvironment environment_;  // put back before the folders go
};

TEST_F(DvdMenuTemplatesTest, EveryShippedTemplateMakesAPlayableDvdWhoseMenuIsTheEditorsPicture) {
  std::vector<std::string> names;
  for (const auto& [picture, caption] : DvdTemplateBrowserItems())
    if (caption != CAPTION_NOMENU) names.push_back(caption);
  ASSERT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TDvdMenuEdit menu;
    std::string error;
    ASSERT_TRUE(menu.Load(name, show, error)) << error;
    menu.SetTitleText("Holiday 2026");
    TDvdJob job;
    job.Target = TDvdTarget::dtFolders;
    job.Preset = TVideo(show.ScreenProportion).GetPreset(okDVD, 0);
    job.Menu = DvdJobMenu(menu, true);
    job.Menu.Duration = 1;
    job.OutputFolder = out.Path();
    TDvdPipeline pipeline(show, table, burner);
    const TDvdResult r = pipeline.Run(job);
    ASSERT_EQ(r.Outcome, TDvdOutcome::doDone) << r.Error;

    const auto titles = test::LsdvdTitles(r.DvdFolder);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].Format, "PAL");
    EXPECT_EQ(test::MenuButtonCount(r.DvdFolder), 1);

    // The menu is drawn in square pixels of the DVD's shape (the show's) and scaled by the
    // encoder to the disc's 720 pixels: the editor's view drawn so, with its shape kept, is what
    // the menu must show.
    const int w = kDvdWidth, h = DvdHeight(false);  // a PAL preset
    int shapeW = 0, shapeH = 0;
    DvdPictureSize(false, show.ScreenProportion, shapeW, shapeH);
    TFloatRect caption;
    const TBitmap32 still = Resize(menu.Draw(shapeW, shapeH, caption), w, h, TResamplerKind::Linear);
    const std::string frame = FirstFrame(r.DvdFolder + "/VIDEO_TS/VTS_01_0.VOB", tmp.File("menu.raw"));
    ASSERT_EQ(frame.size(), std::size_t(w) * h * 4);
    const auto at = [&](int x, int y) {
      return reinterpret_cast<const unsigned char*>(frame.data()) + (std::size_t(y) * w + x) * 4;
    };
    // The whole picture on average, and every 16 x 16 block, as MPEG-2 at DVD rates keeps it.
    double total = 0, worstBlock = 0;
    for (int by = 0; by < h; by += 16)
      for (int bx = 0; bx < w; bx += 16) {
        double block = 0;
        int n = 0;
        for (int y = by; y < std::min(by + 16, h); ++y)
          for (int x = bx; x < std::min(bx + 16, w); ++x, ++n) {
            const TColor32 want = still.Pixel(x, y);
            const unsigned char* got = at(x, y);
            for (int c = 0; c < 3; ++c) block += std::abs(int(got[c]) - int((want >> (8 * c)) & 0xFF));
          }
        total += block;
        worstBlock = std::max(worstBlock, block / (n * 3));
      }
    EXPECT_LT(total / (double(w) * h * 3), 4.0);
    EXPECT_LT(worstBlock, 24.0);
  }
}

}  // namespace
}  // namespace lumetra
