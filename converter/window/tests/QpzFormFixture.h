// The converter window's test fixture: a scratch folder with a small photo project, the window
// opened on it with the dialogs answered by the test, and a notifier that records every message.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestMedia.h"
#include "converter/ConvertProject.h"
#include "converter/window/QpzConvert.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"
#include "core/services/Notifier.h"
#include "core/ui/testkit/WaitFor.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// Installed for its lifetime; answers every box through Answer (IDYES by default).
class TRecordingNotifier : public INotifier {
 public:
  TRecordingNotifier() { SetNotifier(this); }
  ~TRecordingNotifier() override { SetNotifier(nullptr); }
  int ShowMessageBox(const std::string& text, int flags) override {
    Messages.push_back(text);
    Flags.push_back(flags);
    if (OnMessage) OnMessage(text);
    return Answer;
  }
  int Answer = IDYES;
  int Count(const std::string& text) const { return int(std::count(Messages.begin(), Messages.end(), text)); }
  // The flags the message text was shown with (its last showing); -1 when it was not.
  int FlagsOf(const std::string& text) const {
    for (std::size_t i = Messages.size(); i-- > 0;)
      if (Messages[i] == text) return Flags[i];
    return -1;
  }
  std::vector<std::string> Messages;
  std::vector<int> Flags;  // of each message
  std::function<void(const std::string&)> OnMessage;
};

using test::WaitFor;
// How long a test waits for a conversion to end.
constexpr int kConversionWaitMs = 120000;

class QpzForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The conversions' private folders land in the scratch folder, where the tests see them.
    tmp = dir.File("tmp");
    fs::create_directories(tmp);
    oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    out = dir.File("out");
    fs::create_directories(out);
    // The international variant of the window (Vimeo, NTSC); the texts stay what they are.
    LoadLanguage(LANG_ENGLISH);
  }
  void TearDown() override {
    LoadLanguage(LANG_RUSSIAN);
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
  }

  // Two photos, a sine track and a project of two slides held holdMs with cross-fades of 500 ms.
  std::string Project(int holdMs = 1000, bool missingPhoto = false) {
    std::vector<std::string> photos;
    for (int i = 0; i < 2; ++i) {
      QImage image(640, 480, QImage::Format_RGB32);
      image.fill(i ? QColor(30, 90, 200) : QColor(200, 120, 40));
      photos.push_back(dir.File("photo" + std::to_string(i) + ".png"));
      image.save(QString::fromStdString(photos.back()));
    }
    if (missingPhoto) photos.push_back(dir.File("gone.jpg"));
    const std::int64_t length = std::int64_t(photos.size()) * (holdMs + 500);
    test::WriteSineWav(dir.File("music.wav"), double(length) / 1000 + 1);
    const std::string project = dir.File("show.qpz");
    EXPECT_TRUE(WritePhotoProject(project, photos, dir.File("music.wav"), length + 1000, holdMs, 500, 0, 0));
    return project;
  }

  std::unique_ptr<TQpzForm> Open(const std::string& project, bool dvd = false) {
    auto f = std::make_unique<TQpzForm>(project, dvd);
    f->OnConversionEnd = [this](TPipelineResult r) {
      ended = true;
      result = r;
    };
    f->AskSaveFile = [this](const TSaveRequest& r) {
      asked.push_back(r);
      return answer;
    };
    f->show();
    f->FirstActivation();
    return f;
  }

  bool WaitEnd(TQpzForm& f) {
    return WaitFor([&] { return ended && !f.Converting(); }, kConversionWaitMs);
  }

  bool TempLeft() const { return !test::ListFolder(tmp).empty(); }

  test::TScratchDir dir;
  std::string tmp, out, oldTmp;
  TRecordingNotifier notifier;
  std::string answer;
  std::vector<TSaveRequest> asked;
  bool ended = false;
  TPipelineResult result = TPipelineResult::prDone;
};

}  // namespace
}  // namespace lumetra
