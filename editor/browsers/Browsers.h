// The main window's left-hand pages and the timeline's commands together: it owns the photo
// browser and the content browsers, runs their commands and the slide commands, and carries
// every drag from a browser or the timeline to its drop. The drag picture is drawn inside the
// main window.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "editor/commands/CommandRules.h"
#include "editor/timeline/BrowserRules.h"

class QMouseEvent;
class QWidget;

namespace lumetra {

class IBrowserHost;
class TPhotoBrowser;
class TContentBrowsers;
class TStretchForm;

// The picture that follows the cursor while something is dragged: a child of the main window
// over everything else, half transparent, never taking the mouse.
class TDragOverlay;

class TBrowsers : public QObject {
 public:
  // browserPath: the main window's remembered photo folder, kept up to date.
  TBrowsers(IBrowserHost& host, std::string& browserPath, int thumbnailThreads = 2);
  ~TBrowsers() override;

  TPhotoBrowser& Photos() { return *photos_; }
  TContentBrowsers& Content() { return *content_; }

  // The first activation: the photo folder and the standard transitions.
  void Start();
  // True when the command is handled here.
  bool Run(TCommand c);
  // The display ("DisplayTime") or transition ("EffectTime") time items, seconds 1..5.
  void SetTime(TCommand c, int seconds);
  void FillState(TControlState& s) const;
  // The timeline's selection changed (after its short delay).
  void TimelineSelectionChanged();
  // Another project was opened or a new one started: the photos it uses show in bold.
  void ProjectChanged();
  // Deletes the selected slides (several with Shift or Ctrl).
  void DeleteSelectedSlides();

  // Drag state, as the tests read it.
  bool DragArmed() const { return armed_; }
  bool DragShowing() const;
  TDragSource DraggedFrom() const { return source_; }
  QWidget* DragPicture() const;
  // Runs one drop decision (as the mouse-up does).
  void Drop(TDropAction action, int dropIndex);
  // The add-images command's question: the chosen picture files (none: cancelled), starting in
  // the given folder.
  std::function<QStringList(const QString& folder)> AskImageFiles;
  // Shows the stretch-all or fit-all confirmation; true for OK (null: modally).
  std::function<bool(TStretchForm& dialog)> AskStretch;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Arm(TDragSource source, QPoint global, QPoint offset, QImage picture, bool several);
  bool DragEvent(QEvent* e);
  void TimelineMouseDown(QMouseEvent* e);
  void UpdatePopup();
  void StretchOrCenter(bool stretch);
  void StretchAllDialog(bool fit);
  void AddImagesDialog();

  IBrowserHost& host_;
  std::unique_ptr<TPhotoBrowser> photos_;
  std::unique_ptr<TContentBrowsers> content_;
  TDragOverlay* overlay_ = nullptr;
  bool armed_ = false;
  TDragSource source_ = TDragSource::Photos;
  QPoint down_, offset_;
  QImage picture_;
  bool several_ = false;
  int lastPage_ = 0;
};

}  // namespace lumetra
