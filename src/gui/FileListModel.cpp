/*
 * A flat proxy over a file-system model that lists the children of one folder (m_shown) and sorts
 * them itself. m_keys holds the sort keys of each source row, m_order maps each proxy row to its
 * source row, and m_rowOf is the inverse, so indexRows must run after every change to m_order.
 * Insertions, removals and data changes in the source patch these arrays in place, putting new
 * rows at the end. A zero-delay single-shot timer then gathers them into one resort, while layout
 * changes and resets list the folder anew through rebuild.
 */
#include "gui/FileListModel.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace mirolvanta::gui {
namespace {

// Names sort by the user's language; without one (the C locale) by English rules, since
// the C collation knows neither case nor numbers and would put "Zoo" before "apple" and
// "file10" before "file2".
QLocale collationLocale() {
  // A default-constructed QLocale is the application's default locale, normally the user's.
  const QLocale user;
  return user.language() == QLocale::C ? QLocale(QLocale::English) : user;
}

}  // namespace

FileListModel::FileListModel(UnsortedFileSystemModel* files, QObject* parent)
    : QAbstractProxyModel(parent), m_files(files), m_collator(collationLocale()) {
  m_collator.setNumericMode(true);
  m_collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Single-shot with no delay: every change restarts it, so a burst of changes in one event-loop
  // pass gives one resort once control returns.
  m_resort.setSingleShot(true);
  m_resort.setInterval(0);
  connect(&m_resort, &QTimer::timeout, this, &FileListModel::resort);
  // Set before the connections, so mapping through the base class works from the first signal.
  QAbstractProxyModel::setSourceModel(files);
  connect(files, &QAbstractItemModel::rowsInserted, this, &FileListModel::onRowsInserted);
  connect(files, &QAbstractItemModel::rowsAboutToBeRemoved, this, &FileListModel::onRowsAboutToBeRemoved);
  connect(files, &QAbstractItemModel::rowsRemoved, this, &FileListModel::onRowsRemoved);
  connect(files, &QAbstractItemModel::dataChanged, this, &FileListModel::onDataChanged);
  // The file system model changes its layout only when its filters change: list anew.
  connect(files, &QAbstractItemModel::layoutChanged, this, &FileListModel::rebuild);
  connect(files, &QAbstractItemModel::modelReset, this, &FileListModel::rebuild);
}

void FileListModel::showFolder(const QModelIndex& folder) {
  // The rows follow the model's changes: the folder shown needs no second listing.
  if (m_shown.isValid() && m_shown == folder) return;
  m_shown = folder;
  rebuild();
}

void FileListModel::rebuild() {
  beginResetModel();
  m_keys.clear();
  m_order.clear();
  // With no folder shown, the list has no rows.
  const int rows = m_shown.isValid() ? m_files->rowCount(m_shown) : 0;
  m_keys.reserve(rows);
  for (int row = 0; row < rows; ++row) {
    m_keys.push_back(keysOfRow(row));
    m_order.push_back(row);
  }
  // Every column's comparison ends with the name, so the stable sort only keeps the source order
  // for equal names.
  std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) { return before(a, b); });
  indexRows();
  endResetModel();
}

void FileListModel::sort(int column, Qt::SortOrder order) {
  m_sortColumn = column;
  m_sortOrder = order;
  resort();
}

void FileListModel::resort() {
  m_resort.stop();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Views and the selection hold rows as persistent indexes: they follow their files.
  const QModelIndexList held = persistentIndexList();
  std::vector<int> heldRows;
  heldRows.reserve(held.size());
  for (const QModelIndex& index : held) heldRows.push_back(m_order[index.row()]);
  std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) { return before(a, b); });
  indexRows();
  QModelIndexList moved;
  moved.reserve(held.size());
  // Example: a held index at proxy row 0 pointing to source row 3; if source 3 sorts to proxy row
  // 5, the index moves to row 5 and keeps its column.
  for (qsizetype i = 0; i < held.size(); ++i) moved << createIndex(m_rowOf[heldRows[i]], held[i].column());
  changePersistentIndexList(held, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::indexRows() {
  m_rowOf.assign(m_order.size(), 0);
  // Example: m_order {2, 0, 1} gives m_rowOf {1, 2, 0}.
  for (std::size_t row = 0; row < m_order.size(); ++row) m_rowOf[m_order[row]] = static_cast<int>(row);
}

bool FileListModel::before(int sourceLeft, int sourceRight) const {
  // Swapping the arguments reverses every key, folder-first included, so a descending name or size
  // sort puts folders last.
  if (m_sortOrder == Qt::DescendingOrder) std::swap(sourceLeft, sourceRight);
  const Keys& a = m_keys[sourceLeft];
  const Keys& b = m_keys[sourceRight];
  // Folders come first by name and by size; type and time mix them with files.
  if ((m_sortColumn == 0 || m_sortColumn == 1) && a.folder != b.folder) return a.folder;
  // Folders compare by their size values too; a tie falls through to the name.
  if (m_sortColumn == 1 && a.size != b.size) return a.size < b.size;
  if (m_sortColumn == 2) {
    const int types = a.type.compare(b.type);
    if (types != 0) return types < 0;
  }
  if (m_sortColumn == 3 && a.modified != b.modified) return a.modified < b.modified;
  // Breaks ties for every column, and is the only key for column 0 once folder and file have been
  // separated.
  return a.name.compare(b.name) < 0;
}

FileListModel::Keys FileListModel::keysOfRow(int sourceRow) {
  const QModelIndex row = m_files->index(sourceRow, 0, m_shown);
  // Keys are taken once per row, so sorting compares stored values and collator sort keys without
  // asking the file system model again.
  return Keys{m_files->isDir(row), m_files->size(row), m_files->lastModified(row).toMSecsSinceEpoch(),
              m_collator.sortKey(m_files->fileName(row)), typeKey(m_files->type(row))};
}

QCollatorSortKey FileListModel::typeKey(const QString& type) {
  // Many files share one type string, so each distinct type's collation key is computed once and
  // cached.
  auto known = m_typeKeys.constFind(type);
  if (known == m_typeKeys.constEnd()) known = m_typeKeys.insert(type, m_collator.sortKey(type));
  return *known;
}

bool FileListModel::shows(const QModelIndex& sourceParent) const {
  return m_shown.isValid() && sourceParent == m_shown;
}

bool FileListModel::shownFolderWithin(const QModelIndex& sourceParent, int first, int last) const {
  // Walks from the shown folder up through its ancestors. If any of them is among the rows being
  // removed under sourceParent, the shown folder is going away.
  for (QModelIndex folder = m_shown; folder.isValid(); folder = folder.parent())
    if (folder.parent() == sourceParent && folder.row() >= first && folder.row() <= last) return true;
  return false;
}

void FileListModel::onRowsInserted(const QModelIndex& sourceParent, int first, int last) {
  if (!shows(sourceParent)) return;
  // Example: m_order {1, 0} with one row inserted at 1: source 1 becomes 2, giving {2, 0}, and the
  // new row is appended to give {2, 0, 1}.
  const int count = last - first + 1;
  // Rows below the new ones move down in the source; the new ones are shown at the end
  // until the next sort puts them in place.
  for (int& source : m_order)
    if (source >= first) source += count;
  std::vector<Keys> added;
  added.reserve(count);
  for (int row = first; row <= last; ++row) added.push_back(keysOfRow(row));
  // m_keys is indexed by source row, so the new keys go in at first rather than at the end.
  m_keys.insert(m_keys.begin() + first, added.begin(), added.end());
  const int shown = static_cast<int>(m_order.size());
  // New rows are announced at the end so that the existing proxy rows keep their places until the
  // resort.
  beginInsertRows({}, shown, shown + count - 1);
  for (int row = first; row <= last; ++row) m_order.push_back(row);
  indexRows();
  endInsertRows();
  m_resort.start();
}

void FileListModel::onRowsAboutToBeRemoved(const QModelIndex& sourceParent, int first, int last) {
  // The shown folder or one of its ancestors is being removed: the list is emptied before its rows
  // vanish.
  if (shownFolderWithin(sourceParent, first, last)) {
    m_shown = QModelIndex();
    rebuild();
    return;
  }
  if (!shows(sourceParent)) return;
  std::vector<int> gone;
  // Proxy rows are looked up before anything changes, while m_rowOf still matches the source.
  for (int source = first; source <= last; ++source) gone.push_back(m_rowOf[source]);
  std::sort(gone.begin(), gone.end());
  // From the bottom up, a run of neighbouring rows at a time.
  for (auto end = gone.end(); end != gone.begin();) {
    // Example: gone {1, 2, 5} removes 5 first, then 1 to 2. Working from the bottom up keeps the
    // lower row numbers valid.
    auto start = end - 1;
    while (start != gone.begin() && *(start - 1) == *start - 1) --start;
    beginRemoveRows({}, *start, *(end - 1));
    m_order.erase(m_order.begin() + *start, m_order.begin() + *(end - 1) + 1);
    endRemoveRows();
    end = start;
  }
}

void FileListModel::onRowsRemoved(const QModelIndex& sourceParent, int first, int last) {
  if (!shows(sourceParent)) return;
  const int count = last - first + 1;
  // Rows after the removed range move up by count. The removed ones were already taken out of
  // m_order before the removal.
  for (int& source : m_order)
    if (source > last) source -= count;
  m_keys.erase(m_keys.begin() + first, m_keys.begin() + last + 1);
  indexRows();
}

void FileListModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  if (!shows(topLeft.parent())) return;
  // top and bottom start outside any row, so bottom stays -1 only if the range holds no rows.
  int top = static_cast<int>(m_order.size()), bottom = -1;
  for (int source = topLeft.row(); source <= bottomRight.row(); ++source) {
    m_keys[source] = keysOfRow(source);
    top = std::min(top, m_rowOf[source]);
    bottom = std::max(bottom, m_rowOf[source]);
  }
  if (bottom < 0) return;
  // One signal covers every proxy row from the lowest changed to the highest, unchanged rows
  // between them included.
  emit dataChanged(index(top, 0), index(bottom, columnCount() - 1));
  m_resort.start();
}

QModelIndex FileListModel::mapToSource(const QModelIndex& proxyIndex) const {
  // The invalid proxy root stands for the shown folder, the parent of every row listed.
  if (!proxyIndex.isValid()) return m_shown;
  return m_files->index(m_order[proxyIndex.row()], proxyIndex.column(), m_shown);
}

QModelIndex FileListModel::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid() || !shows(sourceIndex.parent())) return {};
  const int row = sourceIndex.row();
  // Guards against a source row the arrays do not yet hold.
  if (row < 0 || row >= static_cast<int>(m_rowOf.size())) return {};
  return createIndex(m_rowOf[row], sourceIndex.column());
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column);
}

QModelIndex FileListModel::parent(const QModelIndex&) const { return {}; }

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_order.size());
}

// Four columns, matching the four headers: name, size, type, modified.
int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

bool FileListModel::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && !m_order.empty(); }

// Lazy listing is passed to the source for the shown folder; the rows it fetches arrive through
// onRowsInserted.
bool FileListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && m_shown.isValid() && m_files->canFetchMore(m_shown);
}

void FileListModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid() && m_shown.isValid()) m_files->fetchMore(m_shown);
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
    return QStringList{tr("Name"), tr("Size"), tr("Type"), tr("Modified")}.at(section);
  if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == 1)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return QAbstractProxyModel::headerData(section, orientation, role);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // Sizes are right-aligned in their cells, matching the header.
  if (role == Qt::TextAlignmentRole && index.column() == 1) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return QAbstractProxyModel::data(index, role);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Worked out here rather than asked of the file system model (a name lookup per row):
  // a selection asks for the flags of every selected row, over and over.
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
  // Files are marked as never having children, which spares views from asking.
  if (!m_keys[m_order[index.row()]].folder) flags |= Qt::ItemNeverHasChildren;
  return flags;
}

}  // namespace mirolvanta::gui
