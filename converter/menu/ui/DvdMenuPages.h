// The converter's DVD menu pages: the template browser (page 8) and the menu editor (page 9).
// The menu itself and its rules are TDvdMenuEdit; these pages show it and pass on the clicks.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <string>

#include "converter/menu/DvdMenuEdit.h"

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace lumetra {

class TLayerView;

// Page 8: the menu templates, "no menu" first.
class TDvdTemplatesPage : public QWidget {
 public:
  explicit TDvdTemplatesPage(QWidget* parent = nullptr);
  QLabel* TemplatesLabel;
  QListWidget* TemplatesBrowser;
  QPushButton* DeleteDvdTemplateButton;
};

// Page 9: the menu's view and what can be changed in it.
class TDvdMenuPage : public QWidget {
 public:
  explicit TDvdMenuPage(QWidget* parent = nullptr);
  TLayerView* MenuEdit32;
  QLabel* MenuTitleLabel;
  QLineEdit* MenuTitleEdit;
  QLabel* ChapterTitleLabel;
  QLineEdit* ChapterTitleEdit;
  QPushButton *BkgndDvdButton, *MusicDvdButton, *FrameMenuButton, *SettingsMenuButton, *AddMenuButton;
};

class TDvdMenuPages : public QObject {
 public:
  // The pages go into templatesHost and menuHost (the wizard's pages 8 and 9), in place of what
  // those show; show is the project whose slides the menu may show.
  TDvdMenuPages(QWidget& templatesHost, QWidget& menuHost, TSlideShow& show);

  TDvdTemplatesPage* Templates;
  TDvdMenuPage* Editor;
  TDvdMenuEdit Menu;
  bool MenuChosen = false;

  // The user chose on page 8: no menu (false) or a template now loaded for page 9 (true).
  std::function<void(bool menu)> OnChosen;
  // What the pages ask the user; tests answer them. Empty answers cancel.
  std::function<std::string()> AskPictureFile;
  std::function<std::string(const std::string& current)> AskMusicFile;
  std::function<std::string()> AskTemplateName;
  // Runs a modal dialog (the picture chooser, the menu settings); its result.
  std::function<int(QDialog&)> ExecDialog;

  // Lists the templates anew and selects "no menu".
  void FillDvdTemplates();
  void UpdateDeleteButton();
  // Double click on the browser, or the wizard's Next on page 8.
  void TemplatesBrowserDblClick();
  void DeleteDvdTemplateButtonClick();
  bool LoadMenuTemplate(const std::string& name);
  // Leaving page 9: nothing stays selected.
  void LeaveMenuEditor();

  void UpdateMenuLayerText();
  void BkgndDvdButtonClick();
  void MusicDvdButtonClick();
  void FrameMenuButtonClick();
  void SettingsMenuButtonClick();
  void AddMenuButtonClick();
  // The view shows the whole menu.
  void FitScale();
  // The short wait after a double click on the picture before its chooser opens (running while
  // it waits).
  const QTimer* FrameEditStartTimer() const { return frameEditStartTimer_; }

 private:
  void Select(TBitmapLayer* layer);

  TSlideShow& show_;
  QTimer* textUpdateTimer_;
  QTimer* frameEditStartTimer_;
};

}  // namespace lumetra
