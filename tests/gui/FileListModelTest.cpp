// The file list's own sort over the file system model: the order people expect for each
// column, and rows that arrive or leave while a selection is held.

#include <QItemSelectionModel>
#include <QtTest>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "gui/FileListModel.h"

using namespace mirolvanta::gui;
namespace fs = std::filesystem;

namespace {

void setModified(const fs::path& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // times[0] is the access time and times[1] the modification time, both set to `seconds` with
  // zero nanoseconds.
  QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

}  // namespace

class FileListModelTest : public QObject {
  Q_OBJECT

  QStringList names() const {
    QStringList shown;
    // Column 0's display text for each row, in the list's current order.
    for (int row = 0; row < m_list->rowCount(); ++row) shown << m_list->index(row, 0).data().toString();
    return shown;
  }
  void open(const fs::path& folder, int rows) {
    // Fresh models each time; the list model takes the file system model as its source.
    m_files = std::make_unique<UnsortedFileSystemModel>();
    m_files->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    m_list = std::make_unique<FileListModel>(m_files.get(), nullptr);
    // setRootPath returns the folder's index, which showFolder shows. The file system model fills
    // in its rows later, so QTRY_COMPARE polls until `rows` appear.
    m_list->showFolder(m_files->setRootPath(QString::fromStdString(folder.string())));
    QTRY_COMPARE(m_list->rowCount(), rows);
  }

  std::unique_ptr<mirolvanta::test::TempDir> m_dir;
  std::unique_ptr<UnsortedFileSystemModel> m_files;
  std::unique_ptr<FileListModel> m_list;

 private slots:
  void init() { m_dir = std::make_unique<mirolvanta::test::TempDir>(); }
  void cleanup() {
    m_list.reset();
    m_files.reset();
    m_dir.reset();
  }

  void eachColumnSortsAsPeopleExpect_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    // Sizes: file10 3, File2 1, b.log 2, a.txt 2; times: b.log oldest, then a.txt, File2, file10.
    QTest::newRow("name") << 0 << int(Qt::AscendingOrder) << QStringList{"inner", "a.txt", "b.log", "File2", "file10"};
    // In descending order the folder moves to the end along with the names.
    QTest::newRow("name, descending") << 0 << int(Qt::DescendingOrder)
                                      << QStringList{"file10", "File2", "b.log", "a.txt", "inner"};
    // inner (a folder) first, then File2 (1 byte), a.txt and b.log (2 bytes each, tied, so by
    // name), then file10 (3 bytes).
    QTest::newRow("size, ties by name") << 1 << int(Qt::AscendingOrder)
                                        << QStringList{"inner", "File2", "a.txt", "b.log", "file10"};
    // Type names come from the desktop's file types: only the two files without an
    // extension are sure to share one, and they are next to each other by name.
    QTest::newRow("type, ties by name") << 2 << int(Qt::AscendingOrder) << QStringList{"File2", "file10"};
    // By time: inner 1000, b.log 2000, a.txt 3000, File2 4000, file10 5000.
    QTest::newRow("modified") << 3 << int(Qt::AscendingOrder)
                              << QStringList{"inner", "b.log", "a.txt", "File2", "file10"};
    QTest::newRow("modified, descending")
        << 3 << int(Qt::DescendingOrder) << QStringList{"file10", "File2", "a.txt", "b.log", "inner"};
  }
  void eachColumnSortsAsPeopleExpect() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    const fs::path work = m_dir->path();
    fs::create_directory(work / "inner");
    setModified(work / "inner", 1000);
    const struct {
      const char* name;
      std::size_t size;
      time_t modified;
    } files[] = {{"file10", 3, 5000}, {"File2", 1, 4000}, {"b.log", 2, 2000}, {"a.txt", 2, 3000}};
    for (const auto& file : files) {
      mirolvanta::test::writeBytes(work / file.name, mirolvanta::test::Bytes(file.size, 'x'));
      setModified(work / file.name, file.modified);
    }
    // Five rows: the folder and the four files.
    open(work, 5);
    m_list->sort(column, Qt::SortOrder(order));
    // For the type column, the only check is that expected[1] sits right after expected[0].
    if (column == 2) {
      QCOMPARE(names().indexOf(expected[1]), names().indexOf(expected[0]) + 1);
      return;
    }
    QCOMPARE(names(), expected);
  }

  void rowsThatArriveChangeOrLeaveKeepTheSelectionOnItsFiles() {
    const fs::path work = m_dir->path();
    // Each file holds its own one-letter name, so every file is 1 byte.
    for (const char* name : {"b", "d", "f"}) mirolvanta::test::writeText(work / name, name);
    open(work, 3);
    m_list->sort(0, Qt::AscendingOrder);
    QItemSelectionModel selection(m_list.get());
    // After the name sort, rows are b, d, f, so row 1 is "d".
    selection.select(m_list->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);  // "d"

    for (const char* name : {"a", "c", "e"}) mirolvanta::test::writeText(work / name, name);
    // a, c and e interleave, which moves "d" from row 1 to row 3; the selection must follow it.
    QTRY_COMPARE(names(), (QStringList{"a", "b", "c", "d", "e", "f"}));
    QCOMPARE(selection.selectedRows().size(), 1);
    QCOMPARE(selection.selectedRows().first().data().toString(), QString("d"));

    fs::remove(work / "b");
    fs::remove(work / "e");
    QTRY_COMPARE(names(), (QStringList{"a", "c", "d", "f"}));
    QCOMPARE(selection.selectedRows().first().data().toString(), QString("d"));
    // Mapping the selected row back to the source still gives the path of "d".
    QCOMPARE(m_files->filePath(m_list->mapToSource(selection.selectedRows().first())),
             QString::fromStdString((work / "d").string()));

    // Sorted by size, a larger file that arrives goes to the end.
    m_list->sort(1, Qt::AscendingOrder);
    // 29 bytes against 1 byte for each of the others, so a size sort puts it last.
    mirolvanta::test::writeText(work / "big", "a longer text than the others");
    QTRY_COMPARE(names().last(), QString("big"));
    // The new row ends up after "d", and the selection stays on "d".
    QCOMPARE(selection.selectedRows().first().data().toString(), QString("d"));
  }
};

QTEST_MAIN(FileListModelTest)
#include "FileListModelTest.moc"
