// What the editor's commands, browsers and preview see of the main window. The window implements
// these interfaces; the units below it hold one of them instead of the window itself, so that
// they include nothing above them and their tests hand a small fake instead of a whole window.
// Messages and questions go to the notifier the host hands over.
#pragma once

#include <string>

#include "editor/commands/CommandRules.h"  // TCommand, TControlState

class QAction;
class QLabel;
class QTabWidget;
class QWidget;

namespace lumetra {

class INotifier;
class TSlideShow;
class TVideoLine;
struct TFavorites;

// The project, the timeline and the refreshes a command asks of the window after a change.
class IEditorHost {
 public:
  virtual ~IEditorHost() = default;

  // The window: the owner of the dialogs a command opens and of the browsers' objects.
  virtual QWidget* Window() = 0;
  // Where messages and questions go (null: stderr and the first button).
  virtual INotifier* Notifier() = 0;
  virtual TSlideShow& Show() = 0;
  virtual TVideoLine* Timeline() = 0;
  // The shared action of a command (menus, buttons and the timeline's popup show it).
  virtual QAction* Action(TCommand c) = 0;

  // Every command stops a playing preview first; reselect selects the slide it stopped on.
  virtual void StopPreview(bool reselect) = 0;
  // Draws the slide in the preview picture, selecting it on the timeline when select.
  virtual void ShowSlide(int index, bool select) = 0;
  // The commands' enabled state, by the enabling rule.
  virtual void UpdateControls() = 0;
  // The total and position times and the duration box (its value too when setValue).
  virtual void UpdateTimeLabels(bool setValue) = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void UpdateTitle() = 0;
  // The preview screen and the timeline's frames follow the project's screen proportion.
  virtual void ApplyScreenProportion() = 0;
  // Saves the project (asking a name when askName or it has none); false when not saved.
  virtual bool SaveProject(bool askName) = 0;
};

// The still preview picture and the position shown beside the player strip.
class IPreviewArea {
 public:
  virtual ~IPreviewArea() = default;

  virtual QLabel* PreviewPicture() = 0;
  // What the still picture shows: 0 nothing, 1 the photo clicked in the photo browser, 2 the
  // selected slide, 3 the slide after the selected one (a demonstration's end picture), 4 any
  // other picture (a theme, a template, the built-in demonstration pictures). Resizes and the
  // enlarged view draw the picture again by it.
  virtual int PreviewTag() const = 0;
  virtual void SetPreviewTag(int tag) = 0;
  // Shows a photo file fitted into the picture (tag 1); "" or an unreadable file empties it.
  virtual void ShowPreviewPhoto(const std::string& path) = 0;
  // The photo of tag 1.
  virtual const std::string& PreviewPhoto() const = 0;
  // Empties the picture (tag 0).
  virtual void ClearPreviewPicture() = 0;
  // The play position beside the player strip.
  virtual void SetPositionText(const std::string& text) = 0;
};

// What the browsers see besides: the left-hand pages, the enabling rule's state, the favourite
// folders, the status bar's path and the timeline's hint.
class IBrowserHost : public IEditorHost, public IPreviewArea {
 public:
  virtual QTabWidget* Pages() = 0;
  virtual TControlState CurrentState() const = 0;
  virtual TFavorites& Favorites() = 0;
  // Stores the favourites in the settings file (a failure is told).
  virtual void SaveFavoritesToSettings() = 0;
  // The folder shown in the status bar's second panel.
  virtual void ShowStatusPath(const std::string& path) = 0;
  // Hides the empty timeline's hint (while pictures are added).
  virtual void HideTimelineHint() = 0;
};

}  // namespace lumetra
