// The favourites editor: reorders, renames, re-targets, deletes or clears the favourite folders
// on a copy that replaces the editor's list only when the user confirms.
#pragma once

#include <QDialog>

#include "editor/commands/RememberedSettings.h"

class QPushButton;
class QTreeWidget;

namespace lumetra {

// The dialog's rules on the working copy, without a window.
class TFavoritesEditor {
 public:
  explicit TFavoritesEditor(TFavorites list) : list_(std::move(list)) {
    selected_ = list_.Names.empty() ? -1 : 0;
  }
  const TFavorites& List() const { return list_; }
  int Selected() const { return selected_; }
  void Select(int row) { selected_ = row >= 0 && row < Count() ? row : -1; }
  int Count() const { return static_cast<int>(list_.Names.size()); }

  struct TButtons {
    bool Up = false, Down = false, Edit = false, Delete = false;
    bool operator==(const TButtons&) const = default;
  };
  TButtons Buttons() const;
  void Up();
  void Down();
  void Delete();
  void Clear();
  void Replace(int row, const std::string& name, const std::string& path);

 private:
  TFavorites list_;
  int selected_ = -1;
};

class TFavoritesForm : public QDialog {
 public:
  TFavoritesForm(const TFavorites& favorites, QWidget* parent = nullptr);
  const TFavorites& Result() const { return editor_.List(); }
  TFavoritesEditor& Editor() { return editor_; }

  QTreeWidget* List;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *BitBtn1, *BitBtn2;

  void EditClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void FillList();
  void UpdateButtons();
  TFavoritesEditor editor_;
};

}  // namespace lumetra
