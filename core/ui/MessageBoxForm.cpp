#include "core/ui/MessageBoxForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <mutex>

#include "core/lang/NamedTexts.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/WindowTitle.h"

namespace lumetra {

namespace {

struct TButtonInfo {
  int Id;
  const char* Name;
  const char* Text;
  QMessageBox::ButtonRole Role;
};

constexpr TButtonInfo kButtons[] = {
    {IDOK, "OkBtn", "OK", QMessageBox::AcceptRole},
    {IDCANCEL, "CancelBtn", "Отмена", QMessageBox::RejectRole},
    {IDABORT, "AbortBtn", "Прервать", QMessageBox::RejectRole},
    {IDRETRY, "RetryBtn", "Повтор", QMessageBox::AcceptRole},
    {IDIGNORE, "IgnoreBtn", "Пропустить", QMessageBox::AcceptRole},
    {IDYES, "YesBtn", "Да", QMessageBox::YesRole},
    {IDNO, "NoBtn", "Нет", QMessageBox::NoRole},
};

// The buttons of a flag set, in the order the system lays them out.
std::vector<int> ButtonsOf(int flags) {
  if (flags < 0) return {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO};
  switch (flags & 0x0F) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

QMessageBox::Icon IconOf(int flags) {
  if (flags < 0) return QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

std::mutex g_titleLock;
std::string g_title;  // empty: not set yet

}  // namespace

void SetApplicationTitle(const std::string& title) {
  const std::lock_guard lock(g_titleLock);
  g_title = title;
}

std::string ApplicationTitle() {
  const std::lock_guard lock(g_titleLock);
  return g_title.empty() ? CAPTION_MAIN : g_title;
}

TMessageBoxGeometry MessageBoxGeometry(const TMessageBoxSizes& s) {
  const QSize frame(s.Frame.left() + s.Frame.right(), s.Frame.top() + s.Frame.bottom());
  // The most the text area may take: the free area less the frame and the rest of the box; on a
  // screen too small for that, a little all the same.
  const QSize room =
      (s.Available.size() - frame - s.Other).expandedTo(QSize(2 * s.ScrollBar, s.MinimumTextHeight));
  TMessageBoxGeometry g;
  g.ScrollsDown = s.Text.height() > room.height();
  g.ScrollsAcross = s.Text.width() + (g.ScrollsDown ? s.ScrollBar : 0) > room.width();
  // The horizontal scroll bar takes height, which the lines may then lack.
  if (g.ScrollsAcross) g.ScrollsDown = s.Text.height() + s.ScrollBar > room.height();
  g.TextArea = QSize(std::min(s.Text.width() + (g.ScrollsDown ? s.ScrollBar : 0), room.width()),
                     std::min(s.Text.height() + (g.ScrollsAcross ? s.ScrollBar : 0), room.height()));
  // Centred, moved as little as needed to bring the frame onto the screen; a box larger than the
  // screen keeps its top left corner (title bar and text) on it.
  // As wide as its title needs, but no wider than the screen leaves room for with the frame; the
  // text area then takes the width, beside the icon.
  const int titled = std::min(s.TitleWidth, s.Available.width() - frame.width());
  QRect box(QPoint(), (s.Other + g.TextArea).expandedTo(s.Least));
  if (titled > box.width()) {
    g.TextArea.setWidth(titled - s.Other.width());
    box.setWidth(titled);
  }
  box.moveCenter(s.Centre);
  QRect framed = box.marginsAdded(s.Frame);
  if (framed.right() > s.Available.right()) framed.moveRight(s.Available.right());
  if (framed.bottom() > s.Available.bottom()) framed.moveBottom(s.Available.bottom());
  if (framed.left() < s.Available.left()) framed.moveLeft(s.Available.left());
  if (framed.top() < s.Available.top()) framed.moveTop(s.Available.top());
  g.Box = framed.marginsRemoved(s.Frame);
  return g;
}

TMessageBoxForm::TMessageBoxForm(QWidget* owner, const std::string& text, int flags)
    : QMessageBox(owner), flags_(flags) {
  setObjectName(QStringLiteral("MessageBoxForm"));
  const std::vector<int> ids = ButtonsOf(flags);
  for (const TButtonInfo& b : kButtons) {
    if (std::find(ids.begin(), ids.end(), b.Id) == ids.end()) continue;
    auto* button = new QPushButton(QString::fromUtf8(b.Text), this);
    button->setObjectName(QString::fromLatin1(b.Name));
    button->setProperty("resultId", b.Id);
  }
  TranslateForm(this);
  // Added in the system's order once translated; the box owns them from here.
  for (int id : ids) {
    const TButtonInfo& b =
        *std::find_if(std::begin(kButtons), std::end(kButtons), [&](auto& x) { return x.Id == id; });
    addButton(Button(id), b.Role);
  }
  if (flags >= 0) {
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setText(shown);
    setIcon(IconOf(flags));
    const std::size_t def = static_cast<std::size_t>((flags >> 8) & 0x0F);
    setDefaultButton(Button(ids[def < ids.size() ? def : 0]));
    // Escape answers Cancel where there is one, OK for a lone OK; Yes/No and
    // Abort/Retry/Ignore need a real answer.
    if (QPushButton* cancel = Button(IDCANCEL)) {
      setEscapeButton(cancel);
    } else if (ids.size() == 1) {
      setEscapeButton(Button(IDOK));
    }
  }
}

void TMessageBoxForm::setVisible(bool visible) {
  // Showing a message box lays its text out some forty times over (the layout, then the box's own
  // sizing, with and without wrapping), which FitToScreen then undoes; a list of thousands of
  // missing files took minutes. Meanwhile the label holds the first line only, and the whole text
  // is laid out once, to be fitted.
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (visible && !fitted_ && label && !isVisible()) {
    whole_ = label->text();
    label->setText(whole_.left(whole_.indexOf(QLatin1Char('\n'))));
  }
  QMessageBox::setVisible(visible);
  if (!whole_.isNull()) {  // not shown after all
    label->setText(whole_);
    whole_.clear();
  }
}

void TMessageBoxForm::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);  // the buttons, the escape button
  if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); label && !whole_.isNull()) {
    label->setText(whole_);
    whole_ = QString();
  }
  FitToScreen();
}

bool TMessageBoxForm::event(QEvent* event) {
  // Once fitted the box keeps the size it was given here: the plain message box would size itself
  // to its layout again, wrap its text and cap its width.
  if (fitted_ && event->type() == QEvent::LayoutRequest) return QDialog::event(event);
  return QMessageBox::event(event);
}

namespace {

// The frame the window manager puts around a window: that of the program's windows it has framed
// already, else a title bar and borders of the style's size.
QMargins WindowFrame(const QWidget* box) {
  QMargins frame;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->windowHandle()) continue;
    const QMargins f = w->windowHandle()->frameMargins();
    frame = QMargins(std::max(frame.left(), f.left()), std::max(frame.top(), f.top()),
                     std::max(frame.right(), f.right()), std::max(frame.bottom(), f.bottom()));
  }
  if (!frame.isNull()) return frame;
  const int border = box->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, box);
  const int title = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
  return QMargins(border, title + border, border, border);
}

// The rest of a box around the widget in one of its layout's cells, as the layout gives it with
// the widget at the size probe.
QSize RestAround(QLayout* layout, QWidget* widget, QSize probe) {
  const QSize minimum = widget->minimumSize(), maximum = widget->maximumSize();
  widget->setFixedSize(probe);
  const QSize total = layout->totalMinimumSize();
  widget->setMinimumSize(minimum);
  widget->setMaximumSize(maximum);
  return total - probe;
}

}  // namespace

void TMessageBoxForm::FitToScreen() {
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(layout());
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!label || !grid || !shown || fitted_) return;
  // Every size from the layout and the text: the window itself may already be cut to the screen.
  TMessageBoxSizes sizes;
  label->setWordWrap(false);
  sizes.Text = label->sizeHint();
  sizes.Available = shown->availableGeometry();
  // The rest of the box probed with a text larger than the icon and the buttons beside and below it.
  sizes.Other = RestAround(grid, label, sizes.Available.size());
  sizes.Least = RestAround(grid, label, QSize(0, 0));
  sizes.ScrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  sizes.Frame = WindowFrame(this);
  sizes.MinimumTextHeight = 3 * label->fontMetrics().lineSpacing();
  sizes.TitleWidth = WholeTitleWidth(windowTitle(), TitleBarFont(this), 0);
  sizes.Centre = parentWidget() ? parentWidget()->window()->geometry().center() : sizes.Available.center();
  const TMessageBoxGeometry fit = MessageBoxGeometry(sizes);

  int row = 0, column = 0, rows = 1, columns = 1;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("TextScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(fit.ScrollsAcross ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(fit.ScrollsDown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  scroll->setWidget(label);
  scroll->setFixedSize(fit.TextArea);
  grid->addWidget(scroll, row, column, rows, columns);
  scroll->show();
  fitted_ = true;
  setFixedSize(fit.Box.size());
  setGeometry(fit.Box);
}

QPushButton* TMessageBoxForm::Button(int id) const {
  for (const TButtonInfo& b : kButtons) {
    if (b.Id == id) return findChild<QPushButton*>(QString::fromLatin1(b.Name));
  }
  return nullptr;
}

int TMessageBoxForm::Result() const {
  if (QAbstractButton* clicked = clickedButton(); clicked && clicked->property("resultId").isValid())
    return clicked->property("resultId").toInt();
  // Closed without an answer: the cautious one.
  const std::vector<int> ids = ButtonsOf(flags_);
  if (std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end()) return IDCANCEL;
  if (std::find(ids.begin(), ids.end(), IDNO) != ids.end()) return IDNO;
  return ids.front();
}

QWidget* MessageBoxOwner() {
  QWidget* active = QApplication::activeWindow();
  if (!active || active->property("Tag").toInt() == MainWindowTag) return nullptr;
  return active;
}

int TMessageBoxNotifier::ShowMessageBox(const std::string& text, int flags) {
  TMessageBoxForm box(MessageBoxOwner(), text, flags);
  box.exec();
  return box.Result();
}

}  // namespace lumetra
