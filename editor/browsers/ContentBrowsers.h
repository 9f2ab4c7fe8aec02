// The transitions, templates and themes pages: thumbnails of the transition table's entries,
// the user's slide templates and the frame themes, applying them to slides, and the
// transition icon lists the timeline shows.
#pragma once

#include <QObject>
#include <QPoint>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/TimelineSink.h"
#include "editor/commands/CommandRules.h"
#include "editor/timeline/BrowserRules.h"

class QComboBox;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QTimer;

namespace lumetra {

class IBrowserHost;
class TTEImage;

// The timeline's transition icons (64 x 50) from the browsers' thumbnails: the standard list by
// transition index, the mask list by mask number, the two-pass list by transition index. A
// thumbnail that cannot be read gives a grey icon, so every entry of a list has one.
class TEffectIconLists : public IEffectIcons {
 public:
  explicit TEffectIconLists(const std::string& dataDir);
  bool HasList(TList list) const override { return !lists_[list].empty(); }
  const TBitmap32* Icon(TList list, int index) const override;
  int MissingCount() const { return missing_; }

 private:
  std::array<std::vector<TBitmap32>, 3> lists_;
  int missing_ = 0;
};

class TContentBrowsers : public QObject {
 public:
  explicit TContentBrowsers(IBrowserHost& host);
  ~TContentBrowsers() override;

  std::array<QListWidget*, 3> EffectBrowsers{};
  QStackedWidget* EffectPages = nullptr;
  std::array<QToolButton*, 3> KindButtons{};
  QListWidget* TemplatesBrowser = nullptr;
  QListWidget* ThemesBrowser = nullptr;
  QComboBox* ThemesBox = nullptr;
  TEffectIconLists& Icons() { return *icons_; }

  // Fills the chosen transition browsers (thumbnails missing on disk leave an empty cell).
  void LoadEffectThumbnails(bool standard, bool gradient, bool dual);
  // Fills one transition browser (0 standard, 1 gradient, 2 two-pass) unless it is filled
  // already: a transition chosen in it stays chosen.
  void LoadEffectThumbnailsOnce(int kind);
  // Shows the selected slide's transition in its browser.
  void ShowSlideEffectInBrowser(bool switchPage);
  // The setting of the item selected in the visible transition browser, if any.
  std::optional<TEffectSetting> SelectedEffectSetting() const;
  int VisibleEffectBrowser() const;
  // The template selected in the templates browser ("" for none).
  std::string SelectedTemplate() const;
  std::string SelectedTheme() const;

  bool Run(TCommand c);
  void FillState(TControlState& s) const;
  void PageShown(int page, int previous);
  void ApplyTheme();
  void RemoveTheme();
  // Appends (index -1) or inserts a template; the model's error is shown.
  void ApplyTemplate(const std::string& name, int index);
  void ApplyEffectToSlide(int slide);
  void UpdateThemeButtons();
  void FillThemesBrowser(int group);
  // Shows the theme groups under their names in the interface language (after a switch too).
  void CaptionThemeGroups();
  // The folder of a theme group ("" for none).
  std::string ThemeGroupFolder(int group) const;
  void SelectThemeInBrowser(const std::string& themeFile);
  void FillSlideTemplatesBrowser();
  // Fills the templates browser anew and selects and shows the named template.
  void ReloadTemplates(const std::string& select);
  void ApplyGrids();
  // Ends a running demonstration without letting it change the preview picture.
  void StopDemonstration();
  // The wait of a demonstrated cut before it plays (running while it waits).
  const QTimer* CutWaitTimer() const { return cutTimer_; }

  // Drags start here: source, where, the offset inside the item, the picture.
  std::function<void(TDragSource, QPoint global, QPoint offset, QImage picture)> OnArmDrag;
  std::function<bool(QEvent*)> OnDragEvent;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowKind(int kind);
  void Demonstrate(int browser);
  void ThemeSelected();
  void TemplateSelected();

  IBrowserHost& host_;
  std::unique_ptr<TEffectIconLists> icons_;
  std::array<bool, 3> loaded_{};
  QTimer* demoTimer_ = nullptr;
  QTimer* cutTimer_ = nullptr;  // the cut's wait before it plays
  int demoBrowser_ = 0;
  TTEImage* demo_ = nullptr;
  int demoSerial_ = 0;  // the demonstration whose end may still show its picture
};

}  // namespace lumetra
