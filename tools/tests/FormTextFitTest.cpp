// Every text of every form whole: each form of the editor and the converter is shown in each of
// the seven languages at the size the program gives it and at its smallest, on every page of its page
// controls and in each of its modes, and every label, check box, radio button, push button, group box title
// and tab whose text in its font is wider than the room its control gives it is reported, as is a control
// that lies partly outside what its parents show.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FormModes.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/testkit/WaitFor.h"

namespace lumetra {
namespace {

// Controls made to shorten their text: the form cuts what they show on purpose.
// Each names a form, the size it is checked at ("" for every size, or "smallest") and a component.
struct TAllowed {
  const char* Form;
  const char* Size;
  const char* Component;
  const char* Reason;
};
const std::vector<TAllowed> kShortened = {
    {"MainForm", "", "StatusPanel1",
     "the photo browser's folder path in the status bar: the label gives way to the window's width "
     "(down to 50 px) and shows the start of the path"},
};

// KNOWN CUT: texts still cut, each with the reason it is left so.
const char* const kNarrowLeftPanel =
    "the create page's four buttons keep their width of 529 px and the pages' tab bar scrolls, "
    "while the left panel may be narrowed to 315 px (at the window's smallest size, or by the "
    "splitter); a wider least left panel would take the width the preview area keeps";
const std::vector<TAllowed> kKnownCut = {
    {"MainForm", "smallest", "SaveVideoButton", kNarrowLeftPanel},
    {"MainForm", "smallest", "SaveDvdButton", kNarrowLeftPanel},
    {"MainForm", "smallest", "SaveScrButton", kNarrowLeftPanel},
    {"MainForm", "smallest", "SaveExeButton", kNarrowLeftPanel},
    {"MainForm", "smallest", "PageControl1 tab 0", kNarrowLeftPanel},
    {"MainForm", "smallest", "PageControl1 tab 1", kNarrowLeftPanel},
    {"MainForm", "smallest", "PageControl1 tab 2", kNarrowLeftPanel},
    {"MainForm", "smallest", "PageControl1 tab 3", kNarrowLeftPanel},
    {"MainForm", "smallest", "PageControl1 tab 4", kNarrowLeftPanel},
};

bool Listed(const std::vector<TAllowed>& list, const std::string& form, const std::string& size,
            const std::string& component) {
  for (const TAllowed& a : list)
    if (form == a.Form && (!*a.Size || size == a.Size) && component == a.Component) return true;
  return false;
}

// The editor's main window opens maximized on a large screen.
const QSize kScreen(1600, 1000);

// A text as a control shows it: "&&" is "&", a single "&" marks the shortcut and is not drawn.
QString Drawn(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The width of the widest line.
int TextWidth(const QFontMetrics& fm, const QString& text) {
  int w = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
  return w;
}

struct TFit {
  bool Checked = false;  // a text control with a text
  QString Text;
  int Need = 0;
  int Room = 0;
};

TFit LabelFit(const QLabel& l) {
  TFit f;
  if (l.text().isEmpty() || l.wordWrap() || !l.pixmap().isNull()) return f;
  f.Checked = true;
  const bool rich =
      l.textFormat() == Qt::RichText || (l.textFormat() == Qt::AutoText && Qt::mightBeRichText(l.text()));
  if (rich) {
    QTextDocument doc;
    doc.setDefaultFont(l.font());
    doc.setDocumentMargin(0);
    doc.setHtml(l.text());
    f.Text = doc.toPlainText();
    f.Need = int(std::ceil(doc.idealWidth()));
  } else {
    f.Text = l.buddy() ? Drawn(l.text()) : l.text();
    f.Need = TextWidth(l.fontMetrics(), f.Text);
  }
  f.Room = l.contentsRect().width() - 2 * l.margin();
  if (l.indent() > 0 && (l.alignment() & (Qt::AlignLeft | Qt::AlignRight)))
    f.Room -= l.indent();
  else if (l.indent() < 0 && l.frameWidth() > 0)
    f.Room -= l.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
  return f;
}

TFit ButtonFit(const QAbstractButton& b, QStyle::SubElement contents) {
  TFit f;
  if (b.text().isEmpty()) return f;
  f.Checked = true;
  f.Text = Drawn(b.text());
  f.Need = TextWidth(b.fontMetrics(), f.Text);
  if (!b.icon().isNull()) f.Need += b.iconSize().width() + 4;
  QStyleOptionButton opt;
  opt.initFrom(&b);
  opt.text = b.text();
  opt.icon = b.icon();
  opt.iconSize = b.iconSize();
  if (const auto* p = qobject_cast<const QPushButton*>(&b)) {
    if (p->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (p->menu()) {
      opt.features |= QStyleOptionButton::HasMenu;
      f.Need += b.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, &b);
    }
  }
  f.Room = b.style()->subElementRect(contents, &opt, &b).width();
  return f;
}

TFit GroupBoxFit(const QGroupBox& g) {
  TFit f;
  if (g.title().isEmpty()) return f;
  f.Checked = true;
  f.Text = Drawn(g.title());
  QStyleOptionGroupBox opt;
  opt.initFrom(&g);
  opt.text = g.title();
  opt.lineWidth = 1;
  opt.textAlignment = Qt::Alignment(g.alignment());
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (g.isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (g.isFlat()) opt.features |= QStyleOptionFrame::Flat;
  const QRect label = g.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &g);
  // The label's rectangle is as wide as the title; what lies outside the box is not drawn.
  f.Need = label.right() + 1;
  f.Room = g.width();
  if (label.left() < 0) f.Need = f.Room + 1;
  return f;
}

// How many texts were measured.
int CheckedTexts = 0;

// A cut text: where it is and what is cut.
struct TCut {
  std::string Component;
  std::string Text;
  std::string Why;
};

std::string Name(const QObject& o) {
  return o.objectName().isEmpty() ? std::string("(") + o.metaObject()->className() + ")"
                                  : o.objectName().toStdString();
}

// The part of w its parents let show, up to its window or the scroll area it scrolls in; false and
// the parent's name when some of w lies outside. What a scroll area holds may lie outside its view
// in a direction the area scrolls, not in one it does not.
bool InsideParents(const QWidget& w, std::string& outside) {
  for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget()) {
    const QRect in(w.mapTo(p, QPoint(0, 0)), w.size());
    const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
    if (area && area->viewport() == p) {
      const bool acrossCut = area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                             (in.left() < 0 || in.right() > p->rect().right());
      const bool downCut = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                           (in.top() < 0 || in.bottom() > p->rect().bottom());
      if (!acrossCut && !downCut) return true;
      outside = Name(*area);
      return false;
    }
    if (!p->rect().contains(in)) {
      outside = Name(*p);
      return false;
    }
    if (p->isWindow()) return true;
  }
  return true;
}

void CheckWidget(const QWidget& w, std::vector<TCut>& cuts) {
  const auto report = [&](const std::string& component, const QString& text, const std::string& why) {
    cuts.push_back({component, text.toStdString(), why});
  };
  if (const auto* bar = qobject_cast<const QTabBar*>(&w)) {
    const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast ||
                          bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
    const std::string owner = bar->parentWidget() ? Name(*bar->parentWidget()) : Name(*bar);
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QRect r = bar->tabRect(i);
      const QString text = Drawn(bar->tabText(i));
      const int need = bar->fontMetrics().horizontalAdvance(text) +
                       bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar) +
                       (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4);
      const int room = vertical ? r.height() : r.width();
      ++CheckedTexts;
      const std::string tab = owner + " tab " + std::to_string(i);
      if (need > room)
        report(tab, text, "needs " + std::to_string(need) + " px, has " + std::to_string(room));
      else if (!bar->rect().contains(r))
        report(tab, text, "lies partly outside its tab bar");
    }
    return;
  }
  TFit fit;
  if (const auto* l = qobject_cast<const QLabel*>(&w))
    fit = LabelFit(*l);
  else if (const auto* c = qobject_cast<const QCheckBox*>(&w))
    fit = ButtonFit(*c, QStyle::SE_CheckBoxContents);
  else if (const auto* r = qobject_cast<const QRadioButton*>(&w))
    fit = ButtonFit(*r, QStyle::SE_RadioButtonContents);
  else if (const auto* p = qobject_cast<const QPushButton*>(&w))
    fit = ButtonFit(*p, QStyle::SE_PushButtonContents);
  else if (const auto* g = qobject_cast<const QGroupBox*>(&w))
    fit = GroupBoxFit(*g);
  if (!fit.Checked) return;
  ++CheckedTexts;
  std::string outside;
  if (fit.Need > fit.Room)
    report(Name(w), fit.Text, "needs " + std::to_string(fit.Need) + " px, has " + std::to_string(fit.Room));
  else if (!InsideParents(w, outside))
    report(Name(w), fit.Text, "lies partly outside " + outside);
}

// Lets every pending layout take effect.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

// The visible text controls under root (root included).
void CheckVisible(const QWidget& root, std::vector<TCut>& cuts) {
  if (root.isVisible()) CheckWidget(root, cuts);
  for (const QWidget* w : root.findChildren<QWidget*>())
    if (w->isVisible() && w->window() == root.window()) CheckWidget(*w, cuts);
}

// Every cut text of the form as shown: first as it opens, then each page of each page control,
// with the pages that hold that control brought to the front.
std::vector<TCut> CutTexts(QWidget& form) {
  std::vector<TCut> cuts;
  CheckVisible(form, cuts);
  for (QStackedWidget* stack : form.findChildren<QStackedWidget*>()) {
    if (stack->window() != &form) continue;
    // The tab widget's or page's own way to the front is taken: a page's code runs as the user's
    // click would run it.
    for (QWidget* child = stack; child != &form; child = child->parentWidget()) {
      auto* outer = qobject_cast<QStackedWidget*>(child->parentWidget());
      if (outer && outer->indexOf(child) >= 0) outer->setCurrentWidget(child);
    }
    for (int i = 0; i < stack->count(); ++i) {
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
        tabs->setCurrentIndex(i);
      else
        stack->setCurrentIndex(i);
      Settle();
      if (stack->isVisible()) CheckVisible(*stack->widget(i), cuts);
    }
  }
  // One report per control and text.
  std::vector<TCut> unique;
  std::set<std::string> seen;
  for (const TCut& c : cuts)
    if (seen.insert(c.Component + "\n" + c.Text).second) unique.push_back(c);
  return unique;
}

using FormTextFit = test::TEveryForm;

TEST_F(FormTextFit, EveryTextOfEveryFormIsWholeInEveryLanguage) {
  const std::vector<test::TFormMode> modes = test::FormModes();
  int checkedForms = 0;
  for (int language : test::kEveryLanguage) {
    LoadLanguage(language);
    ASSERT_EQ(LoadedLanguage(), language);
    for (const test::TFormMode& m : modes) {
      const std::string where =
          LanguageFileName(language) + " " + m.Form + (m.Mode.empty() ? "" : " (" + m.Mode + ")");
      const std::unique_ptr<QWidget> form = m.Create();
      if (m.Prepare) m.Prepare(*form);
      form->show();
      ASSERT_TRUE(test::WaitFor([&] { return form->isVisible(); })) << where;
      if (m.Maximized) form->resize(kScreen);
      Settle();
      ++checkedForms;
      // At the size the program gives the form, then at the smallest the user can make it.
      const QSize given = form->size();
      for (const std::string size : {"", "smallest"}) {
        if (!size.empty()) {
          form->resize(form->minimumSize().expandedTo(form->minimumSizeHint()));
          Settle();
        }
        for (const TCut& c : CutTexts(*form)) {
          if (Listed(kShortened, m.Form, size, c.Component) || Listed(kKnownCut, m.Form, size, c.Component))
            continue;
          ADD_FAILURE() << where << (size.empty() ? "" : " at its " + size + " size") << ": " << c.Component
                        << " \"" << c.Text << "\" is cut: " << c.Why;
        }
      }
      // The main window keeps its panels' widths for the next one.
      form->resize(given);
      Settle();
      form->hide();
    }
  }
  EXPECT_GE(checkedForms, 7 * 20);
  EXPECT_GE(CheckedTexts, checkedForms * 10);
  std::cerr << CheckedTexts << " texts of " << checkedForms << " forms\n";
}

// The measure itself: a check box narrower than its text is found, and one as wide as its text
// is not; a label's text likewise, and a control that reaches out of its parent.
TEST_F(FormTextFit, TheMeasureFindsACutTextAndPassesAWholeOne) {
  QWidget parent;
  parent.resize(400, 100);
  auto* box = new QCheckBox(QStringLiteral("Design nach dem Hinzufügen zum Projekt anwenden"), &parent);
  auto* label = new QLabel(QStringLiteral("Eine Beschriftung, die nicht passt"), &parent);
  parent.show();
  ASSERT_TRUE(test::WaitFor([&] { return parent.isVisible(); }));
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "cut");
    box->setGeometry(0, 0, whole ? box->sizeHint().width() : box->sizeHint().width() - 30, 20);
    label->setGeometry(0, 30, whole ? label->sizeHint().width() : 60, 20);
    std::vector<TCut> cuts;
    CheckVisible(parent, cuts);
    EXPECT_EQ(cuts.size(), whole ? 0u : 2u);
  }
  label->setGeometry(350, 30, label->sizeHint().width(), 20);
  std::vector<TCut> cuts;
  CheckVisible(parent, cuts);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_NE(cuts[0].Why.find("outside"), std::string::npos) << cuts[0].Why;
}

// A text in a scroll area, below its view, is scrolled to, not cut; beside its view, in an area that
// does not scroll sideways, it is cut.
TEST_F(FormTextFit, TheMeasurePassesATextScrolledOutOfViewOnlyWhereTheAreaScrolls) {
  QScrollArea area;
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget;
  page->setFixedSize(200, 600);
  auto* below = new QCheckBox(QStringLiteral("Below the view"), page);
  auto* beside = new QCheckBox(QStringLiteral("Beside the view"), page);
  area.setWidget(page);
  area.resize(150, 200);
  area.show();
  ASSERT_TRUE(test::WaitFor([&] { return area.isVisible(); }));
  below->setGeometry(0, 500, below->sizeHint().width(), 20);
  beside->setGeometry(0, 0, below->sizeHint().width(), 20);
  beside->move(200 - beside->width(), 0);
  std::vector<TCut> cuts;
  CheckVisible(area, cuts);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].Component, "(QCheckBox)");
  EXPECT_EQ(cuts[0].Text, "Beside the view");
}

}  // namespace
}  // namespace lumetra
