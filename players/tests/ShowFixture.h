// Real show files for the player tests: a project of solid-colour slides drawn by the editor's
// slide drawing and written by the show writer from a given player stub.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/show/vx_ExeConverter.h"
#include "platform/testkit/ScratchDir.h"
#include "transitions/TransitionTableIndexes.h"

namespace lumetra::test {

using TTempDir = TScratchDir;

// The folder of the built programs and their data (the tests run there).
inline std::string BinDir() {
  return std::filesystem::current_path().string();
}

struct TTestSlide {
  TColor Color = 0;  // Windows colour (0x00BBGGRR) of the slide's background
  int Effect = CutEffectIndex;
  int EffectMask = -1;
  int TimeInterval = 1000;
  int EffectInterval = 500;
};

struct TTestShow {
  std::vector<TTestSlide> Slides;
  std::vector<std::string> Tracks;  // music files
  std::string Stub = "/bin/true";   // the player program the show is appended to
  bool Screensaver = false;
  std::function<void(TSlideShow&)> Settings;
};

// Writes the show as dir/name and returns its path; fails the test when the writer fails.
inline std::string WriteTestShow(const TTempDir& dir, const TTestShow& testShow,
                                 const std::string& name = "show") {
  TSlideShow show;
  TSlideRenderer renderer;
  show.Renderer = &renderer;
  show.ScreenProportion = 0;
  show.WindowTitle = "Test show";
  for (const TTestSlide& s : testShow.Slides) {
    auto slide = std::make_unique<TSlide>();
    slide->Effect = s.Effect;
    slide->EffectMask = s.EffectMask;
    slide->TimeInterval = s.TimeInterval;
    slide->EffectInterval = s.EffectInterval;
    auto b = std::make_unique<TBackgroundObject>();
    b->FillStyle = 0;
    b->FillColor1 = s.Color;
    slide->AddObject(std::move(b));
    show.AddSlide(std::move(slide));
  }
  for (const std::string& t : testShow.Tracks) {
    auto track = std::make_unique<TSoundObject>();
    track->FileName = t;
    track->Duration = 1000;
    show.Music.push_back(std::move(track));
  }
  if (testShow.Settings) testShow.Settings(show);
  const std::string stubDir = dir.File("stubs");
  std::filesystem::create_directories(stubDir);
  const char* stubName = testShow.Screensaver ? "Playvane2.dat" : "Playvane1.dat";
  std::filesystem::copy_file(testShow.Stub, stubDir + "/" + stubName,
                             std::filesystem::copy_options::overwrite_existing);
  TShowWriteEnv env;
  env.StubFolder = stubDir;
  env.DataFolder = BinDir();
  std::string error;
  const std::string target = dir.File(name);
  const bool ok = testShow.Screensaver ? WriteShowScreensaver(show, target, error, env)
                                       : WriteShowExe(show, target, error, env);
  EXPECT_TRUE(ok) << error;
  return target;
}

}  // namespace lumetra::test
