// The DVD menu's picture chooser: shows the project's slides one by one, or a picture file the
// user opens; OK hands the shown picture to the menu.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "converter/menu/DvdMenuEdit.h"
#include "core/model/vx_SlideShow.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Layers.h"

class QLabel;
class QPushButton;

namespace lumetra {

// What the chooser shows: slide Index of the show, or the picture File when Index is -1.
struct TMenuPictureChoice {
  int Index = -1;
  std::string File;
};

// The chooser's navigation and label for a show of slideCount slides.
struct TSelectSlideRules {
  bool BackEnabled = false;
  bool NextEnabled = false;
  std::string Label;
};
TSelectSlideRules SelectSlideRules(const TMenuPictureChoice& choice, int slideCount);

class TSelectSlideForm : public QDialog {
 public:
  // show: the project (slides drawn from it); current: the menu's picture now (its bitmap shows
  // while the choice is a file).
  TSelectSlideForm(const TSlideShow& show, TMenuPictureChoice choice, const TBitmap32& current,
                   QWidget* owner = nullptr);

  const TMenuPictureChoice& Choice() const { return choice_; }
  // The picture shown now: what OK hands to the menu.
  const TBitmap32& Picture() const { return picture_; }
  // Asks for a picture file ("" when cancelled; tests replace it).
  std::function<std::string()> AskPictureFile;

  QLabel* Image32;
  QLabel* SlideLabel;
  QPushButton* BackButton;
  QPushButton* NextButton;
  QPushButton* OpenButton;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  void BackButtonClick();
  void NextButtonClick();
  void OpenButtonClick();

 private:
  void DrawSlide(int index);
  void UpdateNavigation();
  void ShowPicture();

  const TSlideShow& show_;
  TMenuPictureChoice choice_;
  TBitmap32 picture_;
};

}  // namespace lumetra
