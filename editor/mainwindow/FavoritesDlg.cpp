/*
 * TFavoritesEditor holds a copy of the favourites, as parallel name and path lists, and a selected
 * row, and applies the move, delete, clear and replace rules to them; TFavoritesForm is its
 * dialog. Each button runs one editor operation and then rebuilds the tree from the editor's list,
 * restoring the selection and the button states. The tree's own selection changes are fed back
 * into the editor. The list the dialog was given is never changed; the caller reads Result() after
 * an accepted exec.
 */
#include "editor/mainwindow/FavoritesDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "core/lang/NamedTexts.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

TFavoritesEditor::TButtons TFavoritesEditor::Buttons() const {
  const int s = selected_, n = Count();
  // Up needs a row above and Down a row below; Edit and Delete need any selection. With 3 rows and
  // row 2 selected this gives {true, false, true, true}.
  return {s > 0, s >= 0 && s < n - 1, s != -1, s != -1};
}

void TFavoritesEditor::Up() {
  const int s = selected_;
  if (s <= 0 || s >= Count()) return;
  // Names and paths swap together so that each pair stays aligned, and the selection follows the
  // moved row.
  std::swap(list_.Names[std::size_t(s)], list_.Names[std::size_t(s - 1)]);
  std::swap(list_.Paths[std::size_t(s)], list_.Paths[std::size_t(s - 1)]);
  selected_ = s - 1;
}

void TFavoritesEditor::Down() {
  const int s = selected_;
  if (s < 0 || s >= Count() - 1) return;
  std::swap(list_.Names[std::size_t(s)], list_.Names[std::size_t(s + 1)]);
  std::swap(list_.Paths[std::size_t(s)], list_.Paths[std::size_t(s + 1)]);
  selected_ = s + 1;
}

void TFavoritesEditor::Delete() {
  const int s = selected_;
  if (s < 0 || s >= Count()) return;
  list_.Names.erase(list_.Names.begin() + s);
  list_.Paths.erase(list_.Paths.begin() + s);
  // The selection keeps its position, now holding the next row, or moves to the new last row;
  // deleting the only row gives -1.
  selected_ = s < Count() ? s : Count() - 1;
}

void TFavoritesEditor::Clear() {
  list_ = {};
  selected_ = -1;
}

void TFavoritesEditor::Replace(int row, const std::string& name, const std::string& path) {
  // Rows out of range are ignored.
  if (row < 0 || row >= Count()) return;
  list_.Names[std::size_t(row)] = name;
  list_.Paths[std::size_t(row)] = path;
}

TFavoritesForm::TFavoritesForm(const TFavorites& favorites, QWidget* parent)
    : QDialog(parent), editor_(favorites) {
  setObjectName(QStringLiteral("FavoritesForm"));
  setWindowTitle(QStringLiteral("Избранные папки"));
  auto* v = new QVBoxLayout(this);
  auto* h = new QHBoxLayout;
  List = new QTreeWidget(this);
  List->setObjectName(QStringLiteral("List"));
  List->setColumnCount(2);
  List->setHeaderLabels(
      {QString::fromStdString(CAPTION_FAVORITES_NAME), QString::fromStdString(CAPTION_FAVORITES_PATH)});
  List->setColumnWidth(0, 200);
  List->setRootIsDecorated(false);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->header()->setSectionsClickable(false);
  h->addWidget(List, 1);
  auto* side = new QVBoxLayout;
  // Each side button gets its object name and goes into the side column in the order made.
  auto button = [this, side](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    side->addWidget(b);
    return b;
  };
  Button1 = button("Button1", "Вверх");
  Button2 = button("Button2", "Вниз");
  Button3 = button("Button3", "Изменить");
  Button4 = button("Button4", "Удалить");
  Button5 = button("Button5", "Очистить");
  side->addStretch(1);
  h->addLayout(side);
  v->addLayout(h);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  bottom->addWidget(BitBtn1);
  bottom->addWidget(BitBtn2);
  v->addLayout(bottom);

  // act runs an editor operation through a member pointer and then redraws the list, so the four
  // list buttons share one path.
  auto act = [this](void (TFavoritesEditor::*op)()) {
    (editor_.*op)();
    FillList();
  };
  connect(Button1, &QPushButton::clicked, this, [act] { act(&TFavoritesEditor::Up); });
  connect(Button2, &QPushButton::clicked, this, [act] { act(&TFavoritesEditor::Down); });
  connect(Button3, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(Button4, &QPushButton::clicked, this, [act] { act(&TFavoritesEditor::Delete); });
  connect(Button5, &QPushButton::clicked, this, [act] { act(&TFavoritesEditor::Clear); });
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] { EditClick(); });
  connect(List, &QTreeWidget::itemSelectionChanged, this, [this] {
    const auto items = List->selectedItems();
    // No selected item gives -1, which clears the editor's selection.
    editor_.Select(items.isEmpty() ? -1 : List->indexOfTopLevelItem(items.first()));
    UpdateButtons();
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { accept(); });
  // Cancel ends with result 2, not Rejected, so only a comparison with Accepted tells OK apart.
  connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
  TranslateForm(this);
  FillList();
  resize(480, 300);
}

void TFavoritesForm::FillList() {
  const int selected = editor_.Selected();
  // Signals are blocked while the tree is rebuilt: otherwise clearing it would pass a selection
  // change to the editor and reset the row read just above.
  const QSignalBlocker block(List);
  List->clear();
  const TFavorites& f = editor_.List();
  for (std::size_t i = 0; i < f.Names.size(); ++i)
    List->addTopLevelItem(new QTreeWidgetItem({OneLineName(f.Names[i]), OneLineName(f.Paths[i])}));
  // The selection is restored while signals are still blocked, so the editor's row is not fed back
  // to it.
  if (selected >= 0) List->setCurrentItem(List->topLevelItem(selected));
  UpdateButtons();
}

void TFavoritesForm::UpdateButtons() {
  const auto b = editor_.Buttons();
  Button1->setEnabled(b.Up);
  Button2->setEnabled(b.Down);
  Button3->setEnabled(b.Edit);
  Button4->setEnabled(b.Delete);
}

void TFavoritesForm::EditClick() {
  const int row = editor_.Selected();
  if (row < 0) return;
  TEditForm edit(this);
  edit.EditMode = true;
  // The row is taken before the dialog opens, so the result is written back to the row it was
  // opened on.
  edit.Edit1->setText(QFileName(editor_.List().Names[std::size_t(row)]));
  edit.Edit2->setText(QFileName(editor_.List().Paths[std::size_t(row)]));
  if (edit.exec() == 1) {
    editor_.Replace(row, StdFileName(edit.Edit1->text()), StdFileName(edit.Edit2->text()));
    FillList();
  }
  // The buttons are refreshed on cancel as well.
  UpdateButtons();
}

void TFavoritesForm::keyPressEvent(QKeyEvent* e) {
  // Enter edits the selected row and Delete removes it without asking; every other key goes to
  // QDialog.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    EditClick();
    return;
  }
  if (e->key() == Qt::Key_Delete) {
    editor_.Delete();
    FillList();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace lumetra
