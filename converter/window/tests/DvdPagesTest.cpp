// The converter window's DVD path on the offscreen platform: the destination page, the drive
// checks of the settings page against a fake drive, and DVD runs through the window checked
// with lsdvd, isoinfo and libdvdread.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <thread>

#include "DvdTestKit.h"
#include "QpzFormFixture.h"
#include "converter/dvd/DvdServices.h"
#include "converter/menu/ui/DvdMenuPages.h"
#include "converter/window/DvdPages.h"
#include "core/lang/NamedTexts.h"
#include "core/ui/VXButton.h"
#include "core/ui/testkit/ShownMessageBox.h"
#include "platform/ChildProcess.h"

namespace lumetra {
namespace {

// A fake drive whose first look from the run's thread finds no writable disc: the run asks the
// user (on the window's thread) to put in another one.
class TSwappedDiscBurner : public TFakeDvdBurner {
 public:
  TDvdMedia Media(const TDvdDrive& drive) override {
    if (std::this_thread::get_id() != windowThread_ && swapOnce_.exchange(false)) return {};
    return TFakeDvdBurner::Media(drive);
  }
  std::atomic<bool> swapOnce_{true};

 private:
  std::thread::id windowThread_ = std::this_thread::get_id();
};

TDvdMedia BlankDvd() {
  TDvdMedia m;
  m.Present = true;
  m.Profile = 0x11;
  m.Kind = "DVD-R";
  m.DiscStatus = "blank";
  m.WriteSpeeds = {5540, 11080};
  return m;
}

class QpzDvd : public QpzForm {
 protected:
  // A project of two short slides; the window on the DVD path, with a fake drive (drives set
  // by the test) and a recorder for the file manager.
  std::unique_ptr<TQpzForm> OpenDvd(TFakeDvdBurner* burner = nullptr) {
    auto f = Open(Project(400), true);
    std::unique_ptr<TFakeDvdBurner> owned(burner ? burner : new TFakeDvdBurner);
    fake = owned.get();
    f->DvdPages().SetBurner(std::move(owned));
    f->DvdPages().ShowPath = [this](const std::string& path) { shown.push_back(path); };
    f->DvdPages().AskFolder = [this] { return folderAnswer; };
    return f;
  }
  // From the template page (row: 0 no menu, 1 a menu) to the destination page.
  void ToDestination(TQpzForm& f, int row) {
    ASSERT_EQ(f.Page(), qpDvdTemplates);
    f.MenuPages()->Templates->TemplatesBrowser->setCurrentRow(row);
    f.ConvertButton->click();
    if (row > 0) {
      ASSERT_EQ(f.Page(), qpDvdMenu);
      f.ConvertButton->click();
    }
    ASSERT_EQ(f.Page(), qpDvdTarget);
  }

  TFakeDvdBurner* fake = nullptr;
  std::vector<std::string> shown;
  std::string folderAnswer;
};

TEST_F(QpzDvd, DestinationPageAndDriveChecks) {
  auto f = OpenDvd();
  TDvdPages& d = f->DvdPages();
  ToDestination(*f, 0);
  EXPECT_FALSE(f->MenuChosen);
  // No drive: the disc button is off, and a disc cannot be chosen.
  EXPECT_FALSE(d.DVDDiscButton->isEnabled());
  EXPECT_FALSE(f->ConvertButton->isEnabled());
  d.DestinationClick(kDvdTargetDisc);
  EXPECT_EQ(notifier.Count(MSG_NONE_DEVICES), 1);
  EXPECT_EQ(f->Page(), qpDvdTarget);

  // Two drives: one that cannot write DVDs, one without a disc. The list is filled each time
  // the page shows.
  fake->FakeDrives = {{"/dev/sr0", "ACME", "CD-ROM", false}, {"/dev/sr1", "HL-DT-ST", "GH24NSD1", true}};
  fake->FakeMedia = {TDvdMedia(), TDvdMedia()};
  f->BackButton->click();
  ASSERT_EQ(f->Page(), qpDvdTemplates);
  ToDestination(*f, 0);
  EXPECT_TRUE(d.DVDDiscButton->isEnabled());
  ASSERT_EQ(d.DeviceDvdBox->count(), 2);
  EXPECT_EQ(d.DeviceDvdBox->itemText(1).toStdString(), "HL-DT-ST GH24NSD1 (/dev/sr1)");

  d.DVDDiscButton->click();
  ASSERT_EQ(f->Page(), qpSettings);
  EXPECT_EQ(f->ConvertButton->text().toStdString(), CAPTION_WRITEDVD);
  EXPECT_FALSE(d.DriveBox->isHidden());
  EXPECT_FALSE(d.PathGroupBox->isHidden());
  EXPECT_EQ(d.DvdTempPathEdit->text().toStdString(), GetTempFolderLong());
  // The first drive cannot write DVDs: blocked, and not checked again.
  EXPECT_FALSE(f->ConvertButton->isEnabled());
  EXPECT_FALSE(d.SpeedDvdBox->isEnabled());
  EXPECT_FALSE(d.DvdLabel->isHidden());
  EXPECT_EQ(d.DvdLabel->text().toStdString(), CAPTION_DVD_NOT_SUPPORT);
  EXPECT_FALSE(d.DvdUpdateTimer->isActive());
  // The second has no disc: blocked, checked again every 2 s until a disc is in.
  d.DeviceDvdBox->setCurrentIndex(1);
  EXPECT_EQ(d.DvdLabel->text().toStdString(), CAPTION_DVD_NONE_DISC);
  EXPECT_FALSE(f->ConvertButton->isEnabled());
  EXPECT_TRUE(d.DvdUpdateTimer->isActive());
  EXPECT_EQ(d.DvdUpdateTimer->interval(), 2000);
  fake->FakeMedia[1] = BlankDvd();
  fake->FakeMedia[1].DiscStatus = "complete";  // a written disc: still blocked
  ASSERT_TRUE(WaitFor([&] { return d.DvdLabel->text().toStdString() == CAPTION_DVD_BAD_DISC; }));
  EXPECT_TRUE(d.DvdUpdateTimer->isActive());
  fake->FakeMedia[1] = BlankDvd();
  ASSERT_TRUE(WaitFor([&] { return f->ConvertButton->isEnabled(); }));
  EXPECT_TRUE(d.DvdLabel->isHidden());
  EXPECT_TRUE(d.SpeedDvdBox->isEnabled());
  ASSERT_GE(d.SpeedDvdBox->count(), 2);
  EXPECT_EQ(d.SpeedDvdBox->itemText(0).toStdString(), "8.0X (11,080 Kb/sec.)");
  EXPECT_EQ(d.SpeedDvdBox->currentIndex(), 0);
  EXPECT_FALSE(d.DvdUpdateTimer->isActive());

  // Leaving the page stops the checks; DVD folders need no drive and no temporary folder.
  f->BackButton->click();
  ASSERT_EQ(f->Page(), qpDvdTarget);
  EXPECT_FALSE(d.DvdUpdateTimer->isActive());
  d.VXButton11->click();
  ASSERT_EQ(f->Page(), qpSettings);
  EXPECT_TRUE(d.DriveBox->isHidden());
  EXPECT_TRUE(d.PathGroupBox->isHidden());
  EXPECT_TRUE(f->ConvertButton->isEnabled());
  f->BackButton->click();
  d.VXButton10->click();
  ASSERT_EQ(f->Page(), qpSettings);
  EXPECT_TRUE(d.DriveBox->isHidden());
  EXPECT_FALSE(d.PathGroupBox->isHidden());
  // A video type afterwards shows none of the DVD controls.
  f->BackButton->click();
  f->BackButton->click();
  ASSERT_EQ(f->Page(), qpDvdTemplates);
  f->OutputButtonClick(TOutputButton::Avi);
  EXPECT_TRUE(d.DriveBox->isHidden());
  EXPECT_TRUE(d.PathGroupBox->isHidden());
}

// Missing tools are said when they are needed and before any folder is asked for: the disc
// button without the writing tools gives MSG_DVD_NOT_INIT, the Convert button without dvdauthor
// (or spumux for a menu) MSG_DVD_OCX_NONE with the missing program's name.
TEST_F(QpzDvd, MissingToolsAreSaidBeforeAnyFolderIsAsked) {
  auto f = OpenDvd();
  TDvdPages& d = f->DvdPages();
  fake->FakeDrives = {{"/dev/sr1", "HL-DT-ST", "GH24NSD1", true}};
  fake->FakeMedia = {BlankDvd()};
  fake->FakeAvailable = false;
  ToDestination(*f, 0);
  ASSERT_TRUE(d.DVDDiscButton->isEnabled());
  d.DVDDiscButton->click();
  EXPECT_EQ(notifier.Count(MSG_DVD_NOT_INIT), 1);
  EXPECT_EQ(notifier.Count(MSG_NONE_DEVICES), 0);
  EXPECT_EQ(f->Page(), qpDvdTarget);

  const std::string tools = dir.File("tools");
  fs::create_directories(tools);
  d.ToolSearchPath = tools;
  int asks = 0;
  d.AskFolder = [&] {
    ++asks;
    return std::string();
  };
  auto ocxMessages = [&](const char* tool) {
    int n = 0;
    for (const std::string& m : notifier.Messages)
      if (m.rfind(MSG_DVD_OCX_NONE + "\r\n", 0) == 0 && m.find(tool) != std::string::npos) ++n;
    return n;
  };
  // No dvdauthor: said at the start, the button stays off, no folder is asked for.
  d.VXButton11->click();
  ASSERT_EQ(f->Page(), qpSettings);
  f->ConvertButton->click();
  EXPECT_EQ(ocxMessages("\"dvdauthor\""), 1);
  EXPECT_EQ(asks, 0);
  EXPECT_FALSE(f->ConvertButton->isEnabled());
  EXPECT_EQ(f->Page(), qpSettings);
  EXPECT_FALSE(f->Converting());
  // dvdauthor alone makes a DVD without a menu: the folder is asked for.
  fs::create_symlink(FindProgram("dvdauthor"), tools + "/dvdauthor");
  f->BackButton->click();
  d.VXButton11->click();
  ASSERT_TRUE(f->ConvertButton->isEnabled());
  f->ConvertButton->click();
  EXPECT_EQ(asks, 1);
  // A menu needs spumux too.
  f->BackButton->click();
  f->BackButton->click();
  ToDestination(*f, 1);
  d.VXButton11->click();
  f->ConvertButton->click();
  EXPECT_EQ(ocxMessages("\"spumux\""), 1);
  EXPECT_EQ(asks, 1);
  EXPECT_FALSE(f->Converting());
}

// DVD folders without a menu: the folder plays (lsdvd), the end page opens it, the log of the
// tools is there; a second run makes "DVD_1" beside the first.
TEST_F(QpzDvd, FoldersThroughTheWindow) {
  auto f = OpenDvd();
  TDvdPages& d = f->DvdPages();
  ToDestination(*f, 0);
  d.VXButton11->click();
  ASSERT_EQ(f->Page(), qpSettings);
  // The folder dialog cancelled: nothing starts.
  folderAnswer.clear();
  f->ConvertButton->click();
  EXPECT_EQ(f->Page(), qpSettings);
  EXPECT_FALSE(f->Converting());

  folderAnswer = out;
  f->ConvertButton->click();
  ASSERT_EQ(f->Page(), qpEncoding);
  EXPECT_TRUE(f->Converting());
  EXPECT_FALSE(f->Gauges[3]->isHidden());
  EXPECT_EQ(f->Gauges[3]->maximum(), 20);
  EXPECT_EQ(f->CloseButton->text().toStdString(), CAPTION_STOP);
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prDone) << d.LastResult().Error;
  EXPECT_EQ(f->Page(), qpEnd);
  EXPECT_EQ(f->EndLabel->text().toStdString(), MSG_DVD_COMPLETE);
  EXPECT_EQ(notifier.Count(MSG_DVD_COMPLETE), 1);
  EXPECT_EQ(f->Gauges[2]->value(), 100);
  EXPECT_EQ(f->Gauges[3]->value(), 20);
  EXPECT_TRUE(f->OpenVideoButton->isHidden());
  EXPECT_TRUE(f->OpenFolderButton->isEnabled());
  EXPECT_EQ(f->OpenFolderButton->text().toStdString(), CAPTION_DVD_OPEN_PATHS);
  const std::string folder = out + "/DVD";
  EXPECT_EQ(d.LastResult().DvdFolder, folder);
  const auto titles = test::LsdvdTitles(folder);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_NEAR(titles[0].Seconds, 1.8, 0.3);
  EXPECT_EQ(titles[0].Format, "NTSC");  // the international variant preselects NTSC
  EXPECT_EQ(test::MenuButtonCount(folder), 0);
  f->OpenFolderButton->click();
  EXPECT_EQ(shown, std::vector<std::string>{folder});
  // The tools' log shows with a double click on the picture.
  EXPECT_FALSE(d.LogMemo->toPlainText().isEmpty());
  EXPECT_TRUE(d.LogMemo->isHidden());
  QTest::mouseDClick(f->ImgView321, Qt::LeftButton);
  EXPECT_FALSE(d.LogMemo->isHidden());
  EXPECT_TRUE(d.LogMemo->toPlainText().contains(QStringLiteral("VIDEO_TS")));
  EXPECT_FALSE(TempLeft());
}

// An ISO image with a menu: the page-8 choice reaches the job; the image has the label and
// UDF (isoinfo), plays (lsdvd) and its menu has the one button (libdvdread).
TEST_F(QpzDvd, IsoImageWithMenu) {
  auto f = OpenDvd();
  TDvdPages& d = f->DvdPages();
  ToDestination(*f, 1);
  EXPECT_TRUE(f->MenuChosen);
  f->MenuPages()->Menu.Duration = 2;
  d.VXButton10->click();
  ASSERT_EQ(f->Page(), qpSettings);
  f->PresetBox->setCurrentIndex(0);  // PAL
  d.DvdTempPathEdit->setText(QString::fromStdString(tmp));
  answer = out + "/Trip & <Lisbon>";
  const std::string iso = out + "/Trip & <Lisbon>.iso";
  // An image of the extended name is replaced only when the user says so.
  std::ofstream(iso) << "the old image";
  notifier.Answer = IDNO;
  f->ConvertButton->click();
  EXPECT_EQ(f->Page(), qpSettings);
  EXPECT_EQ(notifier.Count(MSG_FILE_REPLACE + "\r\n" + iso), 1);
  EXPECT_EQ(test::ReadFileBytes(iso), "the old image");
  // Return pressed once too many keeps the image: No is the question's default.
  EXPECT_EQ(test::ReturnAnswer(notifier.FlagsOf(MSG_FILE_REPLACE + "\r\n" + iso)), IDNO);
  notifier.Answer = IDYES;
  asked.clear();
  f->ConvertButton->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Extension, "iso");
  EXPECT_EQ(asked[0].Filter, CAPTION_FILTER_ISO + "|*.iso");
  ASSERT_EQ(f->Page(), qpEncoding);
  EXPECT_EQ(f->Gauges[2]->maximum(), 120);
  EXPECT_EQ(f->Gauges[3]->maximum(), 100);
  ASSERT_TRUE(WaitEnd(*f));
  ASSERT_EQ(result, TPipelineResult::prDone) << d.LastResult().Error;
  ASSERT_TRUE(fs::is_regular_file(iso));
  const std::string info = test::ToolOutput({"isoinfo", "-d", "-i", iso});
  EXPECT_NE(info.find("Volume id: DVD Slide Show"), std::string::npos) << info;
  // UDF: the volume recognition sequence after the ISO 9660 descriptors.
  EXPECT_NE(test::ReadFileBytes(iso).substr(0, 40 * 2048).find("NSR02"), std::string::npos);
  const auto titles = test::LsdvdTitles(iso);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0].Format, "PAL");
  EXPECT_EQ(test::MenuButtonCount(iso), 1);
  EXPECT_EQ(f->OpenFolderButton->text().toStdString(), CAPTION_DVD_OPEN_ISO);
  f->OpenFolderButton->click();
  EXPECT_EQ(shown, std::vector<std::string>{iso});
  // Only the image is left: no DVD folder beside it, nothing in the temporary folder.
  EXPECT_EQ(test::TreeOf(out), std::vector<std::string>{"Trip & <Lisbon>.iso"});
  EXPECT_FALSE(TempLeft());
}

// A disc on the fake drive: the chosen speed reaches growisofs, a wrong disc is asked about on
// the window's thread, the end page loads the disc and opens its files once mounted.
TEST_F(QpzDvd, DiscRetryAndOpen) {
  auto* burner = new TSwappedDiscBurner;
  burner->FakeDrives = {{"/dev/sr0", "ACME", "Writer", true}};
  burner->FakeMedia = {BlankDvd()};
  auto f = OpenDvd(burner);
  TDvdPages& d = f->DvdPages();
  ToDestination(*f, 0);
  d.DVDDiscButton->click();
  ASSERT_TRUE(f->ConvertButton->isEnabled());
  d.SpeedDvdBox->setCurrentIndex(1);
  const int speed = ParseWriteSpeed(d.SpeedDvdBox->currentText().toStdString());
  d.DvdTempPathEdit->setText(QString::fromStdString(tmp));
  bool askedOnWindowThread = false;
  const auto windowThread = std::this_thread::get_id();
  notifier.OnMessage = [&](const std::string& text) {
    if (text == MSG_DVD_NOT_REC) {
      askedOnWindowThread = std::this_thread::get_id() == windowThread;
      notifier.Answer = IDRETRY;
    }
  };
  f->ConvertButton->click();
  ASSERT_EQ(f->Page(), qpEncoding);
  ASSERT_TRUE(WaitEnd(*f));
  ASSERT_EQ(result, TPipelineResult::prDone) << d.LastResult().Error;
  EXPECT_EQ(notifier.Count(MSG_DVD_NOT_REC), 1);
  EXPECT_TRUE(askedOnWindowThread);
  ASSERT_EQ(fake->BurnArgs.size(), 1u);
  const auto& args = fake->BurnArgs[0];
  EXPECT_NE(std::find(args.begin(), args.end(), "-speed=" + std::to_string(speed / kDvdSpeedUnit)),
            args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "/dev/sr0"), args.end());
  EXPECT_EQ(fake->Ejected, std::vector<std::string>{"/dev/sr0"});
  EXPECT_EQ(f->OpenFolderButton->text().toStdString(), CAPTION_DVD_OPEN_DISC);
  // The disc comes back and is mounted on the second look.
  const std::string mount = dir.File("media/DVD Slide Show");
  fs::create_directories(mount + "/VIDEO_TS");
  const std::string mounts = dir.File("mounts");
  std::ofstream(mounts) << "/dev/sda1 / ext4 rw 0 0\n";
  d.MountsFile = mounts;
  d.OpenIntervalMs = 50;
  f->OpenFolderButton->click();
  EXPECT_EQ(fake->Loaded, std::vector<std::string>{"/dev/sr0"});
  QTimer::singleShot(60, [&] {
    std::ofstream(mounts, std::ios::app)
        << "/dev/sr0 " << dir.File("media/DVD\\040Slide\\040Show") << " udf ro 0 0\n";
  });
  ASSERT_TRUE(WaitFor([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, std::vector<std::string>{mount + "/VIDEO_TS"});
  // Never mounted: after the tries, the message.
  d.MountsFile = dir.File("no-mounts");
  f->OpenFolderButton->click();
  ASSERT_TRUE(WaitFor([&] { return notifier.Count(MSG_DVD_NOT_FOUND) == 1; }));
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_FALSE(TempLeft());
}

// A failing burn and a stop: the end page says so and offers nothing to open; nothing is left.
TEST_F(QpzDvd, FailureAndStop) {
  auto f = OpenDvd();
  fake->FakeDrives = {{"/dev/sr0", "ACME", "Writer", true}};
  fake->FakeMedia = {BlankDvd()};
  fake->FailBurn = true;
  TDvdPages& d = f->DvdPages();
  ToDestination(*f, 0);
  d.DVDDiscButton->click();
  d.DvdTempPathEdit->setText(QString::fromStdString(tmp));
  f->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prEncoderFailed);
  EXPECT_EQ(f->Page(), qpEnd);
  const std::string error = d.LastResult().Error;
  EXPECT_EQ(error.rfind(MSG_DVD_ERROR, 0), 0u) << error;
  EXPECT_NE(error.find("write failed"), std::string::npos) << error;
  EXPECT_EQ(f->EndLabel->text().toStdString(), error);
  EXPECT_EQ(notifier.Count(error), 1);
  EXPECT_FALSE(f->OpenFolderButton->isEnabled());
  EXPECT_EQ(notifier.Count(MSG_DVD_COMPLETE), 0);
  EXPECT_FALSE(TempLeft());

  // A stop while the title video is made (the Stop button, answered Yes).
  ended = false;
  f->ShowPage(qpDvdTarget);
  d.VXButton11->click();
  folderAnswer = out;
  f->ConvertButton->click();
  ASSERT_TRUE(f->Converting());
  notifier.Answer = IDYES;
  f->CloseButton->click();
  EXPECT_EQ(f->CloseButton->text().toStdString(), CAPTION_STOPED);
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prStopped);
  EXPECT_EQ(f->EndLabel->text().toStdString(), MSG_DVD_STOPPED);
  EXPECT_FALSE(f->OpenFolderButton->isEnabled());
  EXPECT_TRUE(test::TreeOf(out).empty());
  EXPECT_FALSE(TempLeft());
}

// Closing the window during a run asks twice, stops the run and closes once it has unwound.
TEST_F(QpzDvd, ClosingDuringARun) {
  auto f = OpenDvd();
  ToDestination(*f, 0);
  f->DvdPages().VXButton11->click();
  folderAnswer = out;
  f->ConvertButton->click();
  ASSERT_TRUE(f->Converting());
  notifier.Answer = IDYES;
  f->close();
  EXPECT_EQ(notifier.Count(MSG_STOP_VIDEO), 2);
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prStopped);
  ASSERT_TRUE(WaitFor([&] { return !f->isVisible(); }));
  EXPECT_TRUE(test::TreeOf(out).empty());
  EXPECT_FALSE(TempLeft());
}

}  // namespace
}  // namespace lumetra
