/*
 * Lists one folder at a time as thumbnail cells (a parent entry, subfolders, then pictures) and
 * lets the user add, insert, rotate, open, trash and inspect those photos. OpenFolder is the
 * single way in, used by the tree, the places list, favourites, history and double-clicks. Each
 * call restarts the thumbnail loader's generation, so late results for an earlier folder are
 * dropped. Thumbnails are requested only for rows on or near the screen and kept in a
 * least-recently-used cache (held_ and heldAt_). Rows that are evicted fall back to a waiting
 * icon. Mouse presses in the viewport set SelectedImage, which the commands act on, and presses,
 * moves and releases are handed to the drag callbacks.
 */
#include "editor/browsers/PhotoBrowser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "core/files/vx_ImageUtils.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/ui/FormKit.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/ProgressDlg.h"
#include "core/ui/QtUiPoster.h"
#include "editor/commands/EditorHost.h"
#include "editor/commands/RememberedSettings.h"
#include "editor/timeline/VideoLine.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Rounding.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {
using C = TCommand;
namespace fs = std::filesystem;

// The thumbnail cell in pixels. The view's icon size, both placeholders and the loader all use it.
constexpr int kThumbW = 140, kThumbH = 110;
// The fewest thumbnails kept: a few screens of them. A folder's other items show their waiting
// picture until they are scrolled near, whatever the folder's size.
constexpr std::size_t kHeldThumbnails = 300;
// The item's TFolderEntry kind (pkParent, pkFolder or pkPicture), stored as an int.
constexpr int kKindRole = Qt::UserRole;
// The item's full path, kept as raw bytes so a file name that is not UTF-8 comes back byte for
// byte.
constexpr int kPathRole = Qt::UserRole + 1;

// The error_code overload makes a missing or unreadable path give false instead of throwing. An
// empty path is false too.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
// existing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Keeps a lone "/": "/home/x//" becomes "/home/x", while "/" and "///" both become "/".
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A transparent 140 x 110 image with a 120 x 90 block of colour in its middle. Each row is copied
// 10 lines down and 40 bytes (10 pixels of 4 bytes) in, which leaves a 10 pixel margin on every
// side.
QImage PlaceholderPicture(QColor color) {
  QImage image(kThumbW, kThumbH, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QImage inner(kThumbW - 20, kThumbH - 20, QImage::Format_ARGB32_Premultiplied);
  inner.fill(color);
  for (int y = 0; y < inner.height(); ++y)
    std::memcpy(image.scanLine(y + 10) + 40, inner.constScanLine(y), std::size_t(inner.width()) * 4);
  return image;
}

// The folder tree shows its names on one line, as the browser does.
class TOneLineNames : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only the text drawn changes. The file system model's names, and the paths taken from it, stay
  // as they are.
  QString displayText(const QVariant& value, const QLocale& locale) const override {
    return OneLineText(QStyledItemDelegate::displayText(value, locale));
  }
};

// Percent-encodes a path for a .trashinfo file (RFC 2396 path characters stay).
std::string EncodeTrashPath(const std::string& path) {
  // Each byte is handled on its own, so a two-byte UTF-8 letter becomes two %XX groups. A space
  // becomes %20.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // Letters, digits and the listed marks stay as they are. Every other byte is written as %
    // followed by two upper-case hex digits, high nibble first.
    if (std::isalnum(c) || std::strchr("/-_.!~*'()", c))
      out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The device id of the path itself (not of a link's target), or dev_t(-1) when lstat fails.
dev_t DeviceOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The mount point holding path: the last folder up from it on the same device.
std::string TopDir(const std::string& path) {
  // The climb starts at the parent and stops at the first folder whose parent lies on another
  // device. For example, with a disk mounted at /media/usb, /media/usb/photos/a.jpg climbs to
  // /media/usb and stops, because /media is on another device. On the root device the climb ends
  // at "/", whose parent is itself.
  const dev_t dev = DeviceOf(path);
  fs::path p = fs::path(path).parent_path();
  while (p.has_parent_path() && p != p.parent_path() && DeviceOf(p.parent_path().string()) == dev)
    p = p.parent_path();
  return p.string();
}

// Moves path into the trash folder trash (with files/ and info/); "" on success.
std::string MoveInto(const std::string& trash, const std::string& path) {
  std::error_code ec;
  // Errors from creating the folders are ignored here; the IsFolder checks below decide.
  fs::create_directories(trash + "/files", ec);
  fs::create_directories(trash + "/info", ec);
  if (!IsFolder(trash + "/files") || !IsFolder(trash + "/info")) return std::strerror(EACCES);
  // rename cannot cross devices, so a trash on another device is refused with the EXDEV message
  // rather than by copying.
  if (DeviceOf(trash + "/files") != DeviceOf(path)) return std::strerror(EXDEV);
  const std::string base = fs::path(path).filename().string();
  // Local time without a zone, as "YYYY-MM-DDTHH:MM:SS", for the DeletionDate line.
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  const std::string info = "[Trash Info]\nPath=" + EncodeTrashPath(path) + "\nDeletionDate=" + date + "\n";
  // Names are tried as base, base.2, base.3 and so on up to base.9999. A second "a.jpg" in the
  // trash therefore becomes "a.jpg.2".
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string infoPath = trash + "/info/" + name + ".trashinfo";
    // The info file is made exclusively first: it reserves the name.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // EEXIST means the name is taken, so the next one is tried. Any other failure to create the
    // info file ends the move with its message.
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::strerror(errno);
    }
    // A short write counts as a failure, like a failed one.
    const bool written = ::write(fd, info.data(), info.size()) == ssize_t(info.size());
    ::close(fd);
    const std::string target = trash + "/files/" + name;
    // The file is only renamed onto a free name in files/. Success returns the empty string.
    if (written && !Exists(target) && ::rename(path.c_str(), target.c_str()) == 0) return {};
    // errno is read before unlink and lstat can change it. A failed write reports EIO instead.
    const int err = written ? errno : EIO;
    ::unlink(infoPath.c_str());
    // The name was free in info/ but taken in files/. The reserved info file has been removed, so
    // the next name is tried.
    if (Exists(target)) continue;
    return std::strerror(err ? err : EIO);
  }
  // All 9999 names were taken.
  return std::strerror(EEXIST);
}
}  // namespace

std::string MoveToTrash(const std::string& given) {
  // The path is made absolute and normalised, without a trailing slash, so that filename() names
  // the item. Given "photos/", filename() would be empty; "/cwd/photos" gives "photos".
  const std::string path = WithoutSlash(fs::absolute(given).lexically_normal().string());
  if (!Exists(path)) return std::strerror(ENOENT);
  // The home trash lives under Qt's generic data location. If that location is unknown, only the
  // trash on the file's own disk is tried.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  std::string error;
  if (!data.isEmpty()) {
    const std::string home = data.toStdString() + "/Trash";
    std::error_code ec;
    fs::create_directories(home, ec);
    // On the home trash's device the result of that move is final, even when it is an error.
    if (DeviceOf(home) == DeviceOf(path)) return MoveInto(home, path);
  }
  // A file on another disk goes to that disk's own trash folder.
  const std::string top = TopDir(path);
  // The per-user trash at the top of the file's mount: "<top>/.Trash-<uid>".
  error = MoveInto(top + "/.Trash-" + std::to_string(::getuid()), path);
  return error;
}

// Entries come in a fixed order: the parent "<..>" (except at the root), then subfolders, then
// images. When the folder cannot be listed the vector is empty, and OpenFolder then shows an empty
// browser.
std::vector<TFolderEntry> FillFolderBrowser(const std::string& given) {
  std::vector<TFolderEntry> out;
  const std::string folder = WithoutSlash(given);
  std::vector<std::string> folders, images;
  if (!ListSubfolders(folder, folders)) return out;
  ListImageFiles(folder, folders, images, -1);
  ListSubfolders(folder, folders);
  // Keeps the root's children from starting with "//".
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  if (folder != "/") out.push_back({pkParent, "<..>", WithoutSlash(ParentFolderPath(folder))});
  // Only the parent entry exists at this point; an empty parent path is turned into the root.
  if (out.size() == 1 && out[0].Path.empty()) out[0].Path = "/";
  for (const auto& f : folders) out.push_back({pkFolder, f, prefix + f});
  for (const auto& f : images) out.push_back({pkPicture, f, prefix + f});
  return out;
}

// Pairs of a named text and a folder, in the order pictures, desktop, documents, home. A place
// whose folder does not exist is left out.
std::vector<std::pair<std::string, std::string>> ShellSpecialPlaces() {
  std::vector<std::pair<std::string, std::string>> out;
  const std::pair<const std::string*, int> places[] = {{&SHELL_IMAGES, CSIDL_MYPICTURES},
                                                       {&SHELL_DESKTOP, CSIDL_DESKTOPDIRECTORY},
                                                       {&SHELL_DOC, CSIDL_PERSONAL},
                                                       {&SHELL_HOME, CSIDL_PROFILE}};
  for (const auto& [name, csidl] : places) {
    const std::string path = GetSpecialFolder(csidl);
    if (IsFolder(path)) out.emplace_back(*name, path);
  }
  return out;
}

// The ImageBrowser list and the ShellTreeView1 tree must exist in the host window, because both
// are used at once. browserPath_ refers to the caller's string and is overwritten with each
// readable folder opened.
TPhotoBrowser::TPhotoBrowser(IBrowserHost& host, std::string& browserPath, int threads)
    : QObject(host.Window()), host_(host), browserPath_(browserPath) {
  Browser = host.Window()->findChild<QListWidget*>(QStringLiteral("ImageBrowser"));
  Tree = host.Window()->findChild<QTreeView*>(QStringLiteral("ShellTreeView1"));
  Browser->setIconSize(QSize(kThumbW, kThumbH));
  Browser->setMovement(QListView::Static);
  Browser->setResizeMode(QListView::Adjust);
  Browser->setUniformItemSizes(true);
  Browser->setWordWrap(false);
  Browser->setDragEnabled(false);
  Browser->setTextElideMode(Qt::ElideMiddle);
  Browser->setContextMenuPolicy(Qt::CustomContextMenu);
  // The viewport brings the mouse, resize and show events; the list itself brings its own resizes.
  // Both go to eventFilter.
  Browser->viewport()->installEventFilter(this);
  Browser->installEventFilter(this);

  treeModel_ = new QFileSystemModel(this);
  // The tree shows only folders (and drives), without "." and "..".
  treeModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  treeModel_->setRootPath(QStringLiteral("/"));
  Tree->setModel(treeModel_);
  // Only the name column stays visible.
  for (int c = 1; c < treeModel_->columnCount(); ++c) Tree->hideColumn(c);
  Tree->setHeaderHidden(true);
  Tree->setItemDelegate(new TOneLineNames(Tree));
  Tree->setRootIndex(treeModel_->index(QStringLiteral("/")));
  // A new current tree item opens its folder through TreeChanged. That is blocked while OpenFolder
  // moves the tree itself.
  connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TreeChanged(); });

  // The desktop's special places above the tree.
  if (auto* shell = host.Window()->findChild<QWidget*>(QStringLiteral("ShellPanel")))
    if (auto* layout = qobject_cast<QVBoxLayout*>(shell->layout())) {
      // The places list exists only when the window has a ShellPanel with a vertical layout.
      // Otherwise Places stays null and FillPlaces does nothing.
      Places = new QListWidget(shell);
      Places->setObjectName(QStringLiteral("ShellPlaces"));
      Places->setProperty("untranslated", true);  // named texts, filled by FillPlaces
      FillPlaces();
      layout->insertWidget(0, Places);
      connect(Places, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        OpenFolder(item->data(kPathRole).toByteArray().toStdString(), FromOther);
      });
    }

  QImage folderPicture(Q(ProgramDataDir() + "Resources/Dir.bmp"));
  // Loaded pictures come back through ThumbnailLoaded, together with the generation and row they
  // were asked for.
  loader_ = std::make_unique<TPhotoThumbnailLoader>(
      QtUiPoster(this), [this](std::uint64_t g, int i, QImage p) { ThumbnailLoaded(g, i, std::move(p)); },
      threads, kThumbW, kThumbH, folderPicture);
  progress_ = std::make_unique<TProgressForm>(host.Window());

  photoTimer_ = new QTimer(this);
  photoTimer_->setSingleShot(true);
  // Single-shot and restarted on each click, so a quick run of clicks shows only the last photo,
  // 100 ms after it.
  photoTimer_->setInterval(100);
  connect(photoTimer_, &QTimer::timeout, this, [this] {
    if (!OnShowPhoto) return;
    // No pressed item, or a folder, clears the shown photo with an empty path.
    if (SelectedImage < 0 || !IsPicture(SelectedImage)) {
      OnShowPhoto({});
    } else {
      // The preview is stopped before a still photo is shown.
      host_.StopPreview(false);
      OnShowPhoto(ItemPath(SelectedImage));
    }
  });
  // The thumbnails follow the view: what scrolling or a new size brings near is asked for.
  requestTimer_ = new QTimer(this);
  requestTimer_->setSingleShot(true);
  // With a zero interval, every scroll step within one turn of the event loop leads to a single
  // RequestVisible.
  requestTimer_->setInterval(0);
  connect(requestTimer_, &QTimer::timeout, this, [this] { RequestVisible(); });
  connect(Browser->verticalScrollBar(), &QScrollBar::valueChanged, requestTimer_,
          qOverload<>(&QTimer::start));
  connect(Browser, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* i) { ItemDoubleClicked(i); });
  connect(Browser, &QListWidget::itemClicked, this, [this] { photoTimer_->start(); });
  connect(Browser, &QListWidget::itemSelectionChanged, this, [this] { host_.UpdateControls(); });
  BuildPopup();
  // Controls are updated first, so the menu's shared actions are enabled for the item just
  // pressed.
  connect(Browser, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    host_.UpdateControls();
    Popup->exec(Browser->viewport()->mapToGlobal(pos));
  });
}

TPhotoBrowser::~TPhotoBrowser() = default;

// Rebuilt from scratch each time, so it can be called again to show the places under new named
// texts.
void TPhotoBrowser::FillPlaces() {
  if (!Places) return;
  Places->clear();
  for (const auto& [name, path] : ShellSpecialPlaces()) {
    auto* item = new QListWidgetItem(Q(name), Places);
    item->setData(kPathRole, QByteArray::fromStdString(path));
    item->setToolTip(Q(path));
  }
  // One row's height per place plus 6, and at least one row when the list is empty. For example, 4
  // places of 20 px give 86 px.
  Places->setFixedHeight(Places->sizeHintForRow(0) * std::max(1, Places->count()) + 6);
}

// The menu holds the host's own actions, so their enabled state comes from the host's
// UpdateControls.
void TPhotoBrowser::BuildPopup() {
  Popup = new QMenu(Browser);
  Popup->setObjectName(QStringLiteral("ImageBrowserPopup"));
  Popup->addAction(host_.Action(C::AddPhoto));
  Popup->setDefaultAction(host_.Action(C::AddPhoto));
  Popup->addAction(host_.Action(C::AddAllPhotos));
  Popup->addSeparator();
  Popup->addAction(host_.Action(C::OpenPhoto));
  Popup->addAction(host_.Action(C::EditPhoto));
  Popup->addSeparator();
  Popup->addAction(host_.Action(C::RotateRight));
  Popup->addAction(host_.Action(C::RotateLeft));
  Popup->addSeparator();
  Popup->addAction(host_.Action(C::SelectAllPhotos));
  Popup->addAction(host_.Action(C::DeselectPhotos));
  Popup->addSeparator();
  Popup->addAction(host_.Action(C::DeletePhoto));
  Popup->addSeparator();
  auto* props = Popup->addAction(QStringLiteral("Свойства"));
  props->setObjectName(QStringLiteral("PropertiesItem"));
  connect(props, &QAction::triggered, this, [this] { ShowProperties(); });
  // Keys of the browser's own commands act while it has the focus.
  host_.Action(C::SelectAllPhotos)->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  host_.Action(C::DeletePhoto)->setShortcut(QKeySequence(QStringLiteral("Del")));
  for (C c : {C::SelectAllPhotos, C::DeletePhoto}) {
    // WidgetShortcut limits Ctrl+A and Del to when the browser has the focus, so the same keys
    // elsewhere do not select or delete photos.
    host_.Action(c)->setShortcutContext(Qt::WidgetShortcut);
    Browser->addAction(host_.Action(c));
  }

  // The first three actions (add, edit, separator) are fixed. RebuildFavoritesMenu relies on that
  // count of 3 and replaces everything after them.
  FavoritesPopup = new QMenu(Browser);
  FavoritesPopup->setObjectName(QStringLiteral("FavoritesPopup"));
  auto* add = FavoritesPopup->addAction(QStringLiteral("Добавить в избранное"));
  add->setObjectName(QStringLiteral("AddFavoriteItem"));
  connect(add, &QAction::triggered, this, [this, add] {
    // folder_ ends in a slash and is empty when the folder was unreadable.
    const std::string path = WithoutSlash(folder_);
    if (!IsFolder(path)) return;
    // The favourite edit dialog in its add mode: its confirmation adds the favourite, and it is
    // titled as the command that opened it.
    TEditForm dialog(host_.Window());
    dialog.setWindowTitle(add->iconText());
    dialog.Edit1->setText(QFileName(fs::path(path).filename().string()));
    dialog.Edit2->setText(QFileName(path));
    dialog.AddFavorite = [this](const std::string& name, const std::string& folder) {
      return AddFavorite(name, folder);
    };
    dialog.exec();
  });
  auto* edit = FavoritesPopup->addAction(QStringLiteral("Редактировать избранное"));
  edit->setObjectName(QStringLiteral("EditFavoritesItem"));
  connect(edit, &QAction::triggered, this, [this] { host_.Action(C::FavoritesEditor)->trigger(); });
  FavoritesPopup->addSeparator();
  // Each favourite's tooltip is its folder; a menu shows tooltips only when told to.
  FavoritesPopup->setToolTipsVisible(true);
  connect(FavoritesPopup, &QMenu::aboutToShow, this, [this, add] {
    // Adding is offered only while the shown folder still exists.
    add->setEnabled(IsFolder(WithoutSlash(folder_)));
    RebuildFavoritesMenu();
  });
}

void TPhotoBrowser::RebuildFavoritesMenu() {
  const auto actions = FavoritesPopup->actions();
  // Called from a favourite's own triggered path too, through FavoriteClicked. deleteLater keeps
  // the action that is sending the signal alive until the signal returns.
  for (int i = 3; i < actions.size(); ++i) {
    FavoritesPopup->removeAction(actions[i]);
    actions[i]->deleteLater();
  }
  const TFavorites& f = host_.Favorites();
  for (std::size_t i = 0; i < f.Names.size(); ++i) {
    auto* a = FavoritesPopup->addAction(OneLineName(f.Names[i]));
    // Each favourite's index is captured; the menu is rebuilt whenever the list changes, so the
    // indexes stay in step with it.
    a->setData(int(i));
    a->setToolTip(OneLineName(f.Paths[i]));
    connect(a, &QAction::triggered, this, [this, i] { FavoriteClicked(int(i)); });
  }
}

// Returns the new favourite's index, or -1 without any change when the path is not a folder. The
// list is saved at once.
int TPhotoBrowser::AddFavorite(const std::string& name, const std::string& path) {
  if (!IsFolder(path)) return -1;
  TFavorites& f = host_.Favorites();
  f.Names.push_back(name);
  f.Paths.push_back(path);
  host_.SaveFavoritesToSettings();
  RebuildFavoritesMenu();
  return int(f.Names.size()) - 1;
}

// A favourite whose folder is gone is reported and then removed. Names and Paths are erased at the
// same index so the two lists stay parallel.
void TPhotoBrowser::FavoriteClicked(int index) {
  TFavorites& f = host_.Favorites();
  if (index < 0 || index >= int(f.Paths.size())) return;
  const std::string path = f.Paths[std::size_t(index)];
  if (IsFolder(path)) {
    OpenFolder(path, FromOther);
    return;
  }
  ShowMessageBox(host_.Notifier(), MSG_PATH_NOT_FOUND, MB_ICONINFORMATION);
  f.Paths.erase(f.Paths.begin() + index);
  f.Names.erase(f.Names.begin() + index);
  host_.SaveFavoritesToSettings();
  RebuildFavoritesMenu();
}

void TPhotoBrowser::Start() {
  std::string path = browserPath_;
  // Falls back from the saved path to the pictures folder, then the profile folder, then the root.
  if (!IsFolder(WithoutSlash(path))) path = GetSpecialFolder(CSIDL_MYPICTURES);
  if (!IsFolder(path)) path = GetSpecialFolder(CSIDL_PROFILE);
  if (!IsFolder(path)) path = "/";
  OpenFolder(WithoutSlash(path), FromOther);
}

std::string TPhotoBrowser::TreePath() const {
  const QModelIndex i = Tree->currentIndex();
  // The empty string when the tree has no current item.
  return i.isValid() ? StdFileName(treeModel_->filePath(i)) : std::string();
}

void TPhotoBrowser::SetTreePath(const std::string& path) {
  const QModelIndex i = treeModel_->index(Q(path));
  // A path the model cannot index leaves the tree as it is.
  if (!i.isValid()) return;
  Tree->setCurrentIndex(i);
  Tree->scrollTo(i);
}

void TPhotoBrowser::TreeChanged() {
  // followTree_ is false while OpenFolder runs, so the tree move it makes does not open the folder
  // a second time.
  if (!followTree_) return;
  const std::string path = TreePath();
  if (path.size() >= 1) OpenFolder(path, FromTree);
}

void TPhotoBrowser::OpenFolder(const std::string& given, TSender sender) {
  const std::string path = WithoutSlash(given);
  // Blocks TreeChanged until the end of this method.
  followTree_ = false;
  if (sender != FromTree) SetTreePath(path);
  SelectedImage = -1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<TFolderEntry> entries = FillFolderBrowser(path);
  Browser->setUpdatesEnabled(false);
  // Held rows are reset and forgotten before the items go, so the cache starts empty for the new
  // folder.
  ReleaseAll();
  Browser->clear();
  // Built once and shared by every folder shown afterwards.
  static const QIcon waiting(QPixmap::fromImage(PlaceholderPicture(QColor(0xD0, 0xD0, 0xD0))));
  waitingIcon_ = waiting;
  folderIcon_ = QIcon(QPixmap(Q(ProgramDataDir() + "Resources/Dir.bmp"))
                          .scaled(kThumbW, kThumbH, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  // Every item keeps the whole cell: the view lays its items out again on each resize and would
  // otherwise take all their sizes from the last item's picture, which may be narrow.
  const QSize cell = CellSize();
  for (const TFolderEntry& e : entries) {
    auto* item = new QListWidgetItem(OneLineName(e.Name));
    item->setSizeHint(cell);
    item->setData(kKindRole, int(e.Kind));
    item->setData(kPathRole, QByteArray::fromStdString(e.Path));
    item->setIcon(e.Kind == pkPicture ? waitingIcon_ : folderIcon_);
    item->setToolTip(OneLineName(e.Name));
    Browser->addItem(item);
  }
  const bool readable = IsFolder(path);
  // Keeps a trailing slash: "/home/x" becomes "/home/x/", and "/" stays "/". An unreadable folder
  // leaves folder_ empty, which makes AddPhotos and InsertPhotos refuse.
  folder_ = readable ? (path == "/" ? path : path + "/") : std::string();
  requested_.clear();
  // A new generation makes any thumbnail still on its way for the previous folder stale.
  generation_ = loader_->Start({});
  MarkUsedPhotos();
  // Sets the current row without selecting it.
  if (Browser->count() > 0) Browser->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  Browser->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  // Walking the history does not add to it, so Back and Forward keep their place.
  if (readable && sender != FromHistory) history_.Add(path, true);
  if (readable) browserPath_ = folder_;
  ApplyGrid();
  // Runs after ApplyGrid, so the rectangles it bisects already follow the new grid.
  RequestVisible();
  host_.ShowStatusPath(path);
  followTree_ = true;
  host_.UpdateControls();
}

QSize TPhotoBrowser::CellSize() const {
  // 148 px wide, and 120 px plus one line of text tall. With a 16 px font that is 148 x 136.
  return {kThumbW + 8, kThumbH + Browser->fontMetrics().height() + 10};
}

void TPhotoBrowser::ApplyGrid() {
  const int bar = Browser->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QSize cell = CellSize();
  // The grid cell is the thumbnail cell plus the border BrowserGridFor gives for this width; its
  // height stays the cell's height.
  const TBrowserGrid g = BrowserGridFor(Browser->viewport()->width() + bar, bar, cell.width());
  Browser->setSpacing(0);
  Browser->setGridSize(QSize(cell.width() + g.Border, cell.height()));
}

void TPhotoBrowser::ThumbnailLoaded(std::uint64_t generation, int index, QImage picture) {
  // Results for an earlier folder or an earlier generation are dropped.
  if (generation != generation_) return;
  requested_.erase(index);
  QListWidgetItem* item = Browser->item(index);
  if (!item) return;
  if (picture.isNull()) {
    // What cannot be read shows a placeholder: a picture that failed, or a folder without one.
    static const QIcon broken(QPixmap::fromImage(PlaceholderPicture(QColor(0x90, 0x90, 0x90))));
    // A picture that could not be read gets the darker grey placeholder. A folder without a
    // picture keeps the folder icon.
    Hold(index, item->data(kKindRole).toInt() == pkPicture ? broken : folderIcon_);
    return;
  }
  Hold(index, QIcon(QPixmap::fromImage(picture)));
}

// Loads on the calling thread and replaces the icon only on success; a failed load leaves the old
// one showing.
void TPhotoBrowser::ReloadThumbnail(int row) {
  QListWidgetItem* item = Browser->item(row);
  if (!item) return;
  const QImage picture = LoadPhotoThumbnail(ItemPath(row), kThumbW, kThumbH);
  if (!picture.isNull()) Hold(row, QIcon(QPixmap::fromImage(picture)));
}

// Pictures wait under the grey placeholder. Folders, the parent entry and rows that no longer
// exist get the folder icon.
QIcon TPhotoBrowser::WaitingIcon(int row) const {
  const QListWidgetItem* item = Browser->item(row);
  return item && item->data(kKindRole).toInt() == pkPicture ? waitingIcon_ : folderIcon_;
}

// held_ runs from most to least recently used, and heldAt_ maps a row to its list node. splice
// moves a node to the front without invalidating the stored iterators.
void TPhotoBrowser::Touch(int row) {
  if (auto it = heldAt_.find(row); it != heldAt_.end())
    held_.splice(held_.begin(), held_, it->second);
  else
    heldAt_[row] = held_.insert(held_.begin(), row);
}

void TPhotoBrowser::Hold(int row, const QIcon& picture) {
  QListWidgetItem* item = Browser->item(row);
  if (!item) return;
  item->setIcon(picture);
  Touch(row);
  // The cache never drops below 300 entries. For example, with capacity_ 300, holding a 301st row
  // returns the least recently used one to its waiting icon, and it is asked for again once it
  // comes near.
  while (held_.size() > std::max(capacity_, kHeldThumbnails)) {
    const int last = held_.back();
    held_.pop_back();
    heldAt_.erase(last);
    if (QListWidgetItem* old = Browser->item(last)) old->setIcon(WaitingIcon(last));
  }
}

void TPhotoBrowser::ReleaseAll() {
  // Every held row goes back to its waiting icon.
  for (int row : held_)
    if (QListWidgetItem* item = Browser->item(row)) item->setIcon(WaitingIcon(row));
  held_.clear();
  heldAt_.clear();
}

void TPhotoBrowser::RequestVisible() {
  const int n = Browser->count();
  // Nothing to request in an empty folder.
  if (n == 0) return;
  // The cells run left to right, then top to bottom: the rows near the screen are found by
  // bisection, whatever the folder's size.
  const auto rect = [this](int row) { return Browser->visualItemRect(Browser->item(row)); };
  // The bisection relies on the cells' positions growing with the row, which the reading order
  // ensures. Coordinates are the viewport's, so rows above the screen have negative y.
  const auto firstReaching = [&](int y) {  // the first row whose cell reaches down to y
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (rect(mid).bottom() < y)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  const auto firstBelow = [&](int y) {  // the first row whose cell starts below y
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (rect(mid).top() <= y)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  // At least one cell high, so a tiny viewport still looks one cell ahead.
  const int h = std::max(Browser->viewport()->height(), CellSize().height());
  // Worked example: 5 cells per line, 136 px lines and a 408 px viewport at the top. shownFirst is
  // 0. firstBelow(407) finds the line at y 408, which is row 15, so rows 0 to 14 are shown.
  // firstBelow(815) gives 30, so rows 0 to 29 are near.
  const int shownFirst = firstReaching(0), shownEnd = std::max(shownFirst, firstBelow(h - 1));
  const int nearFirst = std::min(shownFirst, firstReaching(-h)),
            nearEnd = std::max(shownEnd, firstBelow(2 * h - 1));
  // The cache holds at least what is near the screen, however large the screen.
  capacity_ = std::max(kHeldThumbnails, std::size_t(nearEnd - nearFirst) * 5 / 4);
  std::vector<TPhotoThumbnailLoader::TRequest> requests;
  // requested_ is rebuilt to match exactly the list handed to the loader.
  requested_.clear();
  const auto want = [&](int row) {
    // Held rows already have their picture, and the parent entry never gets one.
    if (heldAt_.count(row)) return;
    const int kind = Browser->item(row)->data(kKindRole).toInt();
    if (kind == pkParent) return;
    requests.push_back({row, ItemPath(row),
                        kind == pkPicture ? TPhotoThumbnailLoader::Picture : TPhotoThumbnailLoader::Folder});
    requested_.insert(row);
  };
  // The list names the screen first, then the screen below, then the one above from nearest to
  // farthest.
  for (int r = shownFirst; r < shownEnd; ++r) want(r);
  for (int r = shownEnd; r < nearEnd; ++r) want(r);
  for (int r = shownFirst - 1; r >= nearFirst; --r) want(r);
  // What is near stays: the screen's own thumbnails are the last to go.
  for (int r = nearFirst; r < nearEnd; ++r)
    if (heldAt_.count(r) && (r < shownFirst || r >= shownEnd)) Touch(r);
  for (int r = shownFirst; r < shownEnd; ++r)
    if (heldAt_.count(r)) Touch(r);
  loader_->Replace(std::move(requests));
}

bool TPhotoBrowser::IsPicture(int row) const {
  const QListWidgetItem* item = Browser->item(row);
  return item && item->data(kKindRole).toInt() == pkPicture;
}

std::string TPhotoBrowser::ItemPath(int row) const {
  const QListWidgetItem* item = Browser->item(row);
  return item ? item->data(kPathRole).toByteArray().toStdString() : std::string();
}

// Sorted by row, so photos are added in the folder's order whatever order they were selected in.
std::vector<int> TPhotoBrowser::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : Browser->selectionModel()->selectedIndexes()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TPhotoBrowser::SelectedCount() const {
  return int(Browser->selectionModel()->selectedIndexes().size());
}

// Pictures already used in the show appear in bold. The font is set only when it changes.
void TPhotoBrowser::MarkUsedPhotos() {
  const TSlideShow& show = host_.Show();
  for (int i = 0; i < Browser->count(); ++i) {
    QListWidgetItem* item = Browser->item(i);
    if (item->data(kKindRole).toInt() != pkPicture) continue;
    QFont font = item->font();
    const bool used = show.ContainsFile(ItemPath(i));
    if (font.bold() != used) {
      font.setBold(used);
      item->setFont(font);
    }
  }
}

// Only when something was added does the last slide get selected and shown, with the timeline
// taking the focus.
void TPhotoBrowser::AfterAdding(bool any) {
  MarkUsedPhotos();
  if (!any) return;
  TVideoLine* line = host_.Timeline();
  const int last = host_.Show().GetSlideCount() - 1;
  line->SelectFrame(last);
  host_.ShowSlide(last, true);
  line->setFocus();
  host_.UpdateTimeLabels(true);
}

// Index -1 adds every selected picture, in row order; any other index adds that row only. Returns
// the new slide's index for a single add, and -1 for a selection or a failure.
int TPhotoBrowser::AddPhotos(int index) {
  if (folder_.empty() || index < -1 || index >= Browser->count()) return -1;
  TSlideShow& show = host_.Show();
  host_.StopPreview(false);
  // With two or more selected, the progress form takes the hourglass's place.
  const bool hourglass = SelectedCount() < 2;
  if (hourglass) QApplication::setOverrideCursor(Qt::WaitCursor);
  int result = -1;
  bool any = false;
  if (index == -1) {
    const std::vector<int> rows = SelectedRows();
    progress_->Prepare(host_.Window(), true);
    progress_->SetMax(100);
    progress_->SetPosition(0);
    if (rows.size() > 2) progress_->show();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The position is taken before each photo. For 4 rows it goes 0, 25, 50, 75; cancelling
      // stops before the next photo.
      progress_->SetPosition(Round(double(i) / double(rows.size()) * 100.0));
      if (rows.size() > 2) progress_->ProcessEvents();
      if (progress_->Cancelled()) break;
      if (!IsPicture(rows[i])) continue;
      if (show.AddImageFile(ItemPath(rows[i])) >= 0) any = true;
    }
    progress_->hide();
  } else if (IsPicture(index)) {
    result = show.AddImageFile(ItemPath(index));
    any = result >= 0;
  }
  AfterAdding(any);
  if (hourglass) QApplication::restoreOverrideCursor();
  return result;
}

// Returns the slide's index for a single row, and -1 for the selection or a failure. The
// selection's photos are all inserted at the same place, at.
int TPhotoBrowser::InsertPhotos(int at, int index) {
  if (folder_.empty() || index < -1 || index >= Browser->count()) return -1;
  TSlideShow& show = host_.Show();
  int result = -1, inserted = 0;
  if (index == -1) {
    const std::vector<int> rows = SelectedRows();
    progress_->Prepare(host_.Window(), true);
    progress_->SetMax(100);
    if (rows.size() > 2) progress_->show();
    // From the last to the first, so that the slides keep the selection's order at At.
    for (std::size_t k = rows.size(); k-- > 0;) {
      // For 4 rows the position goes 25, 50, 75, 100.
      progress_->SetPosition(Round(double(rows.size() - k) / double(rows.size()) * 100.0));
      if (rows.size() > 2) progress_->ProcessEvents();
      if (progress_->Cancelled()) break;
      if (!IsPicture(rows[k])) continue;
      if (show.InsertImageFile(at, ItemPath(rows[k])) >= 0) ++inserted;
    }
    progress_->hide();
  } else if (IsPicture(index)) {
    result = show.InsertImageFile(at, ItemPath(index));
    if (result >= 0) inserted = 1;
  }
  MarkUsedPhotos();
  if (inserted > 0) {
    // The last of the slides actually inserted; a refused file does not count.
    const int last = at + inserted - 1;
    host_.Timeline()->SelectFrame(last);
    host_.ShowSlide(last, true);
    host_.UpdateTimeLabels(true);
  }
  return result;
}

// Only pictures end up selected; folders and the parent entry are deselected.
void TPhotoBrowser::SelectAll() {
  for (int i = 0; i < Browser->count(); ++i) Browser->item(i)->setSelected(IsPicture(i));
}

// Acts on the pressed item, not on the selection.
void TPhotoBrowser::Rotate(int transform) {
  if (SelectedImage < 0 || !IsPicture(SelectedImage)) return;
  host_.StopPreview(false);
  const std::string path = ItemPath(SelectedImage);
  // A photo gone since the folder was listed, or no longer a file, is not passed over in silence:
  // the turn says which and why.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  RotateImageFile(path, transform, error);
  QApplication::restoreOverrideCursor();
  if (!error.empty()) {
    ShowMessageBox(host_.Notifier(), error, MB_ICONWARNING);
    return;
  }
  // The thumbnail is reloaded at once, the timer shows the turned photo again, and the show and
  // the timeline are refreshed.
  ReloadThumbnail(SelectedImage);
  photoTimer_->start();
  host_.Show().RefreshImageFile(path);
  host_.Timeline()->viewport()->update();
}

void TPhotoBrowser::DeleteItem() {
  // Only a picture or folder item the user pressed; never the folder shown.
  QListWidgetItem* item = Browser->item(SelectedImage);
  if (!item || item->data(kKindRole).toInt() == pkParent) return;
  const std::string path = ItemPath(SelectedImage);
  const std::string question = MSG_MOVE_TO_TRASH + "\r\n" + fs::path(path).filename().string();
  if (ShowMessageBox(host_.Notifier(), question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const std::string error = MoveToTrash(path);
  if (!error.empty()) {
    ShowMessageBox(host_.Notifier(), MSG_TRASH_UNAVAILABLE + "\r\n" + error, MB_ICONWARNING);
    return;
  }
  // The item leaves the list only when its path is really gone.
  if (!Exists(path)) {
    const int removed = SelectedImage;
    delete Browser->takeItem(removed);
    // Rows after it moved up: the thumbnails held move with them, and those still to come are
    // asked for again.
    std::list<int> held;
    // Rows are renumbered around the removed one. For example, held rows {2, 5, 9} with row 5
    // removed become {2, 8}.
    for (int row : held_)
      if (row != removed) held.push_back(row > removed ? row - 1 : row);
    held_.swap(held);
    heldAt_.clear();
    for (auto it = held_.begin(); it != held_.end(); ++it) heldAt_[*it] = it;
    requested_.clear();
    // A new generation keeps results for the old row numbers from landing on the wrong items.
    generation_ = loader_->Start({});
    SelectedImage = -1;
    RequestVisible();
  }
  host_.UpdateControls();
}

void TPhotoBrowser::ShowProperties() {
  QListWidgetItem* item = Browser->item(SelectedImage);
  if (!item || item->data(kKindRole).toInt() == pkParent) return;
  const std::string path = ItemPath(SelectedImage);
  QDialog dialog(host_.Window());
  dialog.setObjectName(QStringLiteral("PropertiesDialog"));
  dialog.setWindowTitle(Q(CAPTION_PROPERTIES));
  auto* layout = new QFormLayout(&dialog);
  layout->addRow(Q(CAPTION_PROP_NAME), new QLabel(OneLineName(fs::path(path).filename().string())));
  layout->addRow(Q(CAPTION_PROP_FOLDER), new QLabel(OneLineName(fs::path(path).parent_path().string())));
  // Size and date of the file's own bytes: a name that is not UTF-8 has no QString that Qt could
  // find the file by.
  struct stat st {};
  // Unlike Exists, stat follows links, so a link shows its target's size and dates.
  const bool found = ::stat(path.c_str(), &st) == 0;
  QDateTime modified;
  if (found)
    modified =
        QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
  // Size, dimensions and date taken are shown only for regular files; a folder shows its name, its
  // folder and its modified time.
  if (found && S_ISREG(st.st_mode)) {
    const qint64 size = qint64(st.st_size);
    layout->addRow(Q(CAPTION_PROP_SIZE),
                   new QLabel(QLocale().formattedDataSize(size) +
                              QStringLiteral(" (%1 %2)").arg(size).arg(Q(CAPTION_PROP_BYTES))));
    TPictureInfo picture;
    try {
      // Read at 16 x 16 for its information only. A picture that throws simply has no dimensions
      // or date rows.
      LoadPicture(path, 16, 16, &picture);
      layout->addRow(
          Q(CAPTION_PROP_DIMENSIONS),
          new QLabel(QStringLiteral("%1 x %2").arg(picture.DisplayWidth()).arg(picture.DisplayHeight())));
      if (!picture.DateTime.empty())
        layout->addRow(Q(CAPTION_PROP_TAKEN), new QLabel(QString::fromStdString(picture.DateTime)));
    } catch (const std::exception&) {
    }
  }
  layout->addRow(Q(CAPTION_PROP_MODIFIED), new QLabel(QLocale().toString(modified)));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addRow(buttons);
  dialog.exec();
}

void TPhotoBrowser::ItemDoubleClicked(QListWidgetItem* item) {
  if (!item) return;
  const int kind = item->data(kKindRole).toInt();
  const std::string path = item->data(kPathRole).toByteArray().toStdString();
  // Folders and the parent entry open. Any other item is added, and AddPhotos does nothing for a
  // non-picture row.
  if (kind == pkParent || kind == pkFolder)
    OpenFolder(path, FromOther);
  else
    AddPhotos(Browser->row(item));
  host_.UpdateControls();
}

// Returns true for the commands handled here and false for all others, which the caller can pass
// on.
bool TPhotoBrowser::Run(TCommand c) {
  switch (c) {
    case C::HistoryBack:
      // FromHistory keeps this move out of the history.
      if (auto p = history_.Back()) OpenFolder(*p, FromHistory);
      return true;
    case C::HistoryForward:
      if (auto p = history_.Forward()) OpenFolder(*p, FromHistory);
      return true;
    case C::AddPhoto:
      AddPhotos(-1);
      host_.UpdateControls();
      return true;
    case C::AddAllPhotos:
      SelectAll();
      AddPhotos(-1);
      host_.UpdateControls();
      return true;
    case C::OpenPhoto:
    case C::EditPhoto:
      if (IsPicture(SelectedImage)) {
        // The desktop's program for the file; the user is told when there is none, at once or
        // when the opener gives up (OpenUrl).
        const std::string failure = OpenUrlFailure(ItemPath(SelectedImage));
        if (!failure.empty()) ShowMessageBox(host_.Notifier(), failure, MB_ICONERROR);
      }
      return true;
    case C::RotateRight:
      Rotate(6);
      return true;
    case C::RotateLeft:
      // The two turns pass 6 and 8 to RotateImageFile.
      Rotate(8);
      return true;
    case C::SelectAllPhotos:
      SelectAll();
      return true;
    case C::DeselectPhotos:
      Browser->clearSelection();
      return true;
    case C::DeletePhoto:
      DeleteItem();
      return true;
    case C::FavoritesMenu: {
      QWidget* button = host_.Window()->findChild<QWidget*>(QStringLiteral("FavoritesButtonBtn"));
      RebuildFavoritesMenu();
      // The menu opens under the favourites button, or at the cursor when that button is not
      // found.
      FavoritesPopup->exec(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
      return true;
    }
    default:
      return false;
  }
}

void TPhotoBrowser::FillState(TControlState& s) const {
  s.HistoryIndex = history_.Index();
  s.HistoryCount = history_.Count();
  s.BrowserItems = Browser->count();
  // "Under the mouse" is the last pressed item (SelectedImage), not the selection.
  const QListWidgetItem* under = Browser->item(SelectedImage);
  s.ItemUnderMouseExists = under != nullptr;
  s.ItemUnderMouseIsPicture = under && under->data(kKindRole).toInt() == pkPicture;
  s.ItemUnderMouseIsParent = under && under->data(kKindRole).toInt() == pkParent;
  // Row -1 for an empty browser gives false.
  s.LastItemIsPicture = IsPicture(Browser->count() - 1);
  s.BrowserSelected = SelectedCount();
  s.PhotoBrowserFocused = Browser->hasFocus();
}

bool TPhotoBrowser::eventFilter(QObject* watched, QEvent* e) {
  // The list's own resize only lays out the grid; the viewport's resize below also asks for
  // thumbnails.
  if (watched == Browser && e->type() == QEvent::Resize) {
    ApplyGrid();
    return false;
  }
  if (watched != Browser->viewport()) return false;
  if (e->type() == QEvent::Resize) {
    ApplyGrid();
    requestTimer_->start();
  }
  // The first showing asks for the thumbnails of whatever is on screen.
  if (e->type() == QEvent::Show) requestTimer_->start();
  if (e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    // Every press forgets the item kept from the previous one.
    keptForDrag_ = -1;
    if (m->button() != Qt::LeftButton && m->button() != Qt::RightButton) return false;
    const QPoint pos = m->position().toPoint();
    QListWidgetItem* item = Browser->itemAt(pos);
    // Only left and right presses move SelectedImage.
    SelectedImage = item ? Browser->row(item) : -1;
    // A press on empty space clears the selection, and the timer then clears the shown photo.
    if (!item) {
      Browser->clearSelection();
      photoTimer_->start();
      host_.UpdateControls();
      return false;
    }
    Browser->scrollToItem(item);
    const QRect rect = Browser->visualItemRect(item);
    const bool modifiers = m->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    // Pressing an item that is already selected does not show it again.
    if (!item->isSelected()) photoTimer_->start();
    host_.UpdateControls();
    // Pictures and folders can be dragged, the parent entry never. The picture is the cell as
    // drawn, and the last argument tells whether several are dragged.
    if (m->button() == Qt::LeftButton && item->data(kKindRole).toInt() != pkParent && OnArmDrag) {
      const QPixmap shot = Browser->viewport()->grab(rect);
      const int several = item->isSelected() ? SelectedCount() : 1;
      OnArmDrag(m->globalPosition().toPoint(), pos - rect.topLeft(), shot.toImage(), several > 1);
    }
    // A press on a selected item keeps the selection, so that several photos can be dragged.
    if (item->isSelected() && !modifiers && m->button() == Qt::LeftButton) {
      Browser->setCurrentItem(item, QItemSelectionModel::NoUpdate);
      keptForDrag_ = SelectedImage;
      // Swallowing the press stops the view from reducing the selection to this item.
      return true;
    }
    return false;
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    // The drag handler sees the release first; std::exchange both reads and clears the kept item.
    const bool dropped = OnDragEvent && OnDragEvent(e);
    const int kept = std::exchange(keptForDrag_, -1);
    // Released without a drag, the press was a plain click: the clicked photo alone is selected.
    if (QListWidgetItem* item = Browser->item(kept); item && !dropped) {
      Browser->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
      photoTimer_->start();
    }
    // A drop consumes the release.
    return dropped;
  }
  // Moves go to the drag handler only when one is set.
  if (e->type() == QEvent::MouseMove && OnDragEvent) return OnDragEvent(e);
  return false;
}

}  // namespace lumetra
