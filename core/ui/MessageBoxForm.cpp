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
#include <algorithm>

#include "core/lang/NamedTexts.h"
#include "core/ui/IniLangWidgets.h"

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

QString ApplicationTitle() {
  const QString name = QGuiApplication::applicationDisplayName();
  return name.isEmpty() ? QString::fromStdString(CAPTION_MAIN) : name;
}

}  // namespace

TMessageTextFit FitMessageText(int textHeight, int otherHeight, int available, int minimumHeight) {
  if (textHeight + otherHeight <= available) return {textHeight, false};
  return {std::max(available - otherHeight, minimumHeight), true};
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
    setWindowTitle(ApplicationTitle());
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

void TMessageBoxForm::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);  // sizes the box to its whole text
  FitToScreen();
}

void TMessageBoxForm::FitToScreen() {
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  auto* grid = qobject_cast<QGridLayout*>(layout());
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!label || !grid || !shown || findChild<QScrollArea*>(QStringLiteral("TextScroll"))) return;
  // The window frame counts too; before the window manager has framed the box, a title bar's worth.
  const int frame = std::max(frameGeometry().height() - height(),
                             style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
  const int textHeight = label->height();
  const QRect available = shown->availableGeometry();
  const TMessageTextFit fit = FitMessageText(textHeight, height() - textHeight + frame, available.height(),
                                             3 * label->fontMetrics().lineSpacing());
  if (!fit.Scrolls) return;
  int row = 0, column = 0, rows = 1, columns = 1;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
  grid->removeWidget(label);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("TextScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The text keeps its width; the scroll bar comes beside it.
  const int bar = scroll->verticalScrollBar()->sizeHint().width();
  const int textWidth = label->width();
  scroll->setWidget(label);
  scroll->setFixedHeight(fit.Height);
  scroll->setMinimumWidth(textWidth + bar);
  grid->addWidget(scroll, row, column, rows, columns);
  setFixedSize(std::min(width() + bar, available.width()), height() - textHeight + fit.Height);
  // Wholly on the screen, its buttons included.
  QRect place = frameGeometry();
  if (place.bottom() > available.bottom()) place.moveBottom(available.bottom());
  if (place.top() < available.top()) place.moveTop(available.top());
  move(place.topLeft());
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
