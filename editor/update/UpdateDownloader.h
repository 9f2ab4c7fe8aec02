// Downloads the update list with one HTTP GET, without blocking: https only (plain http only to
// the loopback address), a time limit, a size cap and no redirect away from the host.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumetra {

// https, or http to a literal loopback address (127.0.0.0/8, ::1); a host is required.
bool IsAllowedUpdateAddress(const QUrl& url);
// The update list address of the current language's site; empty (no check) when that address
// is empty or not allowed.
QUrl UpdateListAddress();

class TUpdateDownloader : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaxAnswerSize = 64 * 1024;
  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

  explicit TUpdateDownloader(QObject* parent = nullptr);
  ~TUpdateDownloader() override;

  // The whole download, connection and redirects included, must end within this time.
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  // Starts a download; false (and no Finished) while another runs. A refused address finishes
  // at once (through the event loop) with an error.
  bool Start(const QUrl& url);
  // Stops the running download; it never reports Finished.
  void Cancel();
  bool Busy() const { return busy_; }

 signals:
  // The answer's body, or an empty body and the reason the download failed.
  void Finished(const QByteArray& text, const QString& errorText);

 private:
  void OnReadyRead();
  void OnRedirected(const QUrl& url);
  void OnReplyFinished();
  void Fail(const QString& reason);
  void Report(const QByteArray& text, const QString& errorText);

  QNetworkAccessManager* manager_;
  QPointer<QNetworkReply> reply_;
  QTimer timer_;
  QUrl url_;
  QByteArray body_;
  QString failure_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  bool busy_ = false;
  unsigned generation_ = 0;  // tells a refused address's report from a later check
};

}  // namespace lumetra
