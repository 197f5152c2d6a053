// The window on a USB stick: a small exFAT image mounted through FUSE, as older systems
// mount sticks. Lock, unlock and shred work there, and the status bar says that the
// drive keeps no permissions. Needs root (a loop device) and exfat-fuse; skipped with
// the reason otherwise.

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtTest>
#include <filesystem>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "gui/CommandIds.h"
#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
namespace fs = std::filesystem;

namespace {

// Runs a system tool; its output (the loop device's name for losetup) on success.
std::optional<QString> runTool(const QString& program, const QStringList& arguments) {
  // QProcess starts the tool without a shell, so each argument reaches it unchanged, spaces in the
  // temporary path included.
  QProcess process;
  process.start(program, arguments);
  // A tool that does not finish within 60 seconds, crashes or exits non-zero gives nullopt, so
  // each QVERIFY on a result fails on any of the three.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return std::nullopt;
  // Trimmed because losetup ends the device name with a newline, which would otherwise become part
  // of m_loop.
  return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

}  // namespace

class DriveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A QSKIP in initTestCase skips every test of this class, and its message is the reason shown.
    if (::geteuid() != 0) QSKIP("a loop device for the image needs root");
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) QSKIP(qPrintable(QString("%1 is missing").arg(tool)));
    // FUSE is needed for the mount, and loop-control lets losetup -f find a free loop device.
    if (!fs::exists("/dev/fuse") || !fs::exists("/dev/loop-control")) QSKIP("no FUSE or no loop devices here");
    m_dir = std::make_unique<test::TempDir>();
    const QString image = QString::fromStdString((m_dir->path() / "stick.img").string());
    m_mountpoint = m_dir->path() / "stick";
    fs::create_directory(m_mountpoint);
    // truncate makes a 64 MiB file without writing its contents, and mkfs.exfat then formats it.
    QVERIFY(runTool("truncate", {"-s", "64M", image}));
    QVERIFY(runTool("mkfs.exfat", {image}));
    // -f takes the first free loop device and --show prints its name, which runTool returns.
    const auto loop = runTool("losetup", {"-f", "--show", image});
    QVERIFY(loop);
    // m_loop is kept before the mount is tried, so cleanupTestCase detaches the device even when
    // mounting fails.
    m_loop = *loop;
    QVERIFY(runTool("mount.exfat-fuse", {m_loop, QString::fromStdString(m_mountpoint.string())}));
    // Set only after a successful mount, so cleanupTestCase calls umount only for a real mount.
    m_mounted = true;
  }
  void cleanupTestCase() {
    // Unmounting comes before detaching because the mount holds the loop device; both are retried
    // up to 50 times, 100 ms apart (about 5 s), while the device is still busy.
    if (m_mounted)
      for (int tries = 0; tries < 50 && !runTool("umount", {QString::fromStdString(m_mountpoint.string())}); ++tries)
        QTest::qWait(100);
    if (!m_loop.isEmpty())
      for (int tries = 0; tries < 50 && !runTool("losetup", {"-d", m_loop}); ++tries) QTest::qWait(100);
    // The temporary folder goes last, once the mountpoint inside it is no longer mounted.
    m_dir.reset();
  }
  void init() {
    // Each test gets its own settings folder, a password accepted at the gate and a shown, active
    // window.
    m_home = std::make_unique<test::ScopedConfigHome>();
    guitest::signIn("pw");
    m_window = guitest::shownMainWindow();
  }
  void cleanup() {
    // Torn down in reverse order of creation: the window first, then the settings folder.
    m_window.reset();
    m_home.reset();
  }

  void lockUnlockAndShredOnTheStick() {
    const fs::path file = m_mountpoint / "letter.txt";
    // 300000 bytes, kept to compare with what unlocking gives back.
    const test::Bytes content = test::patternBytes(300000);
    test::writeBytes(file, content);
    const QString path = QString::fromStdString(file.string());
    {
      // Confirms every message box the command shows; shownText(ok) puts them in the failure
      // message.
      guitest::Answers ok(true);
      m_window->runOnPaths(cmd::kLock, {path});
      QVERIFY2(fs::exists(m_mountpoint / "letter.txt.mirolvanta"), qPrintable(shownText(ok)));
      QVERIFY(!fs::exists(file));
      // The status bar ends with the note that this file system keeps no permissions.
      QVERIFY2(statusShown().endsWith("This drive keeps no permissions."), qPrintable(statusShown()));
    }
    {
      guitest::Answers ok(true);
      // Unlock takes the locked file's name and restores letter.txt byte for byte.
      m_window->runOnPaths(cmd::kUnlock, {path + ".mirolvanta"});
      QCOMPARE(test::readBytes(file), content);
      QVERIFY(!fs::exists(m_mountpoint / "letter.txt.mirolvanta"));
    }
    {
      guitest::Answers yes(true);
      m_window->runOnPaths(cmd::kShred, {path});
      QVERIFY2(!fs::exists(file), qPrintable(shownText(yes)));
      // The question said where overwriting cannot reach, and so does the result.
      QVERIFY(!yes.shown.empty());
      // The first message shown is the question asked before shredding; its details name FUSE.
      QVERIFY2(yes.shown[0].details.contains("FUSE"), qPrintable(yes.shown[0].details));
      QVERIFY2(statusShown().contains("FUSE"), qPrintable(statusShown()));
    }
  }

 private:
  // The status bar's text is read from the label named "readyText".
  QString statusShown() const { return m_window->findChild<QLabel*>("readyText")->text(); }
  static QString shownText(const guitest::Answers& answers) {
    QStringList texts;
    // One line per message, text and details joined by " | ", for failure output.
    for (const auto& shown : answers.shown) texts << shown.text + " | " + shown.details;
    return texts.join("\n");
  }

  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<test::ScopedConfigHome> m_home;
  std::unique_ptr<MainWindow> m_window;
  fs::path m_mountpoint;
  QString m_loop;
  bool m_mounted = false;
};

QTEST_MAIN(DriveTest)
#include "DriveTest.moc"
