// The slide editor window: one slide or template edited on a zoomable canvas, with the
// slide's durations, background, picture placement, frame theme flag and captions.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "editor/slideeditor/SlideEditor.h"
#include "widgets/LayerView.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;

namespace lumetra {

class TEditSlideForm : public QDialog {
 public:
  explicit TEditSlideForm(TSlideShow& show, QWidget* parent = nullptr);
  ~TEditSlideForm() override;

  // Opening operations (one before showing).
  void OpenSlide(int index);
  bool OpenTemplate(const std::string& name);
  // The window as the template editor shows it (OpenTemplate's first step): the slide's own
  // controls hidden, the template's caption and theme check box.
  void ArrangeForTemplate();

  TSlideEditor& Editor() { return editor_; }
  TLayerView* Canvas() { return Image32; }

  // Asks for a template name (the proposed one in, the chosen one out); false when the user
  // cancelled. The editor sets its own name dialog; without one a plain input dialog asks.
  std::function<bool(std::string& name)> AskTemplateName;
  // After a project slide was saved (the main window shows it again) and after a template
  // was written (the main window refreshes its template browser).
  std::function<void(int index)> OnSlideSaved;
  std::function<void(const std::string& name)> OnTemplateSaved;

  // Commands, as the buttons and menus run them.
  void SaveClick();
  void AddToTemplatesClick();
  void ChangeSlide(int delta);
  void ApplyZoomText(const std::string& text);
  void SelectLayer(TBitmapLayer* layer);
  void UpdateTextControls();
  void UpdateStatusBar();
  void UpdatePictureButtons();
  // The canvas changed: repaint it and, a moment later, the theme preview.
  void CanvasChanged();

  // Components.
  QTabWidget* PageControl1;
  QDoubleSpinBox* SlideIntervalEdit;
  QDoubleSpinBox* EffectInvervalEdit;
  QLabel* EffectLabel;
  QLabel* EffectUnitLabel;
  QGroupBox* SlideGroup;
  QGroupBox* BackgroundGroup;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QToolButton* Shape1;
  QToolButton* Shape2;
  QComboBox* GradientStyleBox;
  class TGradientControl* GradientPreview;  // the chosen gradient, beside its style list
  QLabel* TextureLabel;
  QComboBox* TextureBox;
  QLineEdit* PictureFilenameEdit;
  QPushButton* StretchButton;
  QPushButton* CenterButton;
  QPushButton* DeletePictureButton;
  QGroupBox* ThemeGroup;
  QLabel* PreviewImage;
  QCheckBox* PreviewBox;
  QPushButton* AddTextButton;
  QPushButton* DeleteTextButton;
  QComboBox* FontBox;
  QToolButton* Align1Btn;
  QToolButton* Align2Btn;
  QToolButton* Align3Btn;
  QToolButton* Align4Btn;
  QToolButton* TextButton1;
  QToolButton* TextButton2;
  QToolButton* BoldBtn;
  QToolButton* ItalicBtn;
  QToolButton* UnderLineBtn;
  QCheckBox* ShadowBox;
  QRadioButton* RadioButton4;
  QRadioButton* RadioButton5;
  QRadioButton* RadioButton6;
  QToolButton* TextShape;
  QComboBox* GradientBox;
  QLineEdit* PictureFilenameEdit2;
  QCheckBox* ConturCheckBox;
  QToolButton* ConturShape;
  QSlider* ConturBar;
  QSlider* AngleBar;
  QLabel* AngleLabel;
  QPushButton* AngleButton;
  QLineEdit* Edit1;
  QPushButton* AutoTextPasteButton;
  QPushButton* PrevButton;
  QPushButton* NextButton;
  QComboBox* ZoomBox;
  TLayerView* Image32;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  QLabel* StatusPanel2;
  QPushButton* SaveButton;
  QPushButton* CancelButton;
  QPushButton* AddTemplateButton;
  QMenu* PictureMenu;
  QMenu* CaptionMenu;
  QMenu* TextFieldsMenu;
  QTimer* RetypeTimer;
  QTimer* RotationTimer;
  QTimer* PreviewTimer;
  QTimer* RerenderTimer;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool AskName(std::string& name);
  QWidget* CreatePropertiesPage();
  QWidget* CreateTextPage();
  QHBoxLayout* CreateCaptionButtons(QWidget* page);
  QGroupBox* CreateFontGroup(QWidget* page);
  void CreateAlignButtons(QWidget* main, QGridLayout& g);
  QGroupBox* CreateTextFillGroup(QWidget* page);
  QGroupBox* CreateOutlineGroup(QWidget* page);
  QGroupBox* CreateCaptionTextGroup(QWidget* page);
  void EditCaption(const std::function<void(TstrLayer&)>& change);
  void CreateMenus();
  void LoadControls();
  void BackgroundControlChanged();
  void LayoutBackgroundGroup();
  // The page control as wide as its design width or, where a caption needs more, as its pages.
  void FitPageControl();
  void PictureReplaceClick();
  void DeletePictureClick();
  void ApplyAutoZoom();
  // The canvas's frame on the editor's selection.
  void SyncFrame();
  void DrawPreview();
  void FillRadioClicked(int mode);
  void ChooseTextColor();
  void ChooseOutlineColor();
  void ChooseTexture();
  void RetypeTimerFired();
  void RotationTimerFired();
  void CaptionChanged();
  bool AskAndSave();
  void SetSwatch(QToolButton* button, TColor color);

  TSlideEditor editor_;
  QMenu* canvasMenu_ = nullptr;
  bool autoZoom_ = true;
  TColor shape1Color_ = 0, shape2Color_ = 0, textColor_ = 0, outlineColor_ = 0;
  bool reentryGuard_ = false;
};

// Registers the window for the language dump and checks.
void RegisterSlideEditorForms();

// The slide editor on project slide index, modal; the modal result.
int ExecuteSlideEditor(TSlideShow& show, int index, QWidget* parent,
                       const std::function<void(TEditSlideForm&)>& prepare = {});

}  // namespace lumetra
