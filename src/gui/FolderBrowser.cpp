#include "gui/FolderBrowser.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QMimeDatabase>
#include <mutex>
#include <QSet>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "fileops/FileNames.h"
#include "gui/Artwork.h"
#include "gui/CommandIds.h"
#include "gui/FileListModel.h"
#include "gui/MessageBoxes.h"

namespace mirolvanta::gui {
namespace {

const char* const kLockedMessage =
    QT_TRANSLATE_NOOP("FolderBrowser", "This file is locked. Click Unlock to open the file.");
constexpr int kColumnWidths[4] = {200, 100, 100, 100};

// The desktop's icons, or our own where the desktop has no icon theme.
class IconProvider : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    QIcon themed = QFileIconProvider::icon(info);
    if (!themed.isNull() && !themed.availableSizes().isEmpty()) return themed;
    return fallback(info.isDir());
  }
  QIcon icon(IconType type) const override {
    QIcon themed = QFileIconProvider::icon(type);
    if (!themed.isNull() && !themed.availableSizes().isEmpty()) return themed;
    return fallback(type != File);
  }

 private:
  mutable std::mutex m_typesMutex;
  mutable QHash<QString, QString> m_types;
  // The Type column by the name's extension only, remembered per extension. The
  // provider's own answer opens every file to look at its content, on the window's
  // thread as the model takes in each listed or changed file: seconds for a folder of
  // 20,000 files, or for a job that changes them.
  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QString suffix = info.suffix().toLower();
    std::lock_guard lock(m_typesMutex);  // the model asks from its own thread too
    auto known = m_types.constFind(suffix);
    if (known != m_types.constEnd()) return *known;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    const QString text = mime.comment().isEmpty() ? mime.name() : mime.comment();
    m_types.insert(suffix, text);
    return text;
  }
  static QIcon fallback(bool folder) {
    QIcon icon;
    for (const int size : {16, 32, 48})
      icon.addPixmap(artwork::glyph(folder ? artwork::Glyph::Folder : artwork::Glyph::File, size));
    return icon;
  }
};

IconProvider& iconProvider() {
  static IconProvider provider;
  return provider;
}

// Calls `visit` with the name of each subfolder of `folder` (hidden ones left out) until
// it returns false. The listing gives each entry's type with its name: only links and
// entries of unknown type are looked up. QDir's folder filter looks up every entry, which
// for a folder of 20,000 files is a stall of a tenth of a second or more, each time the
// tree looks at it.
template <class Visit>
void forEachSubfolder(const QString& folder, Visit visit) {
  struct Closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, Closer> dir(::opendir(QFile::encodeName(folder).constData()));
  if (!dir) return;  // a folder that cannot be read has none
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      isFolder = ::fstatat(::dirfd(dir.get()), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    if (isFolder && !visit(QFile::decodeName(entry->d_name))) return;
  }
}

// Subfolders in the tree's order (by name, as people read them).
QStringList subfolders(const QString& folder) {
  QStringList names;
  forEachSubfolder(folder, [&names](const QString& name) {
    names << name;
    return true;
  });
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(names.begin(), names.end(), collator);
  return names;
}

bool hasSubfolder(const QString& folder) {
  bool found = false;
  forEachSubfolder(folder, [&found](const QString&) { return !(found = true); });
  return found;
}

// The path of `name` in `folder`.
QString pathIn(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QStandardItem* folderItem(const QString& text, const QString& path) {
  auto* item = new QStandardItem(iconProvider().icon(QFileInfo(path)), text);
  item->setEditable(false);
  item->setData(path, FolderBrowser::kPathRole);
  item->setData(false, FolderBrowser::kFilledRole);
  if (hasSubfolder(path)) item->appendRow(new QStandardItem);  // an expand button until filled
  return item;
}

// Does `path` lie in `folder` (or is it the folder)?
bool within(const QString& path, const QString& folder) {
  if (folder == "/") return path.startsWith('/');
  return path == folder || path.startsWith(folder + '/');
}

}  // namespace

FolderBrowser::FolderBrowser(QTreeView* tree, QWidget* listParent, QObject* parent)
    : QObject(parent), m_tree(tree), m_treeModel(new QStandardItemModel(this)), m_treeSync(new QTimer(this)) {
  m_treeSync->setSingleShot(true);
  m_treeSync->setInterval(200);
  connect(m_treeSync, &QTimer::timeout, this, [this] { syncChildren(selectedTreeItem()); });
  m_tree->setModel(m_treeModel);
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setAccessibleName(tr("Folders"));
  m_tree->setAccessibleDescription(tr("The folder whose items the list beside shows"));
  connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    QStandardItem* item = m_treeModel->itemFromIndex(index);
    if (item != nullptr && item->data(kFilledRole).toBool()) syncChildren(item);
    else fillChildren(item);
  });

  m_stack = new QStackedWidget(listParent);
  m_stack->setObjectName("fileListStack");
  if (listParent->layout() == nullptr) new QVBoxLayout(listParent);
  listParent->layout()->setContentsMargins(0, 0, 0, 0);
  listParent->layout()->addWidget(m_stack);
  m_details = new QTreeView(m_stack);
  m_details->setObjectName("fileList");
  m_details->setRootIsDecorated(false);
  m_details->setItemsExpandable(false);
  m_details->setUniformRowHeights(true);  // fast on huge folders
  m_details->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_details->setContextMenuPolicy(Qt::CustomContextMenu);
  m_details->header()->setSectionsClickable(true);
  m_details->header()->setSortIndicatorShown(true);
  m_details->setAccessibleName(tr("Items"));
  m_details->setAccessibleDescription(
      tr("The files and folders in the chosen folder; select them to lock, unlock or shred them"));
  m_icons = new QListView(m_stack);
  m_icons->setObjectName("fileIcons");
  m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_icons->setContextMenuPolicy(Qt::CustomContextMenu);
  m_icons->setResizeMode(QListView::Adjust);
  m_icons->setUniformItemSizes(true);
  m_icons->setAccessibleName(m_details->accessibleName());
  m_icons->setAccessibleDescription(m_details->accessibleDescription());
  m_stack->addWidget(m_details);
  m_stack->addWidget(m_icons);
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons)}) {
    connect(view, &QAbstractItemView::activated, this, &FolderBrowser::onActivated);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      // Only on a row: the empty area of the list has no menu.
      if (view->indexAt(at).isValid()) emit contextMenuRequested(view->viewport()->mapToGlobal(at));
    });
  }
  connect(m_details->header(), &QHeaderView::sectionClicked, this, &FolderBrowser::onHeaderClicked);
  openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  makeListModel();
}

FolderBrowser::~FolderBrowser() = default;

void FolderBrowser::makeListModel() {
  // A fresh model reads the folder anew: this is how Refresh re-reads it.
  QFileSystemModel* old = m_files;
  FileListModel* oldProxy = m_proxy;
  m_files = new UnsortedFileSystemModel(this);
  m_files->setIconProvider(&iconProvider());
  m_files->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);  // no hidden items
  m_files->setReadOnly(true);
  connect(m_files, &QFileSystemModel::directoryLoaded, this, &FolderBrowser::onDirectoryLoaded);
  m_proxy = new FileListModel(m_files, this);
  m_proxy->sort(m_sortColumn, m_sortOrder);
  // Rows may arrive after the folder is reported loaded: a pending name retries as they
  // come (a pending row number waits for the sorted listing instead).
  connect(m_proxy, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
    if (parent != m_details->rootIndex()) return;
    if (!m_pendingName.isEmpty()) selectPendingRow();
    m_treeSync->start();  // a folder may have been made here
  });
  connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
    if (parent == m_details->rootIndex()) m_treeSync->start();
  });
  connect(m_files, &QFileSystemModel::fileRenamed, this, [this] { m_treeSync->start(); });
  QItemSelectionModel* oldDetails = m_details->selectionModel();
  QItemSelectionModel* oldIcons = m_icons->selectionModel();
  m_details->setModel(m_proxy);
  m_icons->setModel(m_proxy);
  QItemSelectionModel* ownIcons = m_icons->selectionModel();
  m_icons->setSelectionModel(m_details->selectionModel());  // one selection, whatever the view
  for (QItemSelectionModel* unused : {oldDetails, oldIcons, ownIcons})
    if (unused != nullptr) unused->deleteLater();
  connect(m_details->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &FolderBrowser::onSelectionChanged);
  for (int column = 0; column < 4; ++column) m_details->setColumnWidth(column, kColumnWidths[column]);
  delete oldProxy;
  delete old;
  emit selectionChanged();  // a fresh list has nothing selected
}

QAbstractItemView* FolderBrowser::activeListView() const {
  return m_stack->currentWidget() == m_details ? static_cast<QAbstractItemView*>(m_details) : m_icons;
}

void FolderBrowser::build(const QString* startPath) {
  if (m_built) return;
  m_built = true;
  m_root = new QStandardItem(iconProvider().icon(QFileIconProvider::Desktop), tr("Desktop"));
  m_root->setEditable(false);
  m_root->setData(QString(), kPathRole);
  m_treeModel->appendRow(m_root);
  const QString home = QDir::homePath();
  m_root->appendRow(folderItem(tr("Home"), home));
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (QFileInfo(desktop).isDir() && desktop != home) m_root->appendRow(folderItem(tr("Desktop"), desktop));
  m_root->appendRow(folderItem(tr("File System"), "/"));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString mount = volume.rootPath();
    if (!volume.isValid() || !volume.isReady() || mount == "/" ||
        !(mount.startsWith("/media/") || mount.startsWith("/mnt/") || mount.startsWith("/run/media/")))
      continue;
    m_root->appendRow(folderItem(volume.displayName(), mount));
  }
  m_root->setData(true, kFilledRole);
  connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { onTreeSelection(index); });
  if (startPath != nullptr) {
    navigate(*startPath);
  } else {
    m_tree->expand(m_root->index());
    m_tree->setCurrentIndex(m_root->index());
  }
}

void FolderBrowser::fillChildren(QStandardItem* item) {
  if (item == nullptr || item->data(kFilledRole).toBool()) return;
  item->removeRows(0, item->rowCount());
  item->setData(true, kFilledRole);
  const QString folder = item->data(kPathRole).toString();
  for (const QString& name : subfolders(folder)) item->appendRow(folderItem(name, pathIn(folder, name)));
}

void FolderBrowser::syncChildren(QStandardItem* item) {
  if (item == nullptr || item == m_root) return;
  const QString folder = item->data(kPathRole).toString();
  if (!item->data(kFilledRole).toBool()) {
    // Not read yet: only the expand button has to match the disk.
    const bool has = hasSubfolder(folder);
    if (has && item->rowCount() == 0) item->appendRow(new QStandardItem);
    if (!has && item->rowCount() > 0) item->removeRows(0, item->rowCount());
    return;
  }
  QStringList paths = subfolders(folder);
  for (QString& name : paths) name = pathIn(folder, name);
  const QSet<QString> wanted(paths.begin(), paths.end());
  for (int row = item->rowCount() - 1; row >= 0; --row)
    if (!wanted.contains(item->child(row)->data(kPathRole).toString())) item->removeRow(row);
  // The items left are in the listing's order: walk both and put in what is new.
  for (int i = 0; i < paths.size(); ++i) {
    const QString& path = paths[i];
    if (i < item->rowCount() && item->child(i)->data(kPathRole).toString() == path) continue;
    item->insertRow(i, folderItem(QFileInfo(path).fileName(), path));
  }
}

QStandardItem* FolderBrowser::selectedTreeItem() const { return m_treeModel->itemFromIndex(m_tree->currentIndex()); }

void FolderBrowser::onTreeSelection(const QModelIndex& index) {
  QStandardItem* item = m_treeModel->itemFromIndex(index);
  if (item == nullptr) return;
  if (item == m_root) {
    // The root stands for the desktop: its list shows the Desktop folder (or home).
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    showFolder(QFileInfo(desktop).isDir() ? desktop : QDir::homePath());
  } else {
    syncChildren(item);  // entering a folder shows its subfolders as they are now
    showFolder(item->data(kPathRole).toString());
  }
}

void FolderBrowser::showFolder(const QString& folder) {
  // The model reports a folder as loaded only once: for the folder already shown, a
  // pending selection is made right away.
  const bool alreadyShown =
      !m_currentFolder.isEmpty() && QDir(m_currentFolder) == QDir(folder) && m_files->rootPath() == folder;
  // Nothing of the folder shown before stays selected, and a name waiting for another
  // folder is given up.
  clearSelection();
  if (m_pendingFolder != folder) m_pendingName.clear();
  m_currentFolder = folder;
  m_proxy->showFolder(m_files->setRootPath(folder));
  m_details->header()->setSortIndicator(m_sortColumn, m_sortOrder);
  if (alreadyShown) QTimer::singleShot(0, this, [this] { selectPendingRow(); });
}

void FolderBrowser::onDirectoryLoaded(const QString& folder) {
  if (QDir(folder) != QDir(m_currentFolder)) return;
  selectPendingRow();
}

void FolderBrowser::selectPendingRow() {
  if (m_pendingName.isEmpty()) return;
  if (m_pendingFolder != m_currentFolder) {
    m_pendingName.clear();
    return;
  }
  const QModelIndex parent = m_details->rootIndex();
  QModelIndex target;
  for (int row = 0; row < m_proxy->rowCount(parent); ++row) {
    const QModelIndex index = m_proxy->index(row, 0, parent);
    if (index.data().toString().compare(m_pendingName, Qt::CaseInsensitive) == 0) {
      target = index;
      break;
    }
  }
  if (!target.isValid()) return;  // the row may still be on its way
  m_pendingName.clear();
  QAbstractItemView* view = activeListView();
  m_selecting = true;
  view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_selecting = false;
  view->scrollTo(target, QAbstractItemView::EnsureVisible);
}

void FolderBrowser::onSelectionChanged() {
  // Once the user has chosen, a name still waiting to be selected is given up.
  if (!m_selecting) m_pendingName.clear();
  emit selectionChanged();
}

void FolderBrowser::clearSelection() {
  QItemSelectionModel* selection = m_details->selectionModel();
  if (selection->hasSelection() || selection->currentIndex().isValid()) {
    // Cleared without the selection model's signals: the views would otherwise work
    // out the screen area of every selected range one by one, which takes seconds once
    // a fully selected list of 20,000 rows has been sorted into 20,000 ranges.
    const QSignalBlocker quiet(selection);
    selection->clear();
    m_details->viewport()->update();
    m_icons->viewport()->update();
  }
  emit selectionChanged();
}

void FolderBrowser::holdList() {
  clearSelection();
  m_treeSync->stop();
  // The rows read so far stay in the model; the next refresh makes a new one.
  m_files->setOption(QFileSystemModel::DontWatchForChanges, true);
}

QStandardItem* FolderBrowser::childHolding(QStandardItem* item, const QString& folder) const {
  for (int i = 0; i < item->rowCount(); ++i) {
    QStandardItem* child = item->child(i);
    if (within(folder, child->data(kPathRole).toString())) return child;
  }
  return nullptr;
}

void FolderBrowser::navigate(const QString& path) {
  if (!m_built) return;
  const int slash = path.lastIndexOf('/');
  const QString folderPart = slash < 0 ? path : (slash == 0 ? QString("/") : path.left(slash));
  const QString namePart = slash < 0 ? QString() : path.mid(slash + 1);
  const QString folder =
      QFileInfo(folderPart).isDir() ? QDir::cleanPath(QFileInfo(folderPart).absoluteFilePath()) : QString();
  QStandardItem* current = m_root;
  if (!folder.isEmpty()) {
    // Start under the root child holding the path most closely (Home before File System).
    QStandardItem* start = nullptr;
    for (int i = 0; i < m_root->rowCount(); ++i) {
      QStandardItem* child = m_root->child(i);
      const QString base = child->data(kPathRole).toString();
      if (within(folder, base) && (start == nullptr || base.size() > start->data(kPathRole).toString().size()))
        start = child;
    }
    while (start != nullptr) {
      current = start;
      m_tree->expand(current->index());
      fillChildren(current);
      start = childHolding(current, folder);
      // A folder made since the tree last looked: read the subfolders again.
      if (start == nullptr && QDir(current->data(kPathRole).toString()) != QDir(folder)) {
        syncChildren(current);
        start = childHolding(current, folder);
      }
    }
  }
  // The name is selected only in the folder it was given for.
  const QString reached = current == m_root ? QString() : current->data(kPathRole).toString();
  const bool found = !reached.isEmpty() && QDir(reached) == QDir(folder);
  m_pendingName = found ? namePart : QString();
  m_pendingFolder = found ? reached : QString();
  m_tree->setCurrentIndex(current->index());
  m_tree->scrollTo(current->index());
  onTreeSelection(current->index());
}

void FolderBrowser::refresh() {
  m_pendingName.clear();
  syncChildren(selectedTreeItem());
  refillList();
}

void FolderBrowser::refillList() {
  if (m_currentFolder.isEmpty()) return;
  makeListModel();
  showFolder(m_currentFolder);
}

void FolderBrowser::setViewMode(int commandId) {
  if (commandId == cmd::kViewDetails) {
    m_stack->setCurrentWidget(m_details);
    return;
  }
  m_stack->setCurrentWidget(m_icons);
  if (commandId == cmd::kViewLargeIcons) {
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setIconSize(QSize(32, 32));
    m_icons->setGridSize(QSize(96, 72));
    m_icons->setWordWrap(true);
  } else {
    m_icons->setViewMode(QListView::ListMode);
    m_icons->setIconSize(QSize(16, 16));
    m_icons->setGridSize(QSize());
    m_icons->setWordWrap(false);
    // Small icons flow across the page; the list runs down in columns.
    m_icons->setFlow(commandId == cmd::kViewSmallIcons ? QListView::LeftToRight : QListView::TopToBottom);
    m_icons->setWrapping(true);
  }
}

void FolderBrowser::sortBy(int column, Qt::SortOrder order) {
  m_sortColumn = column;
  m_sortOrder = order;
  m_proxy->sort(column, order);
  m_details->header()->setSortIndicator(column, order);
  emit sortChanged(column);
}

void FolderBrowser::onHeaderClicked(int column) {
  // The current column turns around; another one becomes the column, ascending.
  sortBy(column,
         column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FolderBrowser::onActivated(const QModelIndex& index) {
  const QModelIndex first = index.sibling(index.row(), 0);
  const QString name = first.data().toString();
  const QString path = m_files->filePath(m_proxy->mapToSource(first));
  if (QFileInfo(path).isDir()) {
    navigate(path + "/");
    return;
  }
  if (haslockedsuffix(name.toStdString())) {
    showInformation(m_details, QStringLiteral("Mirolvanta"),
                    QCoreApplication::translate("FolderBrowser", kLockedMessage));
    return;
  }
  openFile(path);
}

void FolderBrowser::openCurrent() {
  const QModelIndex current = m_details->selectionModel()->currentIndex();
  if (current.isValid()) onActivated(current);
}

QStringList FolderBrowser::selectedPaths() const {
  QModelIndexList rows = m_details->selectionModel()->selectedRows(0);
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList paths;
  const QModelIndex shown = m_details->rootIndex();
  for (const QModelIndex& row : rows)
    if (row.parent() == shown) paths << m_files->filePath(m_proxy->mapToSource(row));  // rows on screen only
  return paths;
}

bool FolderBrowser::hasSelection() const { return m_details->selectionModel()->hasSelection(); }

int FolderBrowser::firstSelectedRow() const {
  int first = -1;
  for (const QModelIndex& row : m_details->selectionModel()->selectedRows(0))
    if (first < 0 || row.row() < first) first = row.row();
  return first;
}

QStringList FolderBrowser::rowNames() const {
  QStringList names;
  const QModelIndex parent = m_details->rootIndex();
  for (int row = 0; row < m_proxy->rowCount(parent); ++row) names << m_proxy->index(row, 0, parent).data().toString();
  return names;
}

}  // namespace mirolvanta::gui
