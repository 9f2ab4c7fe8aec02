// Every window on a small screen: each form of the editor and the converter, in each of the seven
// languages and each of its modes, opens within the available area of a 1024x768 screen, frame
// included, where its least size allows; a form whose least size cannot fit is named with the reason.
// The program runs on the offscreen platform configured with that one screen (offscreen-1024x768.json).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FormModes.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"
#include "core/ui/WindowPlace.h"
#include "core/ui/testkit/WaitFor.h"

namespace lumetra {
namespace {

const QRect kSmallScreen(0, 0, 1024, 768);

// TOO LARGE: forms whose least size with a window manager's frame (kFrameGuess) is larger than a
// 1024x768 screen, each with the reason it is left so. Such a form opens with its frame's top left
// corner (title bar and its buttons) on the screen.
struct TTooLarge {
  const char* Form;
  const char* Reason;
};
const std::vector<TTooLarge> kTooLarge = {};

const TTooLarge* TooLarge(const std::string& form) {
  for (const TTooLarge& t : kTooLarge)
    if (form == t.Form) return &t;
  return nullptr;
}

std::string Text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
         std::to_string(r.y());
}

std::string Text(const QSize& s) {
  return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

using FormsOnScreen = test::TEveryForm;

TEST_F(FormsOnScreen, EveryFormOpensInsideA1024x768Screen) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->availableGeometry(), kSmallScreen)
      << "the program runs on the offscreen platform's screen of tools/tests/offscreen-1024x768.json";
  std::set<std::string> tooLargeSeen;
  int opened = 0;
  for (int language : test::kEveryLanguage) {
    LoadLanguage(language);
    ASSERT_EQ(LoadedLanguage(), language);
    for (const test::TFormMode& m : test::FormModes()) {
      const std::string where =
          LanguageFileName(language) + " " + m.Form + (m.Mode.empty() ? "" : " (" + m.Mode + ")");
      const std::unique_ptr<QWidget> form = m.Create();
      if (m.Prepare) m.Prepare(*form);
      if (m.Maximized)
        form->showMaximized();
      else
        form->show();
      ASSERT_TRUE(test::WaitFor([&] { return form->isVisible(); })) << where;
      QCoreApplication::processEvents();
      ++opened;
      const QRect frame = form->frameGeometry();
      const QSize least = form->minimumSize().expandedTo(form->minimumSizeHint());
      // The least size must leave room for a window manager's frame, not only the offscreen one.
      const QSize frameExtra = (frame.size() - form->size())
                                   .expandedTo(QSize(kFrameGuess.left() + kFrameGuess.right(),
                                                     kFrameGuess.top() + kFrameGuess.bottom()));
      const bool leastFits = least.width() + frameExtra.width() <= kSmallScreen.width() &&
                             least.height() + frameExtra.height() <= kSmallScreen.height();
      if (leastFits) {
        EXPECT_TRUE(kSmallScreen.contains(frame))
            << where << ": its frame, " << Text(frame) << ", lies partly outside the screen (least size "
            << Text(least) << ")";
      } else if (const TTooLarge* t = TooLarge(m.Form)) {
        tooLargeSeen.insert(t->Form);
        EXPECT_TRUE(kSmallScreen.contains(frame.topLeft()))
            << where << ": too large for the screen, its title bar stays on it";
      } else {
        ADD_FAILURE() << where << ": its least size, " << Text(least) << ", with a window manager's frame of "
                      << Text(frameExtra) << " is larger than the screen";
      }
      form->hide();
    }
  }
  // A form named too large that now fits drops out of the list.
  for (const TTooLarge& t : kTooLarge)
    EXPECT_TRUE(tooLargeSeen.count(t.Form)) << t.Form << " fits the screen now: take it from kTooLarge";
  EXPECT_GE(opened, 7 * 20);
}

}  // namespace
}  // namespace lumetra
