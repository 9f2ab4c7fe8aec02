#include "converter/menu/ui/MenuDvdDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"

namespace lumetra {

namespace {

bool PickColour(QWidget* owner, TColor& colour) {
  const QColor c = QColorDialog::getColor(ToQColor(colour), owner);
  if (!c.isValid()) return false;
  colour = FromQColor(c);
  return true;
}

}  // namespace

TMenuDvdForm::TMenuDvdForm(const TMenuSettings& settings, int maxDuration, QWidget* owner)
    : QDialog(owner), colour_(settings.FrameColor & 0xFFFFFF) {
  setObjectName(QStringLiteral("MenuDvdForm"));
  setWindowTitle(QString::fromUtf8("Настройки меню"));
  ChooseColor = [this](TColor& c) { return PickColour(this, c); };

  DurationLabel = Label(this, "DurationLabel", "Длительность показа меню:");
  DurationEdit = SpinBox(this, "DurationEdit", 1, std::max(maxDuration, 1));
  DurationEdit->setValue(std::clamp(settings.Duration, 1, std::max(maxDuration, 1)));
  Shape = Named(new QFrame(this), "Shape");
  Shape->setFixedSize(40, 22);
  Shape->setFrameShape(QFrame::Box);
  Shape->setAutoFillBackground(true);
  Shape->installEventFilter(this);
  ColorButton = Button(this, "ColorButton", "Цвет рамки...");
  BorderLabel = Label(this, "BorderLabel", "Толщина рамки:");
  BorderBar = new QSlider(Qt::Horizontal, this);
  BorderBar->setObjectName(QStringLiteral("BorderBar"));
  BorderBar->setRange(1, 100);
  BorderBar->setValue(std::clamp(settings.FrameWidth, 1, 100));
  BorderCheckBox = Check(this, "BorderCheckBox", "Показывать рамку");
  BorderCheckBox->setChecked(settings.FrameShown);
  OkButton = Button(this, "OkButton", "OK");
  OkButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", "Отмена");

  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(Shape);
  colourRow->addWidget(ColorButton);
  colourRow->addStretch(1);
  auto* form = new QFormLayout;
  form->addRow(DurationLabel, DurationEdit);
  form->addRow(BorderCheckBox);
  form->addRow(colourRow);
  form->addRow(BorderLabel, BorderBar);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* all = new QVBoxLayout(this);
  all->addLayout(form);
  all->addLayout(buttons);

  ShowColour();
  connect(ColorButton, &QPushButton::clicked, this, [this] { ColorButtonClick(); });
  // Changing the frame means the user wants to see it.
  connect(BorderBar, &QSlider::valueChanged, this, [this] { BorderCheckBox->setChecked(true); });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
}

void TMenuDvdForm::ColorButtonClick() {
  TColor c = colour_;
  if (!ChooseColor || !ChooseColor(c)) return;
  colour_ = c & 0xFFFFFF;
  ShowColour();
  BorderCheckBox->setChecked(true);
}

bool TMenuDvdForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Shape && event->type() == QEvent::MouseButtonRelease) {
    ColorButtonClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TMenuDvdForm::ShowColour() {
  QPalette p = Shape->palette();
  p.setColor(QPalette::Window, ToQColor(colour_));
  Shape->setPalette(p);
}

TMenuSettings TMenuDvdForm::Result() const {
  return {DurationEdit->value(), colour_, BorderBar->value(), BorderCheckBox->isChecked()};
}

}  // namespace lumetra
