// The editor's small dialogs: template name, password, stretch confirmation, enlarged preview,
// about box, favourite folder, and the picture that follows the mouse while dragging.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <functional>
#include <string>

#include "core/ui/WindowTitle.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumetra {

// A name for a file or a template: not "", ".", "..", no "/" or control character, at most
// 255 bytes of UTF-8.
bool IsValidFileName(const std::string& name);
// The name without the characters a template name may not hold: " * / : < > ? \ |.
std::string StripForbiddenNameChars(const std::string& name);

class TEditNameForm : public QDialog {
 public:
  explicit TEditNameForm(QWidget* parent = nullptr);
  bool DvdTemplateMode = false;
  // Whether a template of that name exists (slide templates, or DVD ones in DVD mode).
  std::function<bool(const std::string&)> TemplateExists;
  std::string Name() const;
  void OkClick();

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* OkButton;
  QPushButton* CancelButton;

 private:
  void EditChange();
};

class TPasswordForm : public QDialog {
 public:
  explicit TPasswordForm(QWidget* parent = nullptr);
  // The stored password of the project (a hash or an old clear value).
  std::string Password;
  void OkClick();

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

// The stretch confirmation, with a picture before and after; the fit-all command turns it into
// the fit confirmation (its texts, and the two pictures exchanged).
class TStretchForm : public QDialog {
 public:
  explicit TStretchForm(QWidget* parent = nullptr);
  void SetFitMode();
  QLabel* Label1;
  QLabel* Image1;  // left: before
  QLabel* Image2;  // right: after
  QPushButton* StretchButton;
  QPushButton* CancelButton;
};
// The stretch dialog's pictures: a photo inside a screen, fitted with bars or filling it.
QImage StretchDialogPicture(bool filled);

class TPreviewForm : public QDialog {
 public:
  explicit TPreviewForm(QWidget* parent = nullptr);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  QLabel* Image32;
  QPushButton* CloseButton;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QImage picture_;
};

class TAboutForm : public QDialog {
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
  QLabel* VersionLabel;
  QPushButton* SiteLink;
  QPushButton* SupportLink;
  QPushButton* OkButton;
};

class TEditForm : public QDialog {
 public:
  explicit TEditForm(QWidget* parent = nullptr);
  bool EditMode = false;
  // Adds a new favourite: -1 when its folder does not exist.
  std::function<int(const std::string& name, const std::string& path)> AddFavorite;
  void OkClick();
  void UpdateOk();

  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QPushButton* OkButton;
  QPushButton* CancelButton;
};

class TDragDropForm : public QWidget {
 public:
  explicit TDragDropForm(QWidget* parent = nullptr);
  QLabel* Image1;
  QLabel* Image2;
  std::function<void()> OnClosedByClick;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace lumetra
