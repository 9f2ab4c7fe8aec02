// The photos page: folder tree with the desktop's special places, the thumbnail browser of the
// chosen folder, back and forward, favourites, the commands on picture files (open, edit,
// rotate, delete to the trash, properties) and turning photos into slides.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/commands/CommandRules.h"
#include "editor/thumbnails/PhotoThumbnails.h"
#include "editor/timeline/BrowserRules.h"

class QFileSystemModel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTreeView;
class QWidget;

namespace lumetra {

class IBrowserHost;
class TProgressForm;

// Kinds of the photo browser's items (Qt::UserRole).
enum TPhotoItemKind : int { pkParent = 1, pkFolder = 2, pkPicture = 3 };

// A browser item as the folder filler makes it.
struct TFolderEntry {
  TPhotoItemKind Kind = pkPicture;
  std::string Name;  // caption: the file or folder name, "<..>" for the parent
  std::string Path;  // full path (no trailing '/')
};
// The items of folder (with or without a trailing '/'): the parent item unless folder is the
// root, the sub-folders, then the picture files, each sorted. Empty when folder cannot be read.
std::vector<TFolderEntry> FillFolderBrowser(const std::string& folder);
// The desktop's special places shown above the folder tree: name (in the interface language)
// and path, existing ones only.
std::vector<std::pair<std::string, std::string>> ShellSpecialPlaces();

// Moves a file or folder to the desktop's trash; "" on success, else why nothing was deleted.
std::string MoveToTrash(const std::string& path);

class TPhotoBrowser : public QObject {
 public:
  enum TSender { FromTree, FromHistory, FromOther };
  TPhotoBrowser(IBrowserHost& host, std::string& browserPath, int threads = PhotoThumbnailThreads());
  ~TPhotoBrowser() override;

  QListWidget* Browser = nullptr;
  QTreeView* Tree = nullptr;
  QListWidget* Places = nullptr;
  QMenu* Popup = nullptr;
  QMenu* FavoritesPopup = nullptr;

  // Shows the restored folder, or the pictures folder.
  void Start();
  // Lists the special places that exist, named in the interface language.
  void FillPlaces();
  void OpenFolder(const std::string& path, TSender sender);
  // The browser's folder with a trailing '/'; "" when none.
  const std::string& Folder() const { return folder_; }
  const TFolderHistory& History() const { return history_; }
  bool Run(TCommand c);
  void FillState(TControlState& s) const;

  int AddPhotos(int index);
  int InsertPhotos(int at, int index);
  void MarkUsedPhotos();
  bool IsPicture(int item) const;
  std::string ItemPath(int item) const;
  int SelectedCount() const;
  void SelectAll();
  void Rotate(int transform);
  void DeleteItem();
  void ShowProperties();
  void RebuildFavoritesMenu();
  int AddFavorite(const std::string& name, const std::string& path);
  // Thumbnails of the items on the screen and near it still being loaded.
  int PendingThumbnails() const { return int(requested_.size()); }
  // Items showing their own thumbnail; the others show the waiting picture or the folder symbol.
  int HeldThumbnails() const { return int(held_.size()); }
  void ApplyGrid();

  int SelectedImage = -1;
  // The drag starts here; the main window's drag controller takes it from there.
  std::function<void(QPoint global, QPoint offset, QImage picture, bool several)> OnArmDrag;
  std::function<bool(QEvent*)> OnDragEvent;
  // Pictures the user asked to see (click): path, or "" to empty the preview.
  std::function<void(const std::string& path)> OnShowPhoto;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildPopup();
  void TreeChanged();
  void ItemDoubleClicked(QListWidgetItem* item);
  void ThumbnailLoaded(std::uint64_t generation, int index, QImage picture);
  std::vector<int> SelectedRows() const;
  void AfterAdding(bool any);
  void SetTreePath(const std::string& path);
  std::string TreePath() const;
  void FavoriteClicked(int index);
  void ReloadThumbnail(int item);
  // Asks the loader for the thumbnails of the items on the screen and a screen above and below
  // it that are not held yet, the visible ones first.
  void RequestVisible();
  // Item row shows picture (null: the placeholder of a file that cannot be read) and becomes the
  // most recently used; the least recently used beyond the cache's size give theirs back.
  void Hold(int row, const QIcon& picture);
  void Touch(int row);
  // Forgets every thumbnail: the items show their waiting pictures again.
  void ReleaseAll();
  QIcon WaitingIcon(int row) const;
  // A thumbnail with its caption: the size of every item, whatever its picture.
  QSize CellSize() const;

  IBrowserHost& host_;
  std::string& browserPath_;
  // The selected item whose press kept the whole selection for a drag; -1 none.
  int keptForDrag_ = -1;
  QFileSystemModel* treeModel_ = nullptr;
  std::unique_ptr<TPhotoThumbnailLoader> loader_;
  std::unique_ptr<TProgressForm> progress_;
  TFolderHistory history_;
  std::string folder_;
  std::uint64_t generation_ = 0;
  // The rows asked for and not delivered yet.
  std::unordered_set<int> requested_;
  // The rows showing their own thumbnail, the most recently used first, and where each is.
  std::list<int> held_;
  std::unordered_map<int, std::list<int>::iterator> heldAt_;
  std::size_t capacity_ = 0;
  QIcon waitingIcon_, folderIcon_;
  QTimer* requestTimer_ = nullptr;
  bool followTree_ = true;
  QTimer* photoTimer_ = nullptr;
};

}  // namespace lumetra
