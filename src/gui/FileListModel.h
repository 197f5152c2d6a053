#pragma once
// The file list's rows: the entries of one folder of the file system model, as a flat
// list sorted as file managers sort.
//
// The order: by name with folders first, or by size (folders first), type or
// modification time, ties broken by name, names compared as people read them ("file2"
// before "file10", case ignored); descending turns the whole order around. Each row's
// sort keys are worked out once, when the row arrives or changes, and a sort compares
// only them. The file system model's own sort works them out again in every comparison
// (collating both names, converting both times to local time) and runs after every
// batch of rows it takes in, and a general sorting proxy asks the model for two indexes
// per comparison (a name lookup each): each stalls the window for hundreds of
// milliseconds on a folder of 20,000 files. Here such a sort takes a few tens.

#include <QAbstractProxyModel>
#include <QCollator>
#include <QFileSystemModel>
#include <QHash>
#include <QPersistentModelIndex>
#include <QTimer>
#include <vector>

namespace mirolvanta::gui {

// A file system model that leaves its rows in the order they were read: the file list
// sorts them itself.
class UnsortedFileSystemModel : public QFileSystemModel {
 public:
  using QFileSystemModel::QFileSystemModel;
  void sort(int, Qt::SortOrder) override {}
};

class FileListModel : public QAbstractProxyModel {
  Q_OBJECT
 public:
  FileListModel(UnsortedFileSystemModel* files, QObject* parent);

  // Lists the entries of `folder`, an index of the file system model.
  void showFolder(const QModelIndex& folder);
  void sort(int column, Qt::SortOrder order) override;

  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Keys {  // made only by keysOfRow: a collation key has no empty value
    bool folder;
    qint64 size;
    qint64 modified;  // milliseconds since the epoch
    QCollatorSortKey name;
    QCollatorSortKey type;
  };
  [[nodiscard]] Keys keysOfRow(int sourceRow);
  [[nodiscard]] QCollatorSortKey typeKey(const QString& type);
  [[nodiscard]] bool before(int sourceLeft, int sourceRight) const;
  [[nodiscard]] bool shows(const QModelIndex& sourceParent) const;
  [[nodiscard]] bool shownFolderWithin(const QModelIndex& sourceParent, int first, int last) const;
  void rebuild();
  void resort();
  void indexRows();
  void onRowsInserted(const QModelIndex& sourceParent, int first, int last);
  void onRowsAboutToBeRemoved(const QModelIndex& sourceParent, int first, int last);
  void onRowsRemoved(const QModelIndex& sourceParent, int first, int last);
  void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

  UnsortedFileSystemModel* m_files;
  QPersistentModelIndex m_shown;
  QCollator m_collator;
  int m_sortColumn = 0;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  std::vector<Keys> m_keys;  // by source row
  std::vector<int> m_order;  // source row of each shown row
  std::vector<int> m_rowOf;  // shown row of each source row
  QHash<QString, QCollatorSortKey> m_typeKeys;
  QTimer m_resort;  // gathers arriving and changed rows into one sort
};

}  // namespace mirolvanta::gui
