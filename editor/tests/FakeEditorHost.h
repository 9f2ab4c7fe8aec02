// A small stand-in for the main window, for the tests of one command, browser or the preview: a
// project, a timeline, a preview picture and the player strip in a plain window, the command
// actions, and a record of what the unit asked of the window. Its notifier records messages
// without being installed, so a test sees which messages went through the host.
#pragma once

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "editor/commands/EditorHost.h"
#include "editor/commands/RememberedSettings.h"
#include "editor/controls/VXControls.h"
#include "editor/timeline/VideoLine.h"

namespace lumetra::test {

class THostNotes : public INotifier {
 public:
  int ShowMessageBox(const std::string& text, int) override {
    Messages.push_back(text);
    return Answer;
  }
  int Answer = IDOK;
  std::vector<std::string> Messages;
};

class TFakeEditorHost : public IBrowserHost {
 public:
  TFakeEditorHost() {
    window.resize(800, 600);
    timeline = new TVideoLine(&window);
    timeline->setGeometry(0, 440, 800, 159);
    picture = new QLabel(&window);
    picture->setObjectName(QStringLiteral("PreviewImage"));
    picture->setGeometry(300, 0, 480, 360);
    auto* strip = new TVXImage(&window);
    strip->setObjectName(QStringLiteral("PlayerImage"));
    strip->setGeometry(400, 370, 109, 46);
    pages = new QTabWidget(&window);
    pages->setGeometry(0, 0, 290, 430);
    for (std::size_t i = 0; i < actions.size(); ++i) actions[i] = new QAction(&window);
    show.VideoLine = timeline;
  }
  ~TFakeEditorHost() override { show.VideoLine = nullptr; }

  // Reads a project and fills the timeline, as the window's open does; false with a message.
  bool Open(const std::string& path) {
    show.VideoLine = nullptr;
    const std::string error = show.LoadFromFile(path);
    show.VideoLine = timeline;
    timeline->Rebuild(show);
    return error.empty();
  }

  QWidget* Window() override { return &window; }
  INotifier* Notifier() override { return &notes; }
  TSlideShow& Show() override { return show; }
  TVideoLine* Timeline() override { return timeline; }
  QAction* Action(TCommand c) override { return actions[static_cast<std::size_t>(c)]; }
  void StopPreview(bool) override { ++stops; }
  // Selects the slide as the window does; drawing is left out.
  void ShowSlide(int index, bool select) override {
    shown.push_back(index);
    if (select && index >= 0 && index < show.GetSlideCount()) timeline->SelectFrame(index);
  }
  void UpdateControls() override { ++controlUpdates; }
  void UpdateTimeLabels(bool) override { ++timeUpdates; }
  void UpdateStatusBar() override {}
  void UpdateTitle() override { ++titleUpdates; }
  void ApplyScreenProportion() override { ++proportionUpdates; }
  bool SaveProject(bool) override {
    ++saves;
    return saveAnswer;
  }

  QLabel* PreviewPicture() override { return picture; }
  int PreviewTag() const override { return tag; }
  void SetPreviewTag(int t) override { tag = t; }
  void ShowPreviewPhoto(const std::string& path) override {
    photo = path;
    tag = path.empty() ? 0 : 1;
  }
  const std::string& PreviewPhoto() const override { return photo; }
  void ClearPreviewPicture() override {
    picture->clear();
    tag = 0;
  }
  void SetPositionText(const std::string& text) override { position = text; }

  QTabWidget* Pages() override { return pages; }
  TControlState CurrentState() const override { return {}; }
  TFavorites& Favorites() override { return favorites; }
  void SaveFavoritesToSettings() override {}
  void ShowStatusPath(const std::string& path) override { statusPath = path; }
  void HideTimelineHint() override {}

  TSlideShow show;
  QWidget window;
  TVideoLine* timeline = nullptr;
  QLabel* picture = nullptr;
  QTabWidget* pages = nullptr;
  std::array<QAction*, CommandCount> actions{};
  THostNotes notes;
  TFavorites favorites;
  std::vector<int> shown;  // ShowSlide's indices, in order
  int stops = 0, controlUpdates = 0, timeUpdates = 0, titleUpdates = 0, proportionUpdates = 0, saves = 0;
  bool saveAnswer = true;
  int tag = 0;
  std::string photo, position, statusPath;
};

}  // namespace lumetra::test
