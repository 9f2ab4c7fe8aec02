// The settings dialog on the offscreen platform: cancel leaves the project as it was, OK gives
// the modal result the changes call for, the playlist through the decoder, the synchronisation
// request, the automatic text page, and the main window's commands that open the dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "EditorTestKit.h"
#include "core/drawing/GlyphOutlines.h"
#include "core/lang/NamedTexts.h"
#include "core/services/vx_registry.h"
#include "core/services/vx_utils.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/controls/VXControls.h"
#include "editor/mainwindow/Main.h"
#include "editor/settings/SettingsForm.h"
#include "editor/slideeditor/GradientControl.h"
#include "platform/testkit/NotRegularFiles.h"
#include "platform/tests/AudioTestFiles.h"

namespace lumetra {
namespace {

using test::TRecordingNotifier;

struct TProject {
  test::TTempDir dir;
  TSlideShow show;
  TProject() {
    test::WriteFile(dir / "song.wav", test::WavBytes(44100 * 2));
    for (int i = 0; i < 3; ++i) {
      auto s = std::make_unique<TSlide>();
      s->Name = "slide " + std::to_string(i);
      s->TimeInterval = 3000;
      show.AddSlide(std::move(s));
    }
    show.AddMusicFile(dir / "song.wav", 2000);
    show.SetPassword("secret");
    show.Modified = false;
  }
  std::string Text() { return show.SaveToXmlText(xmProject); }
};

TEST(SettingsForm, CancelAfterEveryKindOfChangeLeavesTheProjectAsItWas) {
  TRecordingNotifier notifier(IDYES);
  TProject p;
  const std::string before = p.Text();
  const std::string hash = p.show.Password;
  TSettingsForm form(p.show, spMain);
  form.ChooseColor = [](TColor) { return std::optional<TColor>(clRed); };
  form.ChooseMusicFiles = [&p](const QString&, const QString&) {
    return QStringList{QString::fromStdString(p.dir / "song.wav")};
  };
  form.CheckBox4->setChecked(true);
  form.ColorButton2->click();
  form.FillRadio[1]->click();
  form.SlideIntervalEdit->setValue(9);
  form.ApplySlideButton->click();
  form.ApplyEffectButton->click();
  form.CursorBox->setCurrentIndex(ceAlwaysHide);
  form.ProportionModeBox->setCurrentIndex(3);
  form.WindowTitleEdit->setText(QStringLiteral("Новое"));
  form.BorderWidthEdit->setValue(40);
  form.AddMusicButton->click();
  form.SyncButton->click();
  form.MusicUpButton->click();
  form.AutoTextButton->click();
  form.FontHeightEdit->setValue(200);
  form.PasswordBox->setChecked(false);
  form.PageControl->setCurrentIndex(spMusic);
  form.DefaultsButton->click();
  EXPECT_TRUE(form.Values().Playlist.empty());
  form.CancelButton->click();
  EXPECT_EQ(form.result(), mrSettingsCancelled);
  EXPECT_EQ(p.Text(), before);
  EXPECT_EQ(p.show.Password, hash);
  EXPECT_EQ(p.show.GetMusicCount(), 1);
  EXPECT_EQ(p.show.Slides[0]->TimeInterval, 3000);
  EXPECT_FALSE(p.show.Modified);
}

TEST(SettingsForm, OkGivesTheResultItsChangesCallFor) {
  TRecordingNotifier notifier(IDYES);
  struct TCase {
    const char* Name;
    std::function<void(TSettingsForm&)> Change;
    int Result;
  };
  const TCase cases[] = {
      {"untouched", [](TSettingsForm&) {}, mrSettingsWritten},
      {"border on", [](TSettingsForm& f) { f.CheckBox4->setChecked(true); }, mrRedrawAll},
      {"margin", [](TSettingsForm& f) { f.BorderHeightEdit->setValue(5); }, mrRedrawAll},
      {"proportion", [](TSettingsForm& f) { f.ProportionModeBox->setCurrentIndex(2); }, mrRedrawAll},
      {"automatic text button", [](TSettingsForm& f) { f.AutoTextButton->click(); }, mrRedrawAll},
      {"gradient fill", [](TSettingsForm& f) { f.FillRadio[1]->click(); }, mrRedrawAll},
      {"window title", [](TSettingsForm& f) { f.WindowTitleEdit->setText(QStringLiteral("x")); },
       mrSettingsWritten},
      {"durations", [](TSettingsForm& f) { f.EffectIntervalEdit->setValue(4); }, mrSettingsWritten},
      {"music cleared", [](TSettingsForm& f) { f.ClearMusicButton->click(); }, mrSettingsWritten},
  };
  for (const TCase& c : cases) {
    TProject p;
    TSettingsForm form(p.show, spMain);
    c.Change(form);
    form.OkButton->click();
    EXPECT_EQ(form.result(), c.Result) << c.Name;
    EXPECT_TRUE(p.show.Modified) << c.Name;
  }
}

TEST(SettingsForm, TheScreensProportionIsMarkedAndRestoredByDefault) {
  // The proportion the program's screen has, as the editor hands it to its project.
  for (const int own : {0, 2, 3}) {
    SCOPED_TRACE(own);
    TSlideShow show(own);
    show.SetScreenProportion(own == 0 ? 1 : 0);
    TSettingsForm form(show, spScreen);
    for (int i = 0; i < form.ProportionModeBox->count(); ++i)
      EXPECT_EQ(
          form.ProportionModeBox->itemText(i).endsWith(QString::fromStdString(CAPTION_SCREEN_PROPORTION)),
          i == own)
          << i;
    EXPECT_EQ(form.ProportionModeBox->currentIndex(), own == 0 ? 1 : 0);
    form.DefaultsButton->click();
    EXPECT_EQ(form.ProportionModeBox->currentIndex(), own);
  }
}

TEST(SettingsForm, ControlsReachTheProjectOnOk) {
  TRecordingNotifier notifier(IDYES);
  TProject p;
  TSettingsForm form(p.show, spScreen);
  form.CursorSecondsEdit->setValue(1.5);
  form.ScreenModeBox->setCurrentIndex(1);
  EXPECT_TRUE(form.WindowWidthEdit->isEnabled());
  form.WindowWidthEdit->setValue(1024);
  form.EndShowRadio[2]->click();
  form.ManualModeBox->setChecked(true);
  form.FadeOutEdit->setValue(4.5);
  EXPECT_TRUE(form.FaderBox->isChecked());  // a fade time switches fading on
  form.OkButton->click();
  EXPECT_EQ(p.show.CursorMode, 1500);
  EXPECT_FALSE(p.show.FullScreen);
  EXPECT_EQ(p.show.WindowWidth, 1024);
  EXPECT_EQ(p.show.EventEndShow, 2);
  EXPECT_FALSE(p.show.AutoMode);
  EXPECT_TRUE(p.show.FaderEnabled);
  EXPECT_EQ(p.show.FaderOut, 4500);
  EXPECT_TRUE(p.show.CheckPassword("secret"));  // untouched

  TSettingsForm again(p.show, spScreen);
  again.CursorBox->setCurrentIndex(ceAlwaysHide);
  EXPECT_FALSE(again.CursorSecondsEdit->isEnabled());
  again.OkButton->click();
  EXPECT_EQ(p.show.CursorMode, 0);
}

TEST(SettingsForm, MusicRowsAreReadByTheDecoderAndUnreadableFilesLeftOut) {
  TRecordingNotifier notifier(IDYES);
  TProject p;
  test::WriteFile(p.dir / "broken.mp3", std::string(3000, 'x'));
  test::WriteFile(p.dir / "short.wav", test::WavBytes(44100 * 3 / 2));
  TSettingsForm form(p.show, spMusic);
  EXPECT_EQ(form.PageControl->currentIndex(), spMusic);
  ASSERT_EQ(form.PlayList->topLevelItemCount(), 1);
  form.ChooseMusicFiles = [&p](const QString& filter, const QString&) {
    EXPECT_TRUE(filter.contains(QStringLiteral("*.wav")));
    return QStringList{QString::fromStdString(p.dir / "broken.mp3"),
                       QString::fromStdString(p.dir / "short.wav")};
  };
  form.AddMusicButton->click();
  ASSERT_EQ(form.PlayList->topLevelItemCount(), 2);
  EXPECT_EQ(form.PlayList->topLevelItem(1)->text(1), QStringLiteral("0:00:01"));
  EXPECT_EQ(form.Values().Playlist[1].Duration, 1500);
  // A row dropped below the last one goes to the end and is selected.
  form.PlayList->OnMoveRow(0, 2);
  EXPECT_EQ(form.PlayList->topLevelItem(1)->text(0).toStdString(), p.dir / "song.wav");
  EXPECT_EQ(form.PlayList->currentItem(), form.PlayList->topLevelItem(1));
  EXPECT_FALSE(form.MusicDownButton->isEnabled());
  EXPECT_TRUE(notifier.Messages.empty());
  EXPECT_EQ(form.MusicTotalLabel->text().toStdString(), CAPTION_DURATION_MUSIC + " " + FormatDuration(3500));

  // Synchronising shows the music's length as the show's; emptying the list drops the request.
  ASSERT_TRUE(form.SyncButton->isEnabled());
  form.SyncButton->click();
  EXPECT_TRUE(form.Values().MusicSyncRequested);
  EXPECT_EQ(form.ShowTotalLabel->text().toStdString(), CAPTION_DURATION_SHOW + " " + FormatDuration(3500));
  form.ClearMusicButton->click();
  EXPECT_FALSE(form.Values().MusicSyncRequested);
  EXPECT_FALSE(form.SyncButton->isEnabled());
  EXPECT_EQ(form.ShowTotalLabel->text().toStdString(),
            CAPTION_DURATION_SHOW + " " + FormatDuration(p.show.GetSlideStartTime(-1)));
  const int interval = p.show.DefaultInterval;
  form.OkButton->click();
  EXPECT_EQ(p.show.GetMusicCount(), 0);
  EXPECT_EQ(p.show.DefaultInterval, interval);
}

// Music files that are not regular files (a FIFO, a device, a folder, a link to a FIFO, one with
// a line feed in its name) are left out of the playlist with one message that names each on a
// line of its own; the music files chosen with them are added; nothing waits.
TEST(SettingsForm, MusicFilesThatAreNotRegularFilesAreLeftOutWithAWord) {
  TRecordingNotifier notifier;
  TProject p;
  const test::TNotRegularFiles special(p.dir.Path(), ".mp3");
  const std::string lineFeed = p.dir / "line\nfeed.mp3";
  ASSERT_EQ(::mkfifo(lineFeed.c_str(), 0600), 0);
  test::WriteFile(p.dir / "short.wav", test::WavBytes(44100 * 3 / 2));
  QStringList chosen;
  std::string expected = MSG_MUSIC_NOT_REGULAR;
  for (const auto& f : special.Files()) {
    chosen.append(QFileName(f.Path));
    expected += "\n" + S(OneLineName(f.Path));
  }
  chosen.append(QFileName(p.dir / "short.wav"));
  chosen.append(QFileName(lineFeed));
  expected += "\n" + S(OneLineName(lineFeed));
  EXPECT_NE(expected.find("line\u23CEfeed.mp3"), std::string::npos);

  TSettingsForm form(p.show, spMusic);
  form.ChooseMusicFiles = [&chosen](const QString&, const QString&) { return chosen; };
  const test::TFifoWatchdog watchdog(special.Fifo());
  form.AddMusicButton->click();
  EXPECT_FALSE(watchdog.Fired()) << "hung";
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{expected});
  ASSERT_EQ(form.PlayList->topLevelItemCount(), 2);
  EXPECT_EQ(form.Values().Playlist[1].FileName, p.dir / "short.wav");
}

TEST(SettingsForm, NoAnswerToTheQuestionsChangesNothing) {
  TRecordingNotifier notifier(IDNO);
  TProject p;
  TSettingsForm form(p.show, spMusic);
  form.SyncButton->click();
  form.ClearMusicButton->click();
  EXPECT_FALSE(form.Values().MusicSyncRequested);
  EXPECT_EQ(form.PlayList->topLevelItemCount(), 1);
  EXPECT_EQ(notifier.Messages.size(), 2u);
}

TEST(SettingsForm, TheFontBoxNamesEachFamilyAsItIsDrawn) {
  TRecordingNotifier notifier;
  TProject p;
  p.show.AutoTextObject.FontName = "Liberation Sans";
  TSettingsForm form(p.show, spAutoText);
  ASSERT_GT(form.FontBox->count(), 1);
  EXPECT_EQ(form.FontBox->currentText(), QStringLiteral("Liberation Sans"));
  for (int i = 0; i < form.FontBox->count(); ++i) {
    const std::string shown = form.FontBox->itemText(i).toStdString();
    EXPECT_EQ(FindFontFace(shown, false, false).Family, shown);
  }
}

TEST(SettingsForm, AutomaticTextPage) {
  TRecordingNotifier notifier;
  TProject p;
  p.show.AutoTextObject.FontName = "No Such Font Ⅻ";
  TSettingsForm form(p.show, spAutoText);
  // A font this computer lacks is shown and kept, not replaced by the first one installed.
  EXPECT_EQ(form.FontBox->currentText(), QStringLiteral("No Such Font Ⅻ"));
  EXPECT_FALSE(form.AutoTextControls->isEnabled());
  EXPECT_EQ(form.AutoTextButton->text().toStdString(), CAPTION_SHOW_AUTOTEXT);
  form.AutoTextButton->click();
  EXPECT_TRUE(form.AutoTextControls->isEnabled());
  EXPECT_EQ(form.AutoTextButton->text().toStdString(), CAPTION_HIDE_AUTOTEXT);
  ASSERT_NE(form.SampleView->pixmap().isNull(), true);
  // A field goes to the end of the text, wherever the caret is.
  form.AutoTextEdit->setText(QStringLiteral("Фото ✨"));
  form.AutoTextEdit->setCursorPosition(0);
  form.TextFieldsMenu->actions().at(1)->trigger();
  EXPECT_EQ(form.AutoTextEdit->text(),
            QStringLiteral("Фото ✨[&") + QString::fromStdString(TextFieldKeys[1]) + QStringLiteral("]"));
  form.AngleBar->setValue(45);
  EXPECT_EQ(form.AngleLabel->text(), QStringLiteral("-45"));
  form.OutlineBox->setChecked(false);
  form.OutlineBar->setValue(5);
  EXPECT_TRUE(form.OutlineBox->isChecked());  // moving the bar switches the outline on
  form.TextFillRadio[1]->click();
  EXPECT_TRUE(form.TextGradientBox->isVisibleTo(&form));
  EXPECT_FALSE(form.TextColorShape->isVisibleTo(&form));
  form.OkButton->click();
  EXPECT_EQ(form.result(), mrRedrawAll);
  EXPECT_TRUE(p.show.AutoText);
  EXPECT_EQ(p.show.AutoTextObject.Angle, -45);
  EXPECT_EQ(p.show.AutoTextObject.CnW, 5.0f);
  EXPECT_EQ(p.show.AutoTextObject.Bkgnd, 1);
  EXPECT_EQ(p.show.AutoTextObject.FontName, "No Such Font Ⅻ");
  for (const auto& s : p.show.Slides) {
    const int at = s->IndexOfAutoText();
    ASSERT_GE(at, 0);
    EXPECT_EQ(static_cast<TTextObject*>(s->GetObject(at))->Text, form.AutoTextEdit->text().toStdString());
  }
}

// The sample of an automatic text wider than a caption bitmap may be shows the middle of it, as
// the sample shows any caption, and follows the text as it is typed.
TEST(SettingsForm, TheSampleOfAVeryWideAutomaticTextFollowsTheText) {
  TRecordingNotifier notifier;
  TProject p;
  p.show.AutoTextObject.FontName = "DejaVu Sans";
  TSettingsForm form(p.show, spAutoText);
  form.AutoTextButton->click();
  std::string text;
  while (text.size() < 3000) text += "Jumpy gray fog quietly yields to a sunny July. ";
  const auto sample = [&](const std::string& typed) {
    form.AutoTextEdit->setText(QString::fromStdString(typed));
    return form.SampleView->pixmap().toImage();
  };
  const QImage before = sample(text);
  ASSERT_FALSE(before.isNull()) << "no sample of the wide text";
  EXPECT_LE(before.width(), std::max(form.SampleView->width(), form.SampleView->minimumWidth()) + 5);
  const QImage after = sample(text.substr(0, text.size() / 2) + "ZZZ " + text.substr(text.size() / 2));
  ASSERT_FALSE(after.isNull()) << "no sample of the text typed";
  EXPECT_NE(after, before) << "the sample kept the old picture";
  EXPECT_EQ(sample(text), before);
}

TEST(SettingsForm, BackgroundAndProtectionControlsFollowTheirChoices) {
  TRecordingNotifier notifier;
  TProject p;
  TSettingsForm form(p.show, spMain);
  // Every component has a name of its own, so that a language file can reach each one.
  EXPECT_TRUE(DuplicateComponentNames(&form).empty());
  EXPECT_TRUE(form.Shape2->isVisibleTo(&form));
  EXPECT_EQ(form.Shape2->width(), 151);
  form.FillRadio[2]->click();
  EXPECT_TRUE(form.FilenameEdit1->isVisibleTo(&form));
  EXPECT_FALSE(form.GradientPreview->isVisibleTo(&form));
  EXPECT_FALSE(form.Shape2->isVisibleTo(&form));
  EXPECT_EQ(form.BackgroundGroup->height(), 145);
  EXPECT_EQ(form.BorderGroup->height(), 145);
  form.FillRadio[1]->click();
  EXPECT_TRUE(form.GradientStyleBox->isVisibleTo(&form));
  EXPECT_TRUE(form.GradientPreview->isVisibleTo(&form));
  form.GradientStyleBox->setCurrentIndex(gsArrowU);
  EXPECT_EQ(form.GradientPreview->Gradient().Style(), gsArrowU);
  EXPECT_EQ(form.Shape2->geometry().left(), 254);
  EXPECT_EQ(form.Shape2->width(), 57);

  // The password is never shown; the edit works only while asked for.
  EXPECT_TRUE(form.PasswordBox->isChecked());
  EXPECT_TRUE(form.PasswordEdit->text().isEmpty());
  EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
  form.PasswordBox->setChecked(false);
  EXPECT_FALSE(form.PasswordEdit->isEnabled());
  form.OkButton->click();
  EXPECT_FALSE(p.show.HasPassword());
}

TEST(SettingsForm, AnIconThatDoesNotLoadIsRefused) {
  TRecordingNotifier notifier;
  TProject p;
  test::WriteFile(p.dir / "bad.ico", "not an icon");
  p.show.IconName = p.dir / "bad.ico";
  TSettingsForm form(p.show, spScreen);
  EXPECT_EQ(form.IconEdit->Edit->text().toStdString(), CAPTION_DEFAULT_ICON);
  form.ChooseFile = [&p](const QString&, const QString&) {
    return QString::fromStdString(p.dir / "bad.ico");
  };
  form.ChooseIcon();
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0], MSG_ICON_NOT_FOUND);
  form.OkButton->click();
  EXPECT_TRUE(p.show.IconName.empty());
}

// The project's icon, or one chosen, that is a FIFO, a device, a folder or a link to a FIFO is
// refused at once like an icon that does not load; a real icon file is taken.
TEST(SettingsForm, AnIconThatIsNotARegularFileIsRefusedWithoutWaiting) {
  TRecordingNotifier notifier;
  TProject p;
  QImage picture(32, 32, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(p.dir / "show.ico"), "ICO"));
  const test::TNotRegularFiles special(p.dir.Path(), ".ico");
  for (const auto& f : special.Files()) {
    SCOPED_TRACE(f.Kind);
    notifier.Messages.clear();
    const test::TFifoWatchdog watchdog(special.Fifo());
    p.show.IconName = f.Path;
    TSettingsForm form(p.show, spScreen);
    EXPECT_EQ(form.IconEdit->Edit->text().toStdString(), CAPTION_DEFAULT_ICON);
    form.ChooseFile = [&f](const QString&, const QString&) { return QString::fromStdString(f.Path); };
    form.ChooseIcon();
    EXPECT_FALSE(watchdog.Fired()) << "hung";
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0], MSG_ICON_NOT_FOUND);
    form.ChooseFile = [&p](const QString&, const QString&) {
      return QString::fromStdString(p.dir / "show.ico");
    };
    form.ChooseIcon();
    EXPECT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(form.IconEdit->Edit->text().toStdString(), p.dir / "show.ico");
    EXPECT_FALSE(form.IconImage->pixmap().isNull());
    form.CancelButton->click();
  }
}

TEST(SettingsForm, ASlideThatCannotTakeTheNewFrameShapeGivesAMessageNotACrash) {
  TRecordingNotifier notifier;
  TProject p;
  auto caption = std::make_unique<TTextObject>();
  caption->T = INT32_MAX;  // damaged: no taller frame can hold it
  p.show.Slides[1]->AddObject(std::move(caption));
  TSettingsForm form(p.show, spScreen);
  form.ProportionModeBox->setCurrentIndex(1);
  form.OkButton->click();
  EXPECT_EQ(form.result(), mrRedrawAll);
  EXPECT_EQ(notifier.Messages.size(), 1u);
}

// The main window's commands open the dialog on their page; a result of 8 redraws the strip.
TEST(SettingsForm, MainWindowCommandsOpenTheirPage) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("settings_main");
  const std::string path = test::WriteProject(dir, "p.qpz", 2);
  TSlideShow show;
  TSettingsFile settings((dir / "Lumetra.conf").string());
  TMainForm main(show, settings);
  main.resize(1000, 700);
  ASSERT_TRUE(main.OpenProject(path));
  ASSERT_TRUE(test::WaitFor([&] { return main.Timeline()->PendingThumbnails() == 0; }));

  const std::pair<TCommand, int> commands[] = {
      {TCommand::ProjectSettings, spMain},      {TCommand::SettingsMain, spMain},
      {TCommand::SettingsScreen, spScreen},     {TCommand::SettingsMusic, spMusic},
      {TCommand::SettingsAutoText, spAutoText}, {TCommand::SettingsProtection, spProtection}};
  for (auto [command, page] : commands) {
    int shown = -1;
    QTimer::singleShot(0, &main, [&shown] {
      auto* dialog = dynamic_cast<TSettingsForm*>(QApplication::activeModalWidget());
      if (!dialog) return;
      shown = dialog->PageControl->currentIndex();
      dialog->CancelButton->click();
    });
    main.Action(command)->trigger();
    EXPECT_EQ(shown, page) << CommandInfo(command).Name;
  }
  EXPECT_FALSE(show.Modified);

  QTimer::singleShot(0, &main, [] {
    if (auto* dialog = dynamic_cast<TSettingsForm*>(QApplication::activeModalWidget())) {
      dialog->ProportionModeBox->setCurrentIndex(2);
      dialog->OkButton->click();
    }
  });
  main.Action(TCommand::ProjectSettings)->trigger();
  EXPECT_EQ(show.ScreenProportion, 2);
  EXPECT_EQ(main.Timeline()->FrameWidth(), TimelineFrameWidth(2));
  EXPECT_TRUE(test::WaitFor([&] { return main.Timeline()->PendingThumbnails() == 0; }));
  EXPECT_TRUE(notifier.Messages.empty());
}

}  // namespace
}  // namespace lumetra
