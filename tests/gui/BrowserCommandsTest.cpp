// Browsing and the commands on selections, through the real main window, offscreen.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "TestSupport.h"
#include "credentials/Credentials.h"
#include "engine/LockedFileCodec.h"
#include "fileops/FileOperations.h"
#include "fileops/JobRunner.h"
#include "gui/CommandIds.h"
#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordGate.h"
#include "gui/ProgressDialog.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
using mirolvanta::test::Bytes;
namespace fs = std::filesystem;

namespace {

// Locks a file under a password that is not the stored one.
#define ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(path)                      \
  do {                                                                  \
    OperationContext context;                                           \
    QVERIFY(lockpath(path, "another password", context));               \
  } while (false)

// Answers every question with `answer` and records what was shown.
struct Answers {
  explicit Answers(bool answer) {
    previous = setMessagePresenter([this, answer](QWidget*, const ShownMessage& m) {
      shown.push_back(m);
      return answer;
    });
  }
  ~Answers() { setMessagePresenter(previous); }
  std::vector<ShownMessage> shown;
  MessagePresenter previous;
};

// Runs `action` on the next modal dialog or popup as soon as one is open.
void whenModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* modal = QApplication::activePopupWidget();
    if (modal == nullptr) modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start(20);
}

}  // namespace

class BrowserCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_home = std::make_unique<test::ScopedConfigHome>();
    m_dir = std::make_unique<test::TempDir>();
    EnsureConfigFile();
    setpassword("pw");
    setVerifiedPassword("pw");
    m_window = std::make_unique<MainWindow>(true);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());  // window shortcuts need an active window
    m_window->buildBrowserNow();
  }
  void cleanup() {
    m_window.reset();
    m_dir.reset();
    m_home.reset();
  }

  void lockUnlockAndShredTheSelection() {
    const fs::path work = folderWithFiles(7);  // f0.txt .. f6.txt
    open(work);
    select({3, 5});
    m_window->action(cmd::kLock)->trigger();  // the Edit menu's Lock
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt", "f2.txt", "f3.txt.mirolvanta", "f4.txt",
                                                     "f5.txt.mirolvanta", "f6.txt"}));
    QTRY_COMPARE(browser()->firstSelectedRow(), 3);
    QCOMPARE(browser()->detailsView()->currentIndex().row(), 3);

    select({0});
    QApplication::setActiveWindow(m_window.get());
    QTest::keySequence(m_window.get(), QKeySequence("Ctrl+E"));
    QTRY_VERIFY(browser()->rowNames().contains("f0.txt.mirolvanta"));

    select({1});
    QStringList entries;
    whenModal([&entries](QWidget* popup) {
      auto* menu = qobject_cast<QMenu*>(popup);
      for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "-" : a->text());
      for (QAction* a : menu->actions())
        if (a->text() == "Lock") menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    m_window->showContextMenu(QPoint(10, 10));
    QTRY_VERIFY(browser()->rowNames().contains("f1.txt.mirolvanta"));
    QCOMPARE(entries, (QStringList{"Lock", "Unlock", "Shred", "Change Password", "-", "Open"}));

    const QStringList locked = browser()->rowNames();
    QList<int> rows;
    for (int i = 0; i < locked.size(); ++i) rows << i;
    select(rows);
    m_window->action(cmd::kUnlock)->trigger();
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"}));
    for (int i = 0; i < 7; ++i)
      QCOMPARE(test::readBytes(work / ("f" + std::to_string(i) + ".txt")), contentOf(i));

    select({2, 4});
    {
      Answers no(false);
      m_window->action(cmd::kShred)->trigger();
      QCOMPARE(no.shown.size(), std::size_t{1});
      QCOMPARE(no.shown[0].caption, QString("Warning"));
      QCOMPARE(no.shown[0].text, QString("Do you really want to shred the file?"));
    }
    QCOMPARE(browser()->rowNames().size(), 7);
    {
      Answers yes(true);
      m_window->action(cmd::kShred)->trigger();
      QCOMPARE(yes.shown.size(), std::size_t{1});  // asked once for both rows
    }
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt", "f3.txt", "f5.txt", "f6.txt"}));
  }

  void failedItemsAreSummedUpInTheStatusBar() {
    const fs::path work = folderWithFiles(2);
    ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(work / "f0.txt");
    open(work);
    QTRY_VERIFY(browser()->rowNames().contains("f0.txt.mirolvanta"));
    select({0, 1});
    m_window->action(cmd::kUnlock)->trigger();
    QTRY_COMPARE(m_window->statusBar()->currentMessage(), QString("1 item could not be unlocked: wrong password"));
    QVERIFY(fs::exists(work / "f0.txt.mirolvanta"));  // nothing lost
  }

  void nothingSelectedDoesNothing() {
    open(folderWithFiles(2));
    Answers yes(true);
    for (const int id : {cmd::kLock, cmd::kUnlock, cmd::kShred}) m_window->onCommand(id);
    QVERIFY(yes.shown.empty());
    QCOMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt"}));
  }

  void aHundredFilesAskFirst() {
    const fs::path work = m_dir->path() / "many";
    fs::create_directories(work / "sub");
    for (int i = 0; i < 99; ++i) test::writeText(work / "sub" / ("x" + std::to_string(i)), "x");
    test::writeText(work / "single", "y");
    open(work);
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"sub", "single"}));  // folders first
    select({1});  // "single": one file asks nothing
    {
      Answers no(false);
      m_window->action(cmd::kLock)->trigger();
      QVERIFY(no.shown.empty());
    }
    QTRY_VERIFY(fs::exists(work / "single.mirolvanta"));
    test::writeText(work / "sub" / "x99", "x");
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"sub", "single.mirolvanta"}));
    select({0});  // "sub" holds 100 files
    {
      Answers no(false);
      m_window->action(cmd::kLock)->trigger();
      QCOMPARE(no.shown.size(), std::size_t{1});
      QCOMPARE(no.shown[0].text, QString(kLargeLockQuestion));
      QCOMPARE(no.shown[0].caption, QString("Mirolvanta"));
    }
    QVERIFY(fs::is_directory(work / "sub"));
    {
      Answers yes(true);
      m_window->action(cmd::kLock)->trigger();
    }
    QTRY_VERIFY(fs::exists(work / "sub.dir.mirolvanta"));
  }

  void cancelLetsTheItemInHandFinish_data() {
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("title bar close") << true;
  }
  void cancelLetsTheItemInHandFinish() {
    QFETCH(bool, titleBar);
    const fs::path work = m_dir->path() / "big";
    fs::create_directories(work);
    // Large enough that the second item is still in hand when the watcher sees the first done.
    for (int i = 0; i < 5; ++i) test::writeBytes(work / ("b" + std::to_string(i)), test::patternBytes(24 << 20, i));
    open(work);
    select({0, 1, 2, 3, 4});
    whenModal([titleBar](QWidget* modal) {
      auto* dialog = qobject_cast<ProgressDialog*>(modal);
      QVERIFY(dialog != nullptr);
      // Cancel while the second item (b3: the last is done first) is being locked.
      auto* watch = new QTimer(dialog);
      QObject::connect(watch, &QTimer::timeout, dialog, [dialog, titleBar, watch] {
        if (dialog->job().processedItems() < 1) return;
        watch->stop();
        if (titleBar) dialog->close();
        else QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
      });
      watch->start(10);
    });
    m_window->action(cmd::kLock)->trigger();
    QTRY_VERIFY(fs::exists(work / "b4.mirolvanta"));
    QVERIFY(fs::exists(work / "b3.mirolvanta"));  // the item in hand finished
    for (const char* untouched : {"b0", "b1", "b2"}) QVERIFY(fs::exists(work / untouched));
  }

  void sortingViewModesNavigationAndDoubleClick() {
    const fs::path work = m_dir->path() / "sorted";
    fs::create_directories(work / "inner");
    test::writeBytes(work / "a.txt", Bytes(3000, 'a'));
    test::writeBytes(work / "b.txt", Bytes(1000, 'b'));
    test::writeBytes(work / "c.txt", Bytes(2000, 'c'));
    test::writeText(work / ".hidden", "not listed");
    open(work);
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"inner", "a.txt", "b.txt", "c.txt"}));
    auto* header = browser()->detailsView()->header();
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(header->model()->headerData(3, Qt::Horizontal).toString(), QString("Modified"));
    QCOMPARE(header->sectionSize(0), 200);

    emit header->sectionClicked(1);  // Size, ascending
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"inner", "b.txt", "c.txt", "a.txt"}));
    emit header->sectionClicked(1);  // Size again: descending (folders then come last)
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"a.txt", "c.txt", "b.txt", "inner"}));
    QVERIFY(m_window->action(cmd::kSortFirst + 1)->isChecked());
    m_window->onCommand(cmd::kRefresh);
    QTRY_COMPARE(browser()->rowNames().size(), 4);
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"a.txt", "c.txt", "b.txt", "inner"}));

    m_window->onCommand(cmd::kViewLargeIcons);
    QVERIFY(m_window->action(cmd::kViewLargeIcons)->isChecked());
    m_window->onCommand(cmd::kViewDetails);
    QCOMPARE(header->count(), 4);
    QCOMPARE(header->sectionSize(0), 200);

    browser()->navigate(QString::fromStdString((work / "c.txt").string()));
    QTRY_COMPARE(browser()->detailsView()->currentIndex().data().toString(), QString("c.txt"));
    // Into a folder not shown before: the tree opens it and the name is selected.
    test::writeText(work / "inner" / "deep.txt", "d");
    browser()->navigate(QString::fromStdString((work / "inner" / "DEEP.txt").string()));
    QTRY_COMPARE(browser()->detailsView()->currentIndex().data().toString(), QString("deep.txt"));
    browser()->navigate(QString::fromStdString((work / "c.txt").string()));
    QTRY_COMPARE(browser()->detailsView()->currentIndex().data().toString(), QString("c.txt"));
    QCOMPARE(browser()->tree()->currentIndex().data(FolderBrowser::kPathRole).toString(),
             QString::fromStdString(work.string()));

    test::writeText(work / "secret.txt.mirolvanta", "x");
    QStringList opened;
    browser()->openFile = [&](const QString& path) { opened << path; };
    m_window->onCommand(cmd::kRefresh);
    QTRY_VERIFY(browser()->rowNames().contains("secret.txt.mirolvanta"));
    Answers ok(true);
    for (int row = 0; row < browser()->rowNames().size(); ++row) {
      const QModelIndex index = browser()->detailsView()->model()->index(row, 0, browser()->detailsView()->rootIndex());
      if (index.data().toString() == "secret.txt.mirolvanta" || index.data().toString() == "b.txt")
        emit browser()->detailsView()->activated(index);
    }
    QCOMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].text, QString("This file is locked. Click Unlock to open the file."));
    QCOMPARE(opened, QStringList{QString::fromStdString((work / "b.txt").string())});
  }

 private:
  FolderBrowser* browser() { return m_window->browser(); }
  static Bytes contentOf(int i) { return test::patternBytes(1000 + 37 * static_cast<std::size_t>(i), i); }
  fs::path folderWithFiles(int count) {
    const fs::path work = m_dir->path() / "work";
    fs::create_directories(work);
    for (int i = 0; i < count; ++i) test::writeBytes(work / ("f" + std::to_string(i) + ".txt"), contentOf(i));
    return work;
  }
  void open(const fs::path& folder) {
    browser()->navigate(QString::fromStdString(folder.string()) + "/");
    QTRY_COMPARE(browser()->currentFolder(), QString::fromStdString(folder.string()));
    QTRY_VERIFY(!browser()->rowNames().isEmpty());
  }
  void select(const QList<int>& rows) {
    QAbstractItemView* view = browser()->detailsView();
    view->selectionModel()->clearSelection();
    for (const int row : rows) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      if (row == rows.first()) view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
  }

  std::unique_ptr<test::ScopedConfigHome> m_home;
  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(BrowserCommandsTest)
#include "BrowserCommandsTest.moc"
