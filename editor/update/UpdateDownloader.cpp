#include "editor/update/UpdateDownloader.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "core/lang/vx_localization.h"

namespace lumetra {

bool IsAllowedUpdateAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

QUrl UpdateListAddress() {
  if (URL_UPDATES.empty()) return {};
  const QUrl url(QString::fromStdString(URL_UPDATES), QUrl::StrictMode);
  return IsAllowedUpdateAddress(url) ? url : QUrl();
}

TUpdateDownloader::TUpdateDownloader(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { Fail(tr("The site did not answer in time.")); });
}

TUpdateDownloader::~TUpdateDownloader() {
  Cancel();
}

bool TUpdateDownloader::Start(const QUrl& url) {
  if (busy_) return false;
  busy_ = true;
  ++generation_;
  body_.clear();
  failure_.clear();
  url_ = url;
  if (!IsAllowedUpdateAddress(url)) {
    // Reported through the event loop like every other answer, so callers see one order.
    QTimer::singleShot(0, this, [this, generation = generation_] {
      if (busy_ && generation == generation_) Report({}, tr("The update address is not allowed."));
    });
    return true;
  }
  // The loopback server of a test must not be reached through a proxy of the environment.
  manager_->setProxy(QHostAddress(url.host()).isLoopback() ? QNetworkProxy(QNetworkProxy::NoProxy)
                                                           : QNetworkProxy(QNetworkProxy::DefaultProxy));
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  reply_ = manager_->get(request);
  reply_->setReadBufferSize(kMaxAnswerSize + 1);
  connect(reply_, &QNetworkReply::readyRead, this, &TUpdateDownloader::OnReadyRead);
  connect(reply_, &QNetworkReply::redirected, this, &TUpdateDownloader::OnRedirected);
  connect(reply_, &QNetworkReply::finished, this, &TUpdateDownloader::OnReplyFinished);
  timer_.start(timeout_);
  return true;
}

void TUpdateDownloader::Cancel() {
  ++generation_;
  timer_.stop();
  busy_ = false;
  if (QNetworkReply* reply = reply_) {
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void TUpdateDownloader::OnReadyRead() {
  if (!reply_) return;
  body_ += reply_->read(kMaxAnswerSize + 1 - body_.size());
  if (body_.size() > kMaxAnswerSize) Fail(tr("The update list is too large."));
}

void TUpdateDownloader::OnRedirected(const QUrl& target) {
  if (!reply_) return;
  const QUrl next = url_.resolved(target);
  // Only to the same host, and never from https down to http.
  const bool sameHost = next.host().compare(url_.host(), Qt::CaseInsensitive) == 0;
  const bool keepsScheme = next.scheme().toLower() == url_.scheme().toLower();
  if (sameHost && keepsScheme && IsAllowedUpdateAddress(next)) {
    emit reply_->redirectAllowed();
  } else {
    Fail(tr("The site sent the update list elsewhere."));
  }
}

void TUpdateDownloader::OnReplyFinished() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  OnReadyRead();
  if (!reply_) return;  // failed on the size cap
  reply_ = nullptr;
  reply->deleteLater();
  timer_.stop();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    Report({}, reply->errorString());
  } else if (status != 200) {
    Report({}, tr("The site answered with status %1.").arg(status));
  } else {
    Report(body_, {});
  }
}

void TUpdateDownloader::Fail(const QString& reason) {
  if (!busy_) return;
  Cancel();
  busy_ = true;  // Report ends the check
  Report({}, reason);
}

void TUpdateDownloader::Report(const QByteArray& text, const QString& errorText) {
  busy_ = false;
  emit Finished(text, errorText);
}

}  // namespace lumetra
