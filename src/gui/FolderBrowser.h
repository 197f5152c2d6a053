#pragma once
// The folder tree and the file list of the main window.
//
// The tree's root "Desktop" holds Home, the Desktop folder, the file system root and the
// mounted volumes; below them only folders, filled when first expanded. The list shows
// the selected folder's files and folders (hidden ones, whose names begin with a dot,
// are left out) with the columns Name, Size, Type and Modified, in one of four view
// modes, sorted by one column. The list is a QFileSystemModel, which reads folders on
// its own thread, behind a proxy that sorts on cached keys, so even a folder of tens of
// thousands of files keeps the window responsive.

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QFileSystemModel;
class QListView;
class QModelIndex;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;
class QWidget;

namespace mirolvanta::gui {

class FileListModel;
class UnsortedFileSystemModel;

class FolderBrowser : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPathRole = Qt::UserRole + 1;  // a tree item's folder path
  static constexpr int kFilledRole = Qt::UserRole + 2;

  FolderBrowser(QTreeView* tree, QWidget* listParent, QObject* parent = nullptr);
  ~FolderBrowser() override;

  // Builds the tree (once, on the window's first idle); then navigates to `startPath`
  // when one is given, else selects the root.
  void build(const QString* startPath);
  // Opens the folder part of `path` in the tree and selects its name part in the list
  // (whole name, case-insensitive); the root when nothing of it can be found.
  void navigate(const QString& path);
  void refresh();
  void setViewMode(int commandId);
  void sortBy(int column, Qt::SortOrder order);
  void onHeaderClicked(int column);

  // Full paths of the selected rows of the folder shown, in ascending row order; empty
  // with no selection.
  [[nodiscard]] QStringList selectedPaths() const;
  [[nodiscard]] bool hasSelection() const;
  [[nodiscard]] int firstSelectedRow() const;
  void clearSelection();
  void refillList();
  // For the length of a job: clears the selection and stops watching the folder shown,
  // whose rows stay on screen as they were until the next refresh. A job changing
  // thousands of files would otherwise have the list re-read and re-sorted, on the
  // window's thread, after every change.
  void holdList();
  // Opens the current row as a double-click would.
  void openCurrent();

  [[nodiscard]] QString currentFolder() const { return m_currentFolder; }
  [[nodiscard]] QAbstractItemView* activeListView() const;
  [[nodiscard]] QTreeView* detailsView() const { return m_details; }
  [[nodiscard]] QTreeView* tree() const { return m_tree; }
  [[nodiscard]] QStandardItemModel* treeModel() const { return m_treeModel; }
  // The row texts of the list in their shown order (tests and pictures).
  [[nodiscard]] QStringList rowNames() const;

  // Opening a file with its associated program; tests replace it.
  std::function<void(const QString& path)> openFile;

 signals:
  // Sort commands and view modes, so the window can keep its radio groups in step.
  void sortChanged(int column);
  void contextMenuRequested(const QPoint& globalPosition);
  // The selection of the list changed, or was cleared with the list.
  void selectionChanged();

 private:
  void fillChildren(QStandardItem* item);
  // Brings a tree item's subfolders in line with the disk, keeping the items that stay
  // (and what is open below them).
  void syncChildren(QStandardItem* item);
  void onSelectionChanged();
  void onTreeSelection(const QModelIndex& index);
  void showFolder(const QString& folder);
  void onActivated(const QModelIndex& index);
  void onDirectoryLoaded(const QString& folder);
  QStandardItem* selectedTreeItem() const;
  void selectPendingRow();
  void makeListModel();
  // The subfolder of `item` at `folder` or above it; null when there is none.
  QStandardItem* childHolding(QStandardItem* item, const QString& folder) const;

  QTreeView* m_tree;
  QStandardItemModel* m_treeModel;
  QStandardItem* m_root = nullptr;
  QStackedWidget* m_stack;
  QTreeView* m_details;
  QListView* m_icons;
  UnsortedFileSystemModel* m_files = nullptr;
  FileListModel* m_proxy = nullptr;
  QString m_currentFolder;
  int m_sortColumn = 0;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  QString m_pendingName;     // a name to select once the folder has been read...
  QString m_pendingFolder;   // ...in this folder, and nowhere else
  bool m_selecting = false;  // the pending name is being selected (not the user)
  QTimer* m_treeSync;        // gathers changes of the list into one re-read of the tree
  bool m_built = false;
};

}  // namespace mirolvanta::gui
