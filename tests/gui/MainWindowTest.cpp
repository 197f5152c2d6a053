// The main window: menus and their commands, keys, close and exit, the panels, the
// start-up placement. Offscreen.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include "TestSupport.h"
#include "Version.h"
#include "gui/CommandIds.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/Startup.h"
#include "gui/TipsPanel.h"

using namespace mirolvanta::gui;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void menusCarryTheirTextsAndCommands() {
    MainWindow window(true);
    QCOMPARE(window.windowTitle(), QString("Mirolvanta"));
    QStringList seen;
    // Each menu title is followed by its items: separators as "-", and other items as text "=" the
    // command id from data().
    for (QAction* menuAction : window.menuBar()->actions()) {
      seen << menuAction->text();
      for (QAction* item : menuAction->menu()->actions())
        seen << (item->isSeparator() ? QString("-") : item->text() + "=" + item->data().toString());
    }
    // Fixes the order, the accelerators, the shortcut text after the tab and the id of every menu
    // item.
    const QStringList expected = {"&File",
                                  "E&xit=57665",
                                  "&Edit",
                                  "&Lock\tCtrl+L=32777",
                                  "&Unlock\tCtrl+U=32776",
                                  "Sh&red\tCtrl+R=32775",
                                  "&View",
                                  "&Status Bar=59393",
                                  "&Tips Panel=32801",
                                  "-",
                                  "Lar&ge Icons=102",
                                  "S&mall Icons=104",
                                  "&List=105",
                                  "&Details=103",
                                  "&Tools",
                                  "&Verify=32810",
                                  "&Change Password=32781",
                                  "&Re-key Locked Files...=32811",
                                  "&Help",
                                  "&Feedback=32800",
                                  "-",
                                  "&Product Info=32794",
                                  "&Company Info=32795",
                                  "Get &Support Now=32796",
                                  "-",
                                  "&About=32797"};
    QCOMPARE(seen, expected);
    QCOMPARE(window.action(cmd::kLock)->statusTip(), QString("Lock Selected Files."));
    QCOMPARE(window.action(cmd::kRefresh)->statusTip(), QString("Refresh the content of the current view"));
    // At start, the Details view and the first sort item are checked.
    QVERIFY(window.action(cmd::kViewDetails)->isChecked());
    QVERIFY(window.action(cmd::kSortFirst)->isChecked());
  }

  void keysReachTheirCommands() {
    MainWindow window(true);
    window.show();
    // Shortcuts reach only an exposed window, so the key sequences wait for this.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy routed(&window, &MainWindow::commandRouted);
    // F5 routes exactly one command, kRefresh, through commandRouted.
    QTest::keySequence(&window, QKeySequence(Qt::Key_F5));
    QCOMPARE(routed.count(), 1);
    QCOMPARE(routed.first().first().toInt(), cmd::kRefresh);
    // With nothing selected the commands on selections are disabled, keys and all (the
    // keys with a selection: BrowserCommandsTest).
    routed.clear();
    // With nothing selected, none of these five keys routes a command.
    for (const char* key : {"Ctrl+E", "Ctrl+L", "Ctrl+D", "Ctrl+U", "Ctrl+R"})
      QTest::keySequence(&window, QKeySequence(key));
    QCOMPARE(routed.count(), 0);
    for (const int id : {cmd::kLock, cmd::kUnlock, cmd::kShred}) {
      QVERIFY(!window.action(id)->isEnabled());
      QVERIFY(!window.toolbarButton(id)->isEnabled());
    }
  }

  // The tray goes away during the session and comes back: closing follows it, and a
  // window hidden to the tray that went is brought back.
  void closeFollowsTheTrayAsItComesAndGoes() {
    MainWindow window(true);
    bool tray = true;
    // trayAvailability is replaced so the test can switch the tray on and off; checkTray reads it
    // again.
    window.trayAvailability = [&tray] { return tray; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    QVERIFY(window.isHidden());

    tray = false;
    window.checkTray();
    QVERIFY(!window.trayAvailable());
    QVERIFY(window.isVisible());  // hidden to a tray that is gone: back, minimised
    QVERIFY(window.isMinimized());
    window.showNormal();
    // Without a tray, closing minimises instead of hiding.
    window.close();
    QVERIFY(window.isVisible());
    QVERIFY(window.isMinimized());

    tray = true;
    // With the tray back, an icon exists again and closing hides the window once more.
    window.checkTray();
    QVERIFY(window.trayAvailable());
    QVERIFY(window.trayIcon() != nullptr);
    window.showNormal();
    window.close();
    QVERIFY(window.isHidden());

    // Started without a tray, the window has no icon until checkTray sees one appear.
    MainWindow late(false);  // no tray at start, one later
    bool lateTray = false;
    late.trayAvailability = [&lateTray] { return lateTray; };
    QVERIFY(late.trayIcon() == nullptr);
    lateTray = true;
    late.checkTray();
    QVERIFY(late.trayIcon() != nullptr);
    late.show();
    late.close();
    QVERIFY(late.isHidden());
  }

  void toolbarButtonsReadAsTheyShould() {
    MainWindow window(true);
    QStringList texts;
    for (QAction* a : window.findChild<QToolBar*>("bigToolbar")->actions())
      if (!a->isSeparator() && !a->text().isEmpty()) texts << a->text();
    QCOMPARE(texts, (QStringList{"  Lock Selected File", "  Unlock Selected File", "  Shred Selected File"}));
  }

  void closeHidesToTheTrayOrMinimisesWithoutOne() {
    MainWindow withTray(true);
    withTray.show();
    withTray.close();
    QVERIFY(!withTray.isVisible());
    // Hiding to the tray is not an exit.
    QVERIFY(!withTray.exiting());

    MainWindow noTray(false);
    noTray.show();
    noTray.close();
    QVERIFY(noTray.isVisible() || noTray.isMinimized());
    // The window may not be minimised yet, so QTRY_VERIFY polls until it is.
    QTRY_VERIFY(noTray.isMinimized());
  }

  void exitQuits() {
    MainWindow window(true);
    int quits = 0;
    // quit is replaced by a counter, so the test program keeps running.
    window.quit = [&] { ++quits; };
    window.show();
    // onCommand returns true for kExit; exiting then reports true, the window is hidden and quit
    // runs once.
    QVERIFY(window.onCommand(cmd::kExit));
    QVERIFY(window.exiting());
    QVERIFY(!window.isVisible());
    QCOMPARE(quits, 1);
  }

  void panelsToggleWithTheirCheckMarks() {
    MainWindow window(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* splitter = window.findChild<QSplitter*>("splitter");
    // The splitter's height before the status bar goes; it takes the freed space after a later
    // layout pass, hence QTRY_VERIFY.
    const int before = splitter->height();
    window.onCommand(cmd::kStatusBar);
    QVERIFY(!window.statusBar()->isVisible());
    QVERIFY(!window.action(cmd::kStatusBar)->isChecked());
    QTRY_VERIFY(splitter->height() > before);
    window.onCommand(cmd::kStatusBar);
    QVERIFY(window.statusBar()->isVisible());

    QCOMPARE(window.tipsPanel()->height(), TipsPanel::kHeight);
    // Emitting clicked acts like a click on the close link: the panel hides and its menu item is
    // unchecked; triggering the action brings both back.
    emit window.tipsPanel()->closeLink->clicked();
    QVERIFY(!window.tipsPanel()->isVisible());
    QVERIFY(!window.action(cmd::kTipsPanel)->isChecked());
    window.action(cmd::kTipsPanel)->trigger();
    QVERIFY(window.tipsPanel()->isVisible());
    QVERIFY(window.action(cmd::kTipsPanel)->isChecked());
  }

  void sizesAboutAndPages() {
    MainWindow window(true);
    QCOMPARE(window.minimumSize(), QSize(640, 480));
    QCOMPARE(window.findChild<QSplitter*>("splitter")->widget(0)->minimumWidth(), 304);
    QStringList opened;
    // openPage is replaced so pages are recorded, not opened; each of the six commands opens one
    // page on the site.
    window.openPage = [&](const QString& url) { opened << url; };
    for (const int id :
         {cmd::kProductInfo, cmd::kCompanyInfo, cmd::kSupport, cmd::kFeedback, cmd::kVideoTutorials, cmd::kTrayWebSite})
      window.onCommand(id);
    QCOMPARE(opened.size(), 6);
    for (const auto& url : opened) QVERIFY(url.startsWith("https://mirolvanta.example/"));

    std::vector<ShownMessage> shown;
    // The message presenter is swapped to capture the About box, then restored right after.
    auto previous = setMessagePresenter([&](QWidget*, const ShownMessage& m) {
      shown.push_back(m);
      return true;
    });
    window.onCommand(cmd::kAbout);
    setMessagePresenter(previous);
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].text, QString("Mirolvanta version 3.1"));
    // The details carry kVersion from Version.h, while the text keeps the fixed 3.1.
    QCOMPARE(shown[0].details, QString("This build: %1").arg(mirolvanta::kVersion));
  }

  void trayMenuAndClicks() {
    MainWindow window(true);
    QSystemTrayIcon* tray = window.trayIcon();
    QVERIFY(tray != nullptr);
    QCOMPARE(tray->toolTip(), QString("Right-click to open Mirolvanta menu"));
    QStringList items;
    for (QAction* a : tray->contextMenu()->actions()) items << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(items, (QStringList{"Open Mirolvanta", "Go to Mirolvanta Web Site", "-", "E&xit"}));
    window.hide();
    // A single click (Trigger) leaves the window hidden; only DoubleClick shows it.
    emit tray->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isVisible());  // a single click does nothing
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    // A temporary window made without a tray has no tray icon.
    QVERIFY(MainWindow(false).trayIcon() == nullptr);
  }

  void placementOnTheScreen() {
    QCOMPARE(initialGeometry(QRect(0, 0, 800, 600)), QRect(0, 0, 800, 600));
    // An 800x600 screen is used whole; on 1920x1080 a 900x600 window is centred: (1920-900)/2 =
    // 510, (1080-600)/2 = 240.
    QCOMPARE(initialGeometry(QRect(0, 0, 1920, 1080)), QRect(510, 240, 900, 600));
  }

  void slashMStartsHiddenWithoutAStartPath() {
    mirolvanta::test::TempDir dir;
    InstanceChannel channel((dir.path() / "socket").c_str());
    MainWindow hidden(true);
    // Exactly "/m" starts hidden with no start path; a later handOver shows the window with
    // nothing to navigate to.
    showAtStart(hidden, "/m", channel);
    QVERIFY(!hidden.isVisible());
    QVERIFY(hidden.startPath() == nullptr);
    hidden.handOver();
    QVERIFY(hidden.isVisible());
    QVERIFY(hidden.pendingNavigation().isEmpty());

    // "/M", " /m", an empty line and a path all show the window, so only the exact "/m" hides it;
    // the start path is the channel's shared text.
    for (const QString line : {"/M", " /m", "", "/home/user/a.txt"}) {
      MainWindow shown(true);
      showAtStart(shown, line, channel);
      QVERIFY(shown.isVisible());
      QVERIFY(shown.startPath() == &channel.sharedText());
    }
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
