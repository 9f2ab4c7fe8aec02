// The update dialog: asks the site for the update list and shows either a message (checking,
// failed, no newer version) or the newer version with its news and a download link.
#pragma once

#include <QDialog>
#include <QLabel>

#include "editor/update/UpdateDownloader.h"
#include "editor/update/UpdateList.h"

class QPushButton;

namespace lumetra {

// A label acting as a link: hand cursor, grey while the pointer is over it, Clicked on a click.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  TLinkLabel(const QString& text, QWidget* parent);
 signals:
  void Clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetTextColor(const QColor& color);
};

// Every text that comes from the answer is shown as plain text.
class TUpdateForm : public QDialog {
  Q_OBJECT
 public:
  explicit TUpdateForm(QWidget* owner = nullptr);

  // The state of the check (TUpdateState).
  int Tag() const { return tag_; }
  TUpdateDownloader& Downloader() { return downloader_; }
  // The address to check; UpdateListAddress() unless set.
  void SetAddress(const QUrl& address) { address_ = address; }

  // Starts the check once (showing the dialog does this too).
  void FormActivate();
  // Shows a result (the scheduled check hands its own over); nothing once the user cancelled.
  void ShowUpdateResult(const TUpdateResult& result);

  QWidget* Panel1;  // the update panel
  QWidget* Panel2;  // the message panel
  QLabel* InfoLabel;
  QPushButton* Button1;
  QLabel* ProductLabel1;
  QLabel* ProductLabel2;
  QLabel* VersionLabel;
  QLabel* CaptionLabel3;
  QLabel* NewsLabels[5];
  TLinkLabel* DownloadLabel;
  TLinkLabel* NotDownloadLabel;

 signals:
  // The check ended with Tag() set (after a cancel, never).
  void CheckFinished(int tag);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Button1Click();
  void DownloadLabelClick();
  void OnFinished(const QByteArray& text, const QString& errorText);
  void ShowPanel(QWidget* panel);

  TUpdateDownloader downloader_;
  QUrl address_;
  int tag_ = UPDATE_PENDING;
  bool cancelled_ = false;
  bool starting_ = true;
};

void RegisterUpdateForms();

}  // namespace lumetra
