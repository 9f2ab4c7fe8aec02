// Shared pieces of the editor's widget tests: a notifier that records messages, temporary
// folders and small projects.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/ui/testkit/WaitFor.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

// Installed for the lifetime of the object; answers every box with Answer.
class TRecordingNotifier : public INotifier {
 public:
  explicit TRecordingNotifier(int answer = IDOK) : answer_(answer) { SetNotifier(this); }
  ~TRecordingNotifier() override { SetNotifier(nullptr); }
  int ShowMessageBox(const std::string& text, int flags) override {
    Messages.push_back(text);
    Flags.push_back(flags);
    return answer_;
  }
  std::vector<std::string> Messages;
  std::vector<int> Flags;  // of each message

 private:
  int answer_;
};

// A fresh folder of its own, removed when the test program ends.
inline std::filesystem::path TempFolder(const std::string& name) {
  return ProcessScratchFolder("lumetra_editor_" + name);
}

// A project file of n slides without pictures, named "slide i".
inline std::string WriteProject(const std::filesystem::path& folder, const std::string& name, int n) {
  TSlideShow show;
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<TSlide>();
    s->Name = "slide " + std::to_string(i);
    show.AddSlide(std::move(s));
  }
  const std::string path = (folder / name).string();
  show.SaveToFile(path);
  return path;
}

// Adds n slides of 300 ms with 200 ms wipes to show.
inline void AddShortSlides(TSlideShow& show, int n) {
  for (int i = 0; i < n; ++i) {
    auto s = std::make_unique<TSlide>();
    s->Name = "slide " + std::to_string(i);
    s->TimeInterval = 300;
    s->EffectInterval = 200;
    s->Effect = 0;
    show.AddSlide(std::move(s));
  }
}

// Writes a project of n slides of 300 ms with 200 ms wipes into dir; returns its path.
inline std::string WriteShortShow(const std::filesystem::path& dir, int n) {
  TSlideShow show;
  AddShortSlides(show, n);
  const std::string path = (dir / "short.qpz").string();
  show.SaveToFile(path);
  return path;
}

}  // namespace lumetra::test
