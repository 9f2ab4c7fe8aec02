// The update check against a local HTTP server: the downloader's limits, the dialog and the
// scheduled check, each seeing what a real site could answer.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>

#include "MemorySettings.h"
#include "core/lang/NamedTexts.h"
#include "editor/update/ScheduledUpdateCheck.h"
#include "editor/update/UpdateDownloader.h"
#include "editor/update/UpdateForm.h"
#include "platform/testkit/Deadline.h"

using namespace lumetra;

namespace {

// Answers GET <path> from a table; "/slow" never answers.
class TUpdateServer : public QObject {
 public:
  TUpdateServer() {
    EXPECT_TRUE(server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl Url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
    return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(server_.serverPort()).arg(path));
  }

 private:
  // A request may arrive in several reads, so it is collected per socket until the blank line that
  // ends the headers. The path is the second space-separated field: "GET /newer HTTP/1.1" gives
  // "/newer".
  void Serve(QTcpSocket* socket) {
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    if (!request.contains("\r\n\r\n")) return;
    const QByteArray path = request.split(' ').value(1);
    pending_.erase(socket);
    // /slow gets no answer and its socket stays open, so the client waits until its time limit.
    if (path == "/slow") return;
    QByteArray status = "200 OK", body, extra;
    if (path == "/newer")
      body = "2.72\r\n2026-12-01\r\nNews <b>A</b>\r\nNews B\r\n";
    else if (path == "/same")
      body = "2.71\nd\nA\n";
    else if (path == "/older")
      body = "2.70\nd\nA\n";
    else if (path == "/malformed")
      body = "<html>\n<body>\n</body>\n";
    else if (path == "/oversized")
      body = "2.72\nd\n" + QByteArray(70 * 1024, 'a');
    else if (path == "/binary")
      body = QByteArray("2.72\nd\n\0\x01\xff", 10);
    else if (path == "/empty")
      body = "";
    else if (path == "/redirect-same")
      status = "302 Found", extra = "Location: /newer\r\n";
    else if (path == "/redirect-host")
      status = "302 Found", extra = "Location: " + Url("/newer", "127.0.0.2").toEncoded() + "\r\n";
    else if (path == "/redirect-https")
      status = "302 Found", extra = "Location: https://127.0.0.1:1/newer\r\n";
    else
      status = "404 Not Found", body = "missing";
    // Content-Length is taken from the body, and Connection: close tells the client the answer
    // ends there. disconnectFromHost closes only after the written data is sent.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  // Holds the partial request of each socket; the entry is removed once the headers are complete.
  std::map<QTcpSocket*, QByteArray> pending_;
};

struct TDownload {
  QByteArray text;
  QString error;
};

// The spy is created before Start, so a Finished emitted while waiting is caught. If nothing
// arrives in time, the text and error are empty, and EvaluateUpdateList reads an empty text as
// failed.
TDownload Download(TUpdateDownloader& downloader, const QUrl& url) {
  QSignalSpy spy(&downloader, &TUpdateDownloader::Finished);
  EXPECT_TRUE(downloader.Start(url));
  EXPECT_TRUE(spy.wait(test::kHungAfterMs)) << url.toString().toStdString();
  if (spy.isEmpty()) return {};
  return {spy.at(0).at(0).toByteArray(), spy.at(0).at(1).toString()};
}

}  // namespace

TEST(UpdateDownloader, OnlyHttpsOrLoopbackHttpIsAllowed) {
  const struct {
    const char* url;
    bool ok;
  } cases[] = {{"https://www.lumetra.example/updates.txt", true},
               {"http://127.0.0.1:8080/u", true},
               {"http://[::1]/u", true},
               {"http://127.1.2.3/u", true},
               {"http://www.lumetra.example/updates.txt", false},
               {"http://localhost/u", false},
               {"http://10.0.0.1/u", false},
               {"ftp://127.0.0.1/u", false},
               {"file:///etc/passwd", false},
               {"https:///nohost", false},
               {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsAllowedUpdateAddress(QUrl(QString::fromUtf8(c.url))), c.ok) << c.url;
}

// One downloader serves every case in turn, so each case also checks that the previous download
// left it idle. A redirect on the same host is followed. A redirect to another host or to https
// fails. The 70 KiB answer fails and delivers no more than kMaxAnswerSize (64 KiB).
TEST(UpdateDownloader, AnswersOfTheSite) {
  TUpdateServer server;
  TUpdateDownloader downloader;
  const struct {
    const char* path;
    int state;
  } cases[] = {
      {"/newer", UPDATE_AVAILABLE},
      {"/same", UPDATE_NONE_NEWER},
      {"/older", UPDATE_NONE_NEWER},
      {"/malformed", UPDATE_FAILED},
      {"/oversized", UPDATE_FAILED},
      {"/binary", UPDATE_FAILED},
      {"/empty", UPDATE_FAILED},
      {"/missing", UPDATE_FAILED},
      {"/redirect-same", UPDATE_AVAILABLE},
      {"/redirect-host", UPDATE_FAILED},
      {"/redirect-https", UPDATE_FAILED},
  };
  for (const auto& c : cases) {
    const TDownload answer = Download(downloader, server.Url(QString::fromUtf8(c.path)));
    const auto result = EvaluateUpdateList(std::string_view(answer.text.constData(), answer.text.size()),
                                           answer.error.toStdString());
    EXPECT_EQ(result.State, c.state) << c.path << " " << answer.error.toStdString();
    EXPECT_LE(answer.text.size(), TUpdateDownloader::kMaxAnswerSize) << c.path;
    EXPECT_FALSE(downloader.Busy());
  }
}

// With a 300 ms limit, /slow fails with an empty body and an error text. The second Start is
// refused while the first runs, and it adds no signal of its own: the spy's first entry is the
// timeout.
TEST(UpdateDownloader, SlowSiteTimesOutAndOneCheckRunsAtATime) {
  TUpdateServer server;
  TUpdateDownloader downloader;
  downloader.SetTimeout(std::chrono::milliseconds(300));
  QSignalSpy spy(&downloader, &TUpdateDownloader::Finished);
  ASSERT_TRUE(downloader.Start(server.Url(QStringLiteral("/slow"))));
  EXPECT_FALSE(downloader.Start(server.Url(QStringLiteral("/newer"))));
  ASSERT_TRUE(spy.wait(test::kHungAfterMs));
  EXPECT_TRUE(spy.at(0).at(0).toByteArray().isEmpty());
  EXPECT_FALSE(spy.at(0).at(1).toString().isEmpty());

  // A cancelled check never reports, and the next one runs.
  spy.clear();
  ASSERT_TRUE(downloader.Start(server.Url(QStringLiteral("/slow"))));
  downloader.Cancel();
  // The 600 ms wait is longer than the 300 ms limit, so a timer left running after Cancel would
  // have reported here.
  EXPECT_FALSE(spy.wait(600));
  EXPECT_EQ(Download(downloader, server.Url(QStringLiteral("/same"))).text, QByteArray("2.71\nd\nA\n"));

  // A refused address fails through the event loop, not inside Start.
  spy.clear();
  // Plain http to a non-loopback host is refused. Start still returns true, the spy is empty right
  // after it, and the failure arrives only through the event loop.
  ASSERT_TRUE(downloader.Start(QUrl(QStringLiteral("http://www.lumetra.example/updates.txt"))));
  EXPECT_TRUE(spy.isEmpty());
  ASSERT_TRUE(spy.wait(test::kHungAfterMs));
  EXPECT_FALSE(spy.at(0).at(1).toString().isEmpty());
}

// Each case uses a fresh dialog pointed at the test server, and show() starts the check. For
// /newer only two news lines exist, so the third news label is empty. The markup in the first line
// must appear literally, with plain text format.
TEST(UpdateForm, ShowsTheAnswerAsPlainText) {
  TUpdateServer server;
  const struct {
    const char* path;
    int tag;
    std::string info;
  } cases[] = {{"/newer", UPDATE_AVAILABLE, ""},
               {"/same", UPDATE_NONE_NEWER, MSG_NONE_NEW_VERSION},
               {"/malformed", UPDATE_FAILED, MSG_NOT_CHECK_UPDATES}};
  for (const auto& c : cases) {
    TUpdateForm form;
    form.SetAddress(server.Url(QString::fromUtf8(c.path)));
    EXPECT_EQ(form.InfoLabel->text(), QStringLiteral("Проверка наличия обновлений..."));
    QSignalSpy spy(&form, &TUpdateForm::CheckFinished);
    form.show();
    ASSERT_TRUE(spy.wait(test::kHungAfterMs)) << c.path;
    EXPECT_EQ(form.Tag(), c.tag) << c.path;
    EXPECT_EQ(form.Panel1->isVisible(), c.tag == UPDATE_AVAILABLE);
    EXPECT_EQ(form.Panel2->isVisible(), c.tag != UPDATE_AVAILABLE);
    if (c.tag == UPDATE_AVAILABLE) {
      EXPECT_EQ(form.VersionLabel->text(), QStringLiteral("2.72"));
      EXPECT_EQ(form.NewsLabels[0]->text(), QStringLiteral("News <b>A</b>"));
      EXPECT_EQ(form.NewsLabels[0]->textFormat(), Qt::PlainText);
      EXPECT_EQ(form.NewsLabels[1]->text(), QStringLiteral("News B"));
      EXPECT_TRUE(form.NewsLabels[2]->text().isEmpty());
      EXPECT_EQ(form.VersionLabel->textFormat(), Qt::PlainText);
    } else {
      EXPECT_EQ(form.InfoLabel->text().toStdString(), c.info);
      EXPECT_EQ(form.Button1->text().toStdString(), CAPTION_CLOSE);
    }
  }
}

// The button is clicked while /slow is still downloading. The 500 ms wait is longer than the 200
// ms limit, so a timeout report would arrive if the cancel had not stopped it. Tag therefore stays
// UPDATE_PENDING.
TEST(UpdateForm, CancelDiscardsTheAnswer) {
  TUpdateServer server;
  TUpdateForm form;
  form.Downloader().SetTimeout(std::chrono::milliseconds(200));
  form.SetAddress(server.Url(QStringLiteral("/slow")));
  QSignalSpy spy(&form, &TUpdateForm::CheckFinished);
  form.show();
  EXPECT_TRUE(form.Downloader().Busy());
  form.Button1->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(spy.wait(500));
  EXPECT_EQ(form.Tag(), UPDATE_PENDING);
}

// Times are day counts; now is 11.5 days after the stored time, past the ten-day limit, so Run
// starts a check. The stored time moves to now only after a real answer, none newer or newer. A
// timeout on /slow or an empty body leaves it unchanged. Only /newer triggers UpdateAvailable.
TEST(ScheduledUpdateCheck, RecordsOnlyAnswers) {
  TUpdateServer server;
  const double last = 46000.25;
  const struct {
    const char* path;
    int state;
    bool recorded;
    bool offered;
  } cases[] = {{"/same", UPDATE_NONE_NEWER, true, false},
               {"/newer", UPDATE_AVAILABLE, true, true},
               {"/slow", UPDATE_FAILED, false, false},
               {"/empty", UPDATE_FAILED, false, false}};
  for (const auto& c : cases) {
    TMemorySettings settings;
    WriteLastUpdateCheck(settings, last);
    const double now = last + 11.5;
    TScheduledUpdateCheck check(settings, [&] { return now; });
    check.Downloader().SetTimeout(std::chrono::milliseconds(300));
    QSignalSpy done(&check, &TScheduledUpdateCheck::Done);
    QSignalSpy offered(&check, &TScheduledUpdateCheck::UpdateAvailable);
    ASSERT_EQ(check.Run(server.Url(QString::fromUtf8(c.path))), TScheduleStep::Check);
    ASSERT_TRUE(done.wait(test::kHungAfterMs)) << c.path;
    EXPECT_EQ(done.at(0).at(0).toInt(), c.state) << c.path;
    EXPECT_EQ(offered.size(), c.offered ? 1 : 0) << c.path;
    EXPECT_EQ(ReadLastUpdateCheck(settings), c.recorded ? now : last) << c.path;
  }
}
