// Browsing and the commands on selections, through the real main window, offscreen.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>
#include <functional>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "credentials/Credentials.h"
#include "compat/LockedFileCodec.h"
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
#define ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(path)        \
  do {                                                    \
    OperationContext context;                             \
    QVERIFY(lockpath(path, "another password", context)); \
  } while (false)

using mirolvanta::guitest::Answers;
using mirolvanta::guitest::whenModal;

}  // namespace

// Each test slot runs on its own config home, temporary folder and signed-in main window, made in
// init and dropped in cleanup; the private helpers below drive that window as a user would and
// wait with QTRY_* for the folder list to catch up.
class BrowserCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this before every test slot, so no test sees files, settings or selections left
  // by another.
  void init() {
    m_home = std::make_unique<test::ScopedConfigHome>();
    m_dir = std::make_unique<test::TempDir>();
    // Signs in with "pw" after the config home exists, so the password is kept there; tests that
    // lock with "pw" expect intact files, while ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD uses a
    // different password to make items fail to unlock.
    guitest::signIn("pw");
    m_window = std::make_unique<MainWindow>(true);
    // Items locked with another password are skipped when asked about (PasswordChangeTest
    // answers the question).
    m_window->askOtherPassword = [](int, const auto&) { return std::optional<MainWindow::OtherPassword>(); };
    // Shown before the browser is built, and made active, so key sequences sent to the window
    // reach its shortcuts.
    m_window->show();
    QApplication::setActiveWindow(m_window.get());  // window shortcuts need an active window
    m_window->buildBrowserNow();
  }
  // Undone in the reverse order of init: the window goes first, while the folder it shows and the
  // config home still exist.
  void cleanup() {
    m_window.reset();
    m_dir.reset();
    m_home.reset();
  }

  // Seven files are locked by the Lock action, the Ctrl+E key and the context menu, then unlocked
  // and checked byte for byte, then shredded after a No and a Yes.
  void lockUnlockAndShredTheSelection() {
    const fs::path work = folderWithFiles(7);  // f0.txt .. f6.txt
    open(work);
    // Rows 3 and 5 are f3.txt and f5.txt; only these gain the .mirolvanta suffix below.
    select({3, 5});
    m_window->action(cmd::kLock)->trigger();  // the Edit menu's Lock
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt", "f2.txt", "f3.txt.mirolvanta", "f4.txt",
                                                     "f5.txt.mirolvanta", "f6.txt"}));
    // The list is read anew and the program selects nothing: the commands wait for the user.
    QCOMPARE(browser()->firstSelectedRow(), -1);
    // With no selection after the reread, Lock has nothing to act on and stays disabled.
    QVERIFY(!m_window->action(cmd::kLock)->isEnabled());
    QCOMPARE(statusShown(), QString("2 items locked."));
    // A hover tip (a toolbar button's) covers the result only while it is shown.
    QStatusTipEvent hover(m_window->action(cmd::kUnlock)->statusTip()), left{QString()};
    // A tip then an empty tip, as a hover starts and ends; the label must return to the earlier
    // result.
    QApplication::sendEvent(m_window.get(), &hover);
    QApplication::sendEvent(m_window.get(), &left);
    QCOMPARE(statusShown(), QString("2 items locked."));

    select({0});
    // Made active again before the key, since showing and events can change the active window.
    QApplication::setActiveWindow(m_window.get());
    // Ctrl+E is Lock's shortcut (the key table in commandsNeverReachAFolderNoLongerShown maps
    // Ctrl+D to Unlock and Ctrl+R to Shred).
    QTest::keySequence(m_window.get(), QKeySequence("Ctrl+E"));
    QTRY_VERIFY(browser()->rowNames().contains("f0.txt.mirolvanta"));

    select({1});
    QStringList entries;
    // The handler is armed before the menu opens because it drives the menu from inside: it
    // records each entry ("-" for a separator), makes Lock the active action and presses Return.
    whenModal([&entries](QWidget* popup) {
      auto* menu = qobject_cast<QMenu*>(popup);
      for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "-" : a->text());
      for (QAction* a : menu->actions())
        if (a->text() == "Lock") menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    m_window->showContextMenu(QPoint(10, 10));
    QTRY_VERIFY(browser()->rowNames().contains("f1.txt.mirolvanta"));
    // The expected order of the context menu, with Open after a separator.
    QCOMPARE(entries, (QStringList{"Lock", "Unlock", "Shred", "Verify", "Change Password", "-", "Open"}));

    // Row indexes are taken from the names on screen now, whatever suffixes they carry, so every
    // one of the seven rows is selected.
    const QStringList locked = browser()->rowNames();
    QList<int> rows;
    for (int i = 0; i < locked.size(); ++i) rows << i;
    select(rows);
    m_window->action(cmd::kUnlock)->trigger();
    QTRY_COMPARE(browser()->rowNames(),
                 (QStringList{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"}));
    // Each unlocked file must hold exactly what folderWithFiles wrote, which differs in length and
    // pattern per file.
    for (int i = 0; i < 7; ++i) QCOMPARE(test::readBytes(work / ("f" + std::to_string(i) + ".txt")), contentOf(i));

    select({2, 4});
    {
      // Within this block every message box is answered No and recorded in shown; leaving the
      // block ends that.
      Answers no(false);
      m_window->action(cmd::kShred)->trigger();
      QCOMPARE(no.shown.size(), std::size_t{1});
      QCOMPARE(no.shown[0].caption, QString("Warning"));
      QCOMPARE(no.shown[0].text, QString("Do you really want to shred the file?"));
    }
    // Declining the question shreds nothing: all seven rows remain.
    QCOMPARE(browser()->rowNames().size(), 7);
    {
      Answers yes(true);
      m_window->action(cmd::kShred)->trigger();
      QCOMPARE(yes.shown.size(), std::size_t{1});  // asked once for both rows
    }
    // Only f2.txt and f4.txt, the rows selected before the Yes, are gone.
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt", "f3.txt", "f5.txt", "f6.txt"}));
  }

  // A file with another name: lock and shred ask first; with No it is left as it is and
  // the summary says why, with Yes the command goes ahead.
  void aFileWithAnotherNameIsAskedAbout() {
    // Two files; ::link then gives f1.txt a second hard link outside the folder, so both names
    // share one content.
    const fs::path work = folderWithFiles(2);
    QCOMPARE(::link((work / "f1.txt").c_str(), (m_dir->path() / "elsewhere").c_str()), 0);
    open(work);
    select({1});
    {
      Answers no(false);
      m_window->action(cmd::kLock)->trigger();
      // Two messages: the question about the other name, then the summary, whose details say why
      // the item was left.
      QTRY_COMPARE(no.shown.size(), std::size_t{2});
      QCOMPARE(no.shown[0].text, QString("\"f1.txt\" has another name: its content would stay readable there."));
      QVERIFY(no.shown[1].details.contains("has another name: its content would stay readable there"));
    }
    // With No the file is neither locked nor changed.
    QCOMPARE(test::readBytes(work / "f1.txt"), contentOf(1));
    // The list is read anew after the job, which clears a selection made before it.
    QTRY_VERIFY((select({1}), m_window->action(cmd::kShred)->isEnabled()));
    {
      Answers yes(true);
      m_window->action(cmd::kShred)->trigger();
      // shown[0] was the shred question; shown[1] is the warning about the other names.
      QTRY_VERIFY(!fs::exists(work / "f1.txt"));
      QCOMPARE(yes.shown[1].text, QString("\"f1.txt\" has other names: after shredding they hold random bytes."));
    }
    // The other name shares the shredded content, so it no longer reads as the original bytes.
    QVERIFY(test::readBytes(m_dir->path() / "elsewhere") != contentOf(1));
  }

  // Runs the failure check once with the status bar visible and once hidden.
  void failedItemsAreListedInAMessageAndTheStatusBar_data() {
    QTest::addColumn<bool>("statusBarShown");
    QTest::newRow("status bar shown") << true;
    QTest::newRow("status bar hidden") << false;
  }
  // f0 and f2 are locked under another password and f1 is plain; unlocking all three must fail for
  // exactly two, report both, and lose nothing.
  void failedItemsAreListedInAMessageAndTheStatusBar() {
    QFETCH(bool, statusBarShown);
    const fs::path work = folderWithFiles(3);
    ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(work / "f0.txt");
    ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(work / "f2.txt");
    // kStatusBar toggles the bar off for the hidden row; the following compare confirms the state.
    if (!statusBarShown) m_window->onCommand(cmd::kStatusBar);
    QCOMPARE(m_window->statusBar()->isVisible(), statusBarShown);
    open(work);
    // Waits until the list shows the locked name, as open only waits for a non-empty list.
    QTRY_VERIFY(browser()->rowNames().contains("f0.txt.mirolvanta"));
    select({0, 1, 2});
    Answers ok(true);
    m_window->action(cmd::kUnlock)->trigger();
    // The label's text is checked even when the bar is hidden, so the result is kept either way.
    QTRY_COMPARE(statusShown(), QString("2 items could not be unlocked: wrong password"));
    QCOMPARE(ok.shown.size(), std::size_t{1});  // a message the user must dismiss
    QCOMPARE(ok.shown[0].kind, MessageKind::Error);
    QCOMPARE(ok.shown[0].text, QString("2 items could not be unlocked."));
    // f2 is reported before f0: rows are processed from the last one back.
    QCOMPARE(ok.shown[0].details, QString("f2.txt.mirolvanta: wrong password\nf0.txt.mirolvanta: wrong password"));
    // The failed files keep their locked form and the plain one stays plain.
    QVERIFY(fs::exists(work / "f0.txt.mirolvanta"));  // nothing lost
    QVERIFY(fs::exists(work / "f1.txt"));
  }

  // onCommand is called directly, bypassing disabled actions; with nothing selected no message may
  // appear and no row change.
  void nothingSelectedDoesNothing() {
    open(folderWithFiles(2));
    Answers yes(true);
    for (const int id : {cmd::kLock, cmd::kUnlock, cmd::kShred, cmd::kVerify}) m_window->onCommand(id);
    QVERIFY(yes.shown.empty());
    QCOMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt"}));
  }

  // Verify from the Tools menu lists each item that is not intact with its reason, and
  // from the right-click menu says when all are; nothing changes, the selection stays.
  void verifySaysWhatIsNotIntactAndChangesNothing() {
    // Four files become: f0 intact under "pw", f1 under another password, f2 damaged under "pw",
    // f3 never locked.
    const fs::path work = folderWithFiles(4);
    {
      OperationContext context;
      QVERIFY(lockpath(work / "f0.txt", "pw", context));
      QVERIFY(lockpath(work / "f2.txt", "pw", context));
    }
    ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(work / "f1.txt");
    // Owner write is added so writeBytes can overwrite the locked file.
    fs::permissions(work / "f2.txt.mirolvanta", fs::perms::owner_write, fs::perm_options::add);
    Bytes damaged = test::readBytes(work / "f2.txt.mirolvanta");
    // Flipping one bit of byte 400 damages f2's locked content without changing its length.
    damaged[400] ^= 0x20;
    test::writeBytes(work / "f2.txt.mirolvanta", damaged);
    // A snapshot of the folder, compared after Verify to show that it changed nothing.
    const auto before = test::snapshot(work);
    open(work);
    QTRY_COMPARE(browser()->rowNames(),
                 (QStringList{"f0.txt.mirolvanta", "f1.txt.mirolvanta", "f2.txt.mirolvanta", "f3.txt"}));
    select({0, 1, 2, 3});
    const QStringList selected = browser()->selectedPaths();
    {
      Answers ok(true);
      m_window->action(cmd::kVerify)->trigger();  // the Tools menu's Verify
      QCOMPARE(ok.shown.size(), std::size_t{1});
      QCOMPARE(ok.shown[0].kind, MessageKind::Error);
      // One count for each of the four files, in the kinds set up above.
      QCOMPARE(ok.shown[0].text, QString("4 locked items checked: 1 intact, 1 damaged, 1 locked with another "
                                         "password, 1 not locked."));
      const QStringList lines = ok.shown[0].details.split('\n');
      // Only three lines: the intact f0 gets none, and the order runs from the last row back.
      QCOMPARE(lines.size(), 3);  // the last row first, as every batch goes
      QCOMPARE(lines[0], QString("f3.txt: not a locked file (wrong length)"));
      QVERIFY2(lines[1].startsWith("f2.txt.mirolvanta: damaged locked file (the first damage lies before byte "),
               qPrintable(lines[1]));
      QCOMPARE(lines[2], QString("f1.txt.mirolvanta: locked with another password"));
      // The same summary stays in the status bar.
      QCOMPARE(statusShown(), ok.shown[0].text);
    }
    QCOMPARE(test::snapshot(work), before);
    QCOMPARE(browser()->selectedPaths(), selected);

    // Only f0, which is intact, so the result is an Information box rather than an Error.
    select({0});
    Answers ok(true);
    whenModal([](QWidget* popup) {
      auto* menu = qobject_cast<QMenu*>(popup);
      for (QAction* a : menu->actions())
        if (a->text() == "Verify") menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    m_window->showContextMenu(QPoint(10, 10));
    QTRY_COMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].kind, MessageKind::Information);
    QCOMPARE(ok.shown[0].text, QString("1 locked item checked: all intact."));
  }

  // Every file of one folder selected, then another folder opened in the tree: nothing
  // may act on the rows no longer on screen, whichever way the command is given.
  void commandsNeverReachAFolderNoLongerShown_data() {
    // Three commands by three ways give nine rows, named like "Lock by key".
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("way");
    for (const auto& [id, name] : {std::pair{cmd::kLock, "Lock"}, {cmd::kUnlock, "Unlock"}, {cmd::kShred, "Shred"}})
      for (const char* way : {"key", "toolbar", "context menu"})
        QTest::newRow((std::string(name) + " by " + way).c_str()) << id << QString(way);
  }
  // After every row of the first folder is selected and the tree moves to the second, no way of
  // giving the command may reach the first folder's files.
  void commandsNeverReachAFolderNoLongerShown() {
    QFETCH(int, command);
    QFETCH(QString, way);
    const fs::path first = folderWithFiles(3);
    // f1 locked under another password gives Unlock something to act on in the first folder too.
    ASSERT_LOCKED_UNDER_ANOTHER_PASSWORD(first / "f1.txt");
    const fs::path second = m_dir->path() / "second";
    fs::create_directories(second);
    test::writeText(second / "other.txt", "other");
    open(first);
    QTRY_COMPARE(browser()->rowNames().size(), 3);
    select({0, 1, 2});
    QVERIFY(m_window->action(command)->isEnabled());
    // Going through the tree, not navigate, clears the list's selection as a user's click would.
    clickTreeFolder(second);  // as the user does: the tree's current folder changes
    QTRY_COMPARE(browser()->rowNames(), QStringList{"other.txt"});
    QVERIFY(browser()->selectedPaths().isEmpty());
    QVERIFY(!m_window->action(command)->isEnabled());
    QVERIFY(!m_window->toolbarButton(command)->isEnabled());

    Answers yes(true);
    // Counts commandRouted so the test can require that no command got through.
    QSignalSpy routed(m_window.get(), &MainWindow::commandRouted);
    if (way == "key") {
      // The shortcut of each command under test.
      const char* key = command == cmd::kLock ? "Ctrl+E" : command == cmd::kUnlock ? "Ctrl+D" : "Ctrl+R";
      QApplication::setActiveWindow(m_window.get());
      QTest::keySequence(m_window.get(), QKeySequence(key));
    } else if (way == "toolbar") {
      // The large toolbar is found by its object name; the click goes to the button widget of the
      // command's action.
      auto* toolbar = m_window->findChild<QToolBar*>("bigToolbar");
      QTest::mouseClick(toolbar->widgetForAction(m_window->toolbarButton(command)), Qt::LeftButton);
    } else {
      QStringList enabled;
      whenModal([&enabled](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        for (QAction* a : menu->actions())
          if (a->isEnabled() && !a->isSeparator()) enabled << a->text();
        // Closed without choosing: only the enabled entries are of interest.
        menu->close();
      });
      m_window->showContextMenu(QPoint(10, 10));
      // With nothing selected only these two entries may be enabled.
      QCOMPARE(enabled, (QStringList{"Change Password", "Open"}));
    }
    // No signal, no message and every file in both folders unchanged.
    QCOMPARE(routed.count(), 0);
    QVERIFY(yes.shown.empty());
    QCOMPARE(test::readBytes(first / "f0.txt"), contentOf(0));
    QVERIFY(fs::exists(first / "f1.txt.mirolvanta"));
    QCOMPARE(test::readBytes(first / "f2.txt"), contentOf(2));
    QCOMPARE(test::readText(second / "other.txt"), std::string("other"));

    // Row 0 of the second folder is other.txt, the only row there.
    select({0});  // a row on screen enables the commands again
    QVERIFY(m_window->action(command)->isEnabled());
    QVERIFY(m_window->toolbarButton(command)->isEnabled());
    QCOMPARE(browser()->selectedPaths(), QStringList{QString::fromStdString((second / "other.txt").string())});
  }

  // A name waiting to be selected (a hand-over of a file not there yet) is given up once
  // the user chooses, or opens another folder; a file appearing later is not selected.
  void aLeftOverSelectionIsNeverAppliedLater() {
    // A hand-over naming a file not yet made must not select it later once the user has chosen or
    // left the folder.
    const fs::path work = folderWithFiles(2);
    const fs::path other = m_dir->path() / "other";
    fs::create_directories(other);
    test::writeText(other / "o.txt", "o");
    // late.txt does not exist yet: the folder opens with that name waiting.
    browser()->navigate(QString::fromStdString((work / "late.txt").string()));
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"f0.txt", "f1.txt"}));
    // A user selection here should cancel the waiting name.
    select({1});  // the user's choice
    test::writeText(work / "late.txt", "made outside");
    QTRY_VERIFY(browser()->rowNames().contains("late.txt"));
    // The late file appears but the user's choice, f1.txt, stays the only selection.
    QCOMPARE(browser()->selectedPaths(), QStringList{QString::fromStdString((work / "f1.txt").string())});

    // A second waiting name, given up when the user clicks another folder in the tree.
    browser()->navigate(QString::fromStdString((work / "later.txt").string()));
    QTRY_VERIFY(browser()->rowNames().contains("f0.txt"));
    clickTreeFolder(other);
    QTRY_COMPARE(browser()->rowNames(), QStringList{"o.txt"});
    // later.txt is made in both folders; neither may become selected.
    test::writeText(other / "later.txt", "x");
    test::writeText(work / "later.txt", "x");
    QTRY_VERIFY(browser()->rowNames().contains("later.txt"));
    QVERIFY(browser()->selectedPaths().isEmpty());

    // The hand-over still selects what it names.
    browser()->navigate(QString::fromStdString((work / "F0.TXT").string()));
    QTRY_COMPARE(browser()->selectedPaths(), QStringList{QString::fromStdString((work / "f0.txt").string())});
  }

  // The shred question's details name one file, list up to three names then "and N more", or list
  // two names in full.
  void questionsSayWhatTheyMean() {
    const fs::path work = folderWithFiles(5);
    open(work);
    select({2});
    {
      Answers no(false);
      m_window->action(cmd::kShred)->trigger();
      QCOMPARE(no.shown.size(), std::size_t{1});
      QCOMPARE(no.shown[0].text, QString("Do you really want to shred the file?"));
      QCOMPARE(no.shown[0].details, QString("\"f2.txt\" will be shredded."));
    }
    select({0, 1, 2, 3, 4});
    {
      Answers no(false);
      m_window->action(cmd::kShred)->trigger();
      // Five files: three names shown and the remaining two counted.
      QCOMPARE(no.shown[0].details,
               QString("5 items will be shredded: \"f0.txt\", \"f1.txt\", \"f2.txt\" and 2 more."));
    }
    select({3, 4});
    {
      Answers no(false);
      m_window->action(cmd::kShred)->trigger();
      QCOMPARE(no.shown[0].details, QString("2 items will be shredded: \"f3.txt\", \"f4.txt\"."));
    }
    // Every question was answered No, so all five rows remain.
    QCOMPARE(browser()->rowNames().size(), 5);
  }

  // A single file locks without a question; a folder holding 100 files asks first, with No leaves
  // it and with Yes locks it.
  void aHundredFilesAskFirst() {
    const fs::path work = m_dir->path() / "many";
    fs::create_directories(work / "sub");
    // 99 files in sub; the hundredth is added later, before sub is selected.
    for (int i = 0; i < 99; ++i) test::writeText(work / "sub" / ("x" + std::to_string(i)), "x");
    test::writeText(work / "single", "y");
    open(work);
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"sub", "single"}));  // folders first
    // Row 1 because folders are listed first.
    select({1});                                                          // "single": one file asks nothing
    {
      Answers no(false);
      m_window->action(cmd::kLock)->trigger();
      QVERIFY(no.shown.empty());
    }
    QTRY_VERIFY(fs::exists(work / "single.mirolvanta"));
    test::writeText(work / "sub" / "x99", "x");
    // Waits for both changes to show: single now locked and the list reread.
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"sub", "single.mirolvanta"}));
    select({0});  // "sub" holds 100 files
    {
      Answers no(false);
      m_window->action(cmd::kLock)->trigger();
      QCOMPARE(no.shown.size(), std::size_t{1});
      // The large-lock question is kLargeLockQuestion under the program's own caption, with the
      // file count in the details.
      QCOMPARE(no.shown[0].text, QString(kLargeLockQuestion));
      QCOMPARE(no.shown[0].caption, QString("Mirolvanta"));
      QCOMPARE(no.shown[0].details, QString("100 files will be locked."));
    }
    // No leaves the folder as a folder.
    QVERIFY(fs::is_directory(work / "sub"));
    {
      Answers yes(true);
      m_window->action(cmd::kLock)->trigger();
    }
    // Yes locks the folder as a whole into sub.dir.mirolvanta.
    QTRY_VERIFY(fs::exists(work / "sub.dir.mirolvanta"));
  }

  // Cancel is tried by the dialog's Cancel button and by closing it as from the title bar.
  void cancelAbandonsTheItemInHandAndSaysWhatWasDone_data() {
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("title bar close") << true;
  }
  // Five 32 MiB files (32 << 20 = 33,554,432 bytes) are locked from the last row back; the cancel
  // comes once one is done, while b3 is in hand.
  void cancelAbandonsTheItemInHandAndSaysWhatWasDone() {
    QFETCH(bool, titleBar);
    const fs::path work = m_dir->path() / "big";
    fs::create_directories(work);
    // Large enough that the second item is still in hand when the watcher sees the first done.
    for (int i = 0; i < 5; ++i) test::writeBytes(work / ("b" + std::to_string(i)), test::patternBytes(32 << 20, i));
    open(work);
    select({0, 1, 2, 3, 4});
    QString firstState;
    // The modal handler reads the status line as first shown, then polls every 10 ms with a timer
    // owned by the dialog.
    whenModal([titleBar, &firstState](QWidget* modal) {
      auto* dialog = qobject_cast<ProgressDialog*>(modal);
      QVERIFY(dialog != nullptr);
      firstState = dialog->statusLine->text();
      // Cancel while the second item (b3: the last is done first) is being locked.
      auto* watch = new QTimer(dialog);
      QObject::connect(watch, &QTimer::timeout, dialog, [dialog, titleBar, watch] {
        // processedItems reaching 1 means b4 is finished; the cancel is then given while b3 is
        // being locked.
        if (dialog->job().processedItems() < 1) return;
        watch->stop();
        if (titleBar) dialog->close();
        else QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
      });
      watch->start(10);
    });
    Answers ok(true);
    m_window->action(cmd::kLock)->trigger();
    // The status line already shows the totals when the dialog first appears.
    QCOMPARE(firstState, QString("Total files: 5; Processed files: 0"));  // never blank
    QVERIFY(fs::exists(work / "b4.mirolvanta"));
    QVERIFY(!fs::exists(work / "b3.mirolvanta"));  // the item in hand was abandoned...
    for (int i = 0; i < 4; ++i)                    // ...and it and the others are as they were
      QCOMPARE(test::readBytes(work / ("b" + std::to_string(i))), test::patternBytes(32 << 20, i));
    // No .tmp file may be left by the abandoned item.
    QCOMPARE(leftovers(work), QStringList());
    QCOMPARE(ok.shown.size(), std::size_t{1});
    // The summary counts one item done, and the status bar repeats it.
    QCOMPARE(ok.shown[0].text, QString("Cancelled: 1 of 5 items locked; the others are unchanged."));
    QCOMPARE(statusShown(), ok.shown[0].text);
  }

  // Cancel on many small files: the job stops, the summary counts what was locked, and
  // every other file is as it was.
  void cancelOnManyFilesCountsWhatWasDone() {
    // 600 small files, numbered from 1000 so every name has four digits; the job is cancelled
    // after at least 50 are done.
    const fs::path work = m_dir->path() / "many";
    fs::create_directories(work);
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i) test::writeText(work / ("m" + std::to_string(1000 + i)), std::to_string(i));
    open(work);
    QTRY_COMPARE(browser()->rowNames().size(), kFiles);
    // Selecting all 600 rows makes the lock large enough to ask first, so two messages are
    // expected below.
    browser()->detailsView()->selectAll();
    cancelWhen([](const JobRunner& job) { return job.processedItems() >= 50; });
    Answers yes(true);  // the question before a large lock, then the summary
    m_window->action(cmd::kLock)->trigger();
    int locked = 0;
    // Each file is either locked or, if not, still has its own content.
    for (int i = 0; i < kFiles; ++i) {
      const fs::path plain = work / ("m" + std::to_string(1000 + i));
      if (fs::exists(plain.string() + ".mirolvanta")) ++locked;
      else QCOMPARE(test::readText(plain), std::to_string(i));
    }
    // At least 50 because the cancel waits for that many; fewer than 600 because it stopped the
    // job.
    QVERIFY(locked >= 50 && locked < kFiles);
    QCOMPARE(leftovers(work), QStringList());
    // The large-lock question, then the cancelled summary with the count found on disk.
    QCOMPARE(yes.shown.size(), std::size_t{2});
    QCOMPARE(yes.shown[1].text, QString("Cancelled: %1 of 600 items locked; the others are unchanged.").arg(locked));
  }

  // A folder is locked file by file: a Cancel inside it counts the files locked.
  void cancelInsideAFolderCountsFiles() {
    // 400 files inside one folder; the cancel waits on filesDone, so the summary counts files, not
    // items.
    const fs::path work = m_dir->path() / "outer";
    const fs::path folder = work / "Letters";
    fs::create_directories(folder);
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) test::writeText(folder / ("l" + std::to_string(1000 + i)), std::to_string(i));
    open(work);
    // Row 0 is the folder Letters, the only entry of outer.
    select({0});
    cancelWhen([](const JobRunner& job) { return job.filesDone() >= 30; });
    Answers yes(true);  // the question before a large lock, then the summary
    m_window->action(cmd::kLock)->trigger();
    // The folder stays a folder with its files partly locked.
    QVERIFY(fs::is_directory(folder));
    int locked = 0;
    // The bool adds 1 for each file with the .mirolvanta extension.
    for (const auto& entry : fs::directory_iterator(folder)) locked += entry.path().extension() == ".mirolvanta";
    QVERIFY(locked >= 30 && locked < kFiles);
    QCOMPARE(yes.shown.size(), std::size_t{2});
    QCOMPARE(yes.shown[1].text, QString("Cancelled: %1 of 400 files locked; the rest are unchanged. Lock the folder "
                                        "again to finish.")
                                    .arg(locked));
  }

  // Cancel right away on one large file: it is left exactly as it was.
  void cancelOnALargeFileLeavesItAsItWas() {
    // One 96 MiB file, cancelled as soon as the progress dialog shows.
    const fs::path work = m_dir->path() / "large";
    fs::create_directories(work);
    const auto content = test::patternBytes(96 << 20, 9);
    test::writeBytes(work / "large.bin", content);
    open(work);
    select({0});
    whenModal(
        [](QWidget* modal) { QTest::mouseClick(qobject_cast<ProgressDialog*>(modal)->cancelButton, Qt::LeftButton); });
    Answers ok(true);
    m_window->action(cmd::kLock)->trigger();
    // The file is byte for byte as written, with no locked output and no temporary file.
    QCOMPARE(test::readBytes(work / "large.bin"), content);
    QVERIFY(!fs::exists(work / "large.bin.mirolvanta"));
    QCOMPARE(leftovers(work), QStringList());
    QCOMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].text, QString("Cancelled: the item was not locked; it is unchanged."));
  }

  // A folder made outside the program opens by double-click and by a path handed over,
  // and shows in the tree, without a refresh.
  void foldersMadeOutsideAppearAndOpen() {
    // A folder made outside appears in the list and the tree, opens on activation, and is dropped
    // from the tree once removed and its parent entered.
    const fs::path work = folderWithFiles(1);
    open(work);
    QStandardItem* workItem = treeItemOf(work);
    QVERIFY(workItem != nullptr);
    fs::create_directories(work / "made outside");
    test::writeText(work / "made outside" / "inner.txt", "i");
    QTRY_VERIFY(browser()->rowNames().contains("made outside"));
    // The tree gains the new folder from the list's reading, without a refresh.
    QTRY_VERIFY(treeItemOf(work / "made outside") != nullptr);  // the tree follows the list
    const int row = static_cast<int>(browser()->rowNames().indexOf("made outside"));
    const QModelIndex index = browser()->detailsView()->model()->index(row, 0, browser()->detailsView()->rootIndex());
    // The view's activated signal, as a double-click or Enter gives it.
    emit browser()->detailsView()->activated(index);  // double-click or Enter
    QTRY_COMPARE(browser()->currentFolder(), QString::fromStdString((work / "made outside").string()));
    QTRY_COMPARE(browser()->rowNames(), QStringList{"inner.txt"});

    // Made while another folder is shown, then handed over: found on the way.
    fs::create_directories(work / "later" / "deeper");
    // x.txt is in a folder the tree has never shown; navigating to it opens that folder and
    // selects the file.
    test::writeText(work / "later" / "deeper" / "x.txt", "x");
    browser()->navigate(QString::fromStdString((work / "later" / "deeper" / "x.txt").string()));
    QTRY_COMPARE(browser()->currentFolder(), QString::fromStdString((work / "later" / "deeper").string()));
    QTRY_COMPARE(browser()->selectedPaths(),
                 QStringList{QString::fromStdString((work / "later" / "deeper" / "x.txt").string())});

    // Removed outside: entering its parent drops it from the tree.
    fs::remove_all(work / "made outside");
    // Entering the parent again rereads it, which removes the deleted folder from the tree.
    clickTreeFolder(work);
    QTRY_VERIFY(treeItemOf(work / "made outside") == nullptr);
  }

  // Sizes 3000, 1000 and 2000 bytes give a known order by size; .hidden must never be listed.
  void sortingViewModesNavigationAndDoubleClick() {
    const fs::path work = m_dir->path() / "sorted";
    fs::create_directories(work / "inner");
    test::writeBytes(work / "a.txt", Bytes(3000, 'a'));
    test::writeBytes(work / "b.txt", Bytes(1000, 'b'));
    test::writeBytes(work / "c.txt", Bytes(2000, 'c'));
    test::writeText(work / ".hidden", "not listed");
    open(work);
    // Folders first, then names in order; .hidden is missing.
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"inner", "a.txt", "b.txt", "c.txt"}));
    auto* header = browser()->detailsView()->header();
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
    QCOMPARE(header->model()->headerData(3, Qt::Horizontal).toString(), QString("Modified"));
    // The Name column starts 200 pixels wide and keeps that width after a change of view mode.
    QCOMPARE(header->sectionSize(0), 200);

    // By size ascending: the folder stays first, then b (1000), c (2000), a (3000).
    emit header->sectionClicked(1);  // Size, ascending
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"inner", "b.txt", "c.txt", "a.txt"}));
    emit header->sectionClicked(1);  // Size again: descending (folders then come last)
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"a.txt", "c.txt", "b.txt", "inner"}));
    // Header section 1 is the second sort command, kSortFirst + 1, which must now be checked.
    QVERIFY(m_window->action(cmd::kSortFirst + 1)->isChecked());
    m_window->onCommand(cmd::kRefresh);
    // The row count is awaited first, so the order is compared on a full list.
    QTRY_COMPARE(browser()->rowNames().size(), 4);
    QTRY_COMPARE(browser()->rowNames(), (QStringList{"a.txt", "c.txt", "b.txt", "inner"}));

    m_window->onCommand(cmd::kViewLargeIcons);
    QVERIFY(m_window->action(cmd::kViewLargeIcons)->isChecked());
    m_window->onCommand(cmd::kViewDetails);
    QCOMPARE(header->count(), 4);
    // Back in Details: all four columns return and Name keeps its width.
    QCOMPARE(header->sectionSize(0), 200);

    browser()->navigate(QString::fromStdString((work / "c.txt").string()));
    QTRY_COMPARE(browser()->detailsView()->currentIndex().data().toString(), QString("c.txt"));
    // Into a folder not shown before: the tree opens it and the name is selected.
    test::writeText(work / "inner" / "deep.txt", "d");
    // DEEP.txt differs from the file's case, in a folder not yet shown, and still selects
    // deep.txt.
    browser()->navigate(QString::fromStdString((work / "inner" / "DEEP.txt").string()));
    QTRY_COMPARE(browser()->detailsView()->currentIndex().data().toString(), QString("deep.txt"));
    browser()->navigate(QString::fromStdString((work / "c.txt").string()));
    QTRY_COMPARE(browser()->detailsView()->currentIndex().data().toString(), QString("c.txt"));
    // Back at c.txt, the tree's current item is the work folder again.
    QCOMPARE(browser()->tree()->currentIndex().data(FolderBrowser::kPathRole).toString(),
             QString::fromStdString(work.string()));

    test::writeText(work / "secret.txt.mirolvanta", "x");
    QStringList opened;
    // Files to open are recorded here instead of being handed to the system.
    browser()->openFile = [&](const QString& path) { opened << path; };
    m_window->onCommand(cmd::kRefresh);
    QTRY_VERIFY(browser()->rowNames().contains("secret.txt.mirolvanta"));
    Answers ok(true);
    // Both secret.txt.mirolvanta and b.txt are activated; the locked one gives one message and
    // only b.txt is passed to openFile.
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
  // Cancels the progress dialog of the next command once `ready` holds for its job.
  static void cancelWhen(std::function<bool(const JobRunner&)> ready) {
    // The timer is owned by the dialog, so it and its connection go with the dialog; every 5 ms it
    // tests ready and cancels once, stopping itself first.
    whenModal([ready = std::move(ready)](QWidget* modal) {
      auto* dialog = qobject_cast<ProgressDialog*>(modal);
      auto* watch = new QTimer(dialog);
      QObject::connect(watch, &QTimer::timeout, dialog, [dialog, watch, ready] {
        if (!ready(dialog->job())) return;
        watch->stop();
        dialog->cancel();
      });
      watch->start(5);
    });
  }
  // The status bar's text, where results stay.
  QString statusShown() const { return m_window->findChild<QLabel*>("readyText")->text(); }

  // The main window's browser, which every helper below drives.
  FolderBrowser* browser() { return m_window->browser(); }
  // Length 1000 + 37·i with a pattern seeded by i, so each file differs, e.g. i = 3 gives 1111
  // bytes.
  static Bytes contentOf(int i) { return test::patternBytes(1000 + 37 * static_cast<std::size_t>(i), i); }
  // Always the same folder, work, so a second call adds to the files of the first.
  fs::path folderWithFiles(int count) {
    const fs::path work = m_dir->path() / "work";
    fs::create_directories(work);
    for (int i = 0; i < count; ++i) test::writeBytes(work / ("f" + std::to_string(i) + ".txt"), contentOf(i));
    return work;
  }
  void open(const fs::path& folder) {
    // A trailing "/" is appended; currentFolder is then expected without it.
    browser()->navigate(QString::fromStdString(folder.string()) + "/");
    QTRY_COMPARE(browser()->currentFolder(), QString::fromStdString(folder.string()));
    // The list must be non-empty, so this only suits folders with at least one shown entry.
    QTRY_VERIFY(!browser()->rowNames().isEmpty());
  }
  // The tree item of a folder, among the items the tree has filled; null when none.
  QStandardItem* treeItemOf(const fs::path& folder) {
    const QString path = QString::fromStdString(folder.string());
    QStandardItemModel* model = browser()->treeModel();
    // A std::function lets the lambda call itself for each child.
    std::function<QStandardItem*(QStandardItem*)> find = [&](QStandardItem* item) -> QStandardItem* {
      if (item->data(FolderBrowser::kPathRole).toString() == path) return item;
      for (int i = 0; i < item->rowCount(); ++i)
        if (QStandardItem* found = find(item->child(i))) return found;
      return nullptr;
    };
    return find(model->invisibleRootItem());
  }
  // Makes `folder` (already in the tree) the tree's current item, as a click on it does.
  void clickTreeFolder(const fs::path& folder) {
    // The folder must already be in the tree, or the test fails here.
    QStandardItem* item = treeItemOf(folder);
    QVERIFY(item != nullptr);
    // Scrolled into view so the rectangle clicked lies inside the viewport.
    browser()->tree()->scrollTo(item->index());
    QTest::mouseClick(browser()->tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      browser()->tree()->visualRect(item->index()).center());
    // Waits until the browser has switched folders, as later steps read the new list.
    QTRY_COMPARE(browser()->currentFolder(), QString::fromStdString(folder.string()));
  }
  // Temporary outputs left in a folder.
  static QStringList leftovers(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().ends_with(".tmp")) names << QString::fromStdString(entry.path().string());
    return names;
  }
  // Clears first, then selects whole rows; the first listed row becomes current without changing
  // the selection; an empty list only clears.
  void select(const QList<int>& rows) {
    QAbstractItemView* view = browser()->detailsView();
    view->selectionModel()->clearSelection();
    for (const int row : rows) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      if (row == rows.first()) view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
  }

  // Declared in init's order, so on destruction the window goes before the folder and config home,
  // as in cleanup.
  std::unique_ptr<test::ScopedConfigHome> m_home;
  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<MainWindow> m_window;
};

// QTEST_MAIN makes the QApplication and runs every private slot, with init and cleanup around
// each.
QTEST_MAIN(BrowserCommandsTest)
#include "BrowserCommandsTest.moc"
