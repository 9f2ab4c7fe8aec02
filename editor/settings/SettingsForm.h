// The project settings dialog: five pages of controls over a working copy of the settings that
// reaches the project only on OK (see SettingsRules.h for the rules it follows).
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTreeWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "editor/settings/SettingsRules.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace lumetra {

class TVXShape;
class TstrLayer;

// The playlist: rows dragged onto another row take its place, dropped below the last row they
// go to the end.
class TPlaylistView : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<void(int from, int to)> OnMoveRow;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

// A file name shown in a line; a click into it (or on its button) opens its file dialog.
class TFileNameEdit : public QWidget {
 public:
  TFileNameEdit(const QString& name, QWidget* parent);
  QLineEdit* Edit;
  QToolButton* Button;
  std::function<void()> OnClick;
  bool eventFilter(QObject* watched, QEvent* e) override;
};

class TSettingsForm : public QDialog {
 public:
  // Fills the controls from show, which is changed only by OK.
  TSettingsForm(TSlideShow& show, int page, QWidget* parent = nullptr);
  ~TSettingsForm() override;

  const TSettingsValues& Values() const { return values_; }
  // Replaces the working copy and refills every control (tests and RestoreDefaults).
  void SetValues(const TSettingsValues& v);

  // Ways out to the desktop; tests replace them.
  std::function<QStringList(const QString& filter, const QString& folder)> ChooseMusicFiles;
  std::function<QString(const QString& filter, const QString& folder)> ChooseFile;
  std::function<std::optional<TColor>(TColor current)> ChooseColor;
  std::function<std::int64_t(const std::string& fileName)> TrackLength = ReadTrackLength;

  // The buttons' handlers.
  void OkClick();
  void RestoreDefaultsClick();
  void AddMusicClick();
  void DeleteMusicClick();
  void ClearMusicClick();
  void MoveMusicClick(int delta);
  void SyncClick();
  void AutoTextButtonClick();
  void TextFieldClick(int index);
  void ChooseIcon();
  void RenderAutoTextSample();

  // Components, named for the language file.
  QTabWidget* PageControl = nullptr;
  // Page 0.
  std::array<QRadioButton*, 3> EndShowRadio{};
  QCheckBox *RandomSlidesBox = nullptr, *ManualModeBox = nullptr, *ShowPlayerBox = nullptr;
  QDoubleSpinBox *SlideIntervalEdit = nullptr, *EffectIntervalEdit = nullptr;
  QPushButton *ApplySlideButton = nullptr, *ApplyEffectButton = nullptr;
  QGroupBox *BackgroundGroup = nullptr, *BorderGroup = nullptr, *SlidesGroup = nullptr;
  std::array<QRadioButton*, 3> FillRadio{};
  TVXShape *Shape1 = nullptr, *Shape2 = nullptr, *Shape3 = nullptr;
  QPushButton *ColorButton1 = nullptr, *ColorButton2 = nullptr, *ColorButton3 = nullptr;
  QComboBox* GradientStyleBox = nullptr;
  class TGradientControl* GradientPreview = nullptr;  // the chosen gradient under its style list
  TFileNameEdit* FilenameEdit1 = nullptr;
  QLabel* TextureLabel = nullptr;
  QComboBox* TextureBox = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QSlider* BorderWidthBar = nullptr;
  QLabel* BorderWidthLabel = nullptr;
  // Page 1.
  QComboBox* CursorBox = nullptr;
  QDoubleSpinBox* CursorSecondsEdit = nullptr;
  QLabel* CursorSecLabel = nullptr;
  QComboBox* ScreenModeBox = nullptr;
  QSpinBox *WindowWidthEdit = nullptr, *WindowHeightEdit = nullptr;
  QLabel* WindowXLabel = nullptr;
  QComboBox* ProportionModeBox = nullptr;
  QLineEdit* WindowTitleEdit = nullptr;
  QSpinBox *BorderWidthEdit = nullptr, *BorderHeightEdit = nullptr;
  TFileNameEdit* IconEdit = nullptr;
  QLabel* IconImage = nullptr;
  // Page 2.
  TPlaylistView* PlayList = nullptr;
  QToolButton *AddMusicButton = nullptr, *DeleteMusicButton = nullptr, *MusicUpButton = nullptr,
              *MusicDownButton = nullptr, *ClearMusicButton = nullptr;
  QPushButton* SyncButton = nullptr;
  QLabel *MusicTotalLabel = nullptr, *ShowTotalLabel = nullptr;
  QCheckBox *RandomMusicBox = nullptr, *RepeatMusicBox = nullptr, *BeginPlayMusicBox = nullptr,
            *FaderBox = nullptr;
  QDoubleSpinBox *FadeInEdit = nullptr, *FadeOutEdit = nullptr;
  // Page 3.
  QPushButton* AutoTextButton = nullptr;
  QComboBox* AutoTextBox1 = nullptr;
  QComboBox* FontBox = nullptr;
  QSpinBox* FontHeightEdit = nullptr;
  QToolButton *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr;
  QSlider* AngleBar = nullptr;
  QLabel* AngleLabel = nullptr;
  QCheckBox* ShadowBox = nullptr;
  std::array<QRadioButton*, 3> TextFillRadio{};
  TVXShape* TextColorShape = nullptr;
  QPushButton* TextColorButton = nullptr;
  QComboBox* TextGradientBox = nullptr;
  TFileNameEdit* TextTextureEdit = nullptr;
  QCheckBox* OutlineBox = nullptr;
  TVXShape* OutlineShape = nullptr;
  QPushButton* OutlineColorButton = nullptr;
  QSlider* OutlineBar = nullptr;
  QLineEdit* AutoTextEdit = nullptr;
  QPushButton* AutoTextPasteButton = nullptr;
  QMenu* TextFieldsMenu = nullptr;
  QLabel* SampleView = nullptr;
  QWidget* AutoTextControls = nullptr;
  // Page 4.
  QCheckBox* PasswordBox = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  // Buttons.
  QPushButton *OkButton = nullptr, *CancelButton = nullptr, *DefaultsButton = nullptr;

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* CreateMainPage();
  QWidget* CreateScreenPage();
  QWidget* CreateMusicPage();
  QWidget* CreateAutoTextPage();
  void AddAutoTextFontRows(QGridLayout& g, int& row);
  QGroupBox* CreateAutoTextFillGroup();
  QGroupBox* CreateAutoTextOutlineGroup();
  void AddAutoTextTextRows(QGridLayout& g, int& row);
  void ConnectAutoText();
  void EditAutoText(const std::function<void(TSettingsValues&)>& change);
  QWidget* CreateProtectionPage();
  // Writes values_ into every control, with the change handlers quiet.
  void FillControls();
  // Enabled states, visibility, the background layout, labels and totals.
  void UpdateDependent();
  void FillPlaylist();
  void UpdateMusicTotals();
  void ChangedAutoText();
  // Runs a handler that takes a control's new value, unless the controls are being filled.
  void Edit(const std::function<void(TSettingsValues&)>& change);
  void PickColor(TColor& target);
  QString StartFolder(const std::string& file, const char* dataFolder) const;

  TSlideShow& show_;
  TSettingsValues values_;
  bool filling_ = false;
  // What the playlist shows, so that it is rebuilt (and its scroll position lost) only on change.
  std::vector<TPlaylistRow> shownRows_;
  int shownSelected_ = -2;
  std::unique_ptr<TstrLayer> sample_;
};

// The filter of a file dialog from a language text "Name (*.a;*.b)" and the patterns it offers.
QString DialogFilter(const std::string& caption, const QStringList& patterns);

}  // namespace lumetra
