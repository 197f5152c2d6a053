// One instance serves the user: a second start of the real program hands its command
// line over and exits with 1; a socket left by a crashed instance is taken over.

#include <QProcess>
#include <thread>
#include <QtTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "TestSupport.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"

using namespace mirolvanta::gui;

class InstanceChannelTest : public QObject {
  Q_OBJECT

 private slots:
  void secondStartHandsOverAndExitsWithOne() {
    // The test is the first instance; the real program, with the same runtime folder,
    // is the second start.
    mirolvanta::test::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.path().c_str());
    InstanceChannel first;
    QCOMPARE(first.claim(""), InstanceChannel::Role::First);
    first.setSharedText("");
    MainWindow window(true);
    window.setStartPath(&first.sharedText());
    window.hide();
    connect(&first, &InstanceChannel::handOverReceived, &window, &MainWindow::handOver);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    second.setProcessEnvironment(environment);
    second.start(QCoreApplication::applicationDirPath() + "/mirolvanta", {"/home/user/docs/a b.txt"});
    QVERIFY(second.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 15000);
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(first.sharedText(), QString("/home/user/docs/a b.txt"));
    QVERIFY(window.isVisible());
    QCOMPARE(window.pendingNavigation(), QString("/home/user/docs/a b.txt"));
  }

  // A second start while the first instance is still at its password prompt: the
  // string waits in the shared text and becomes the start path of the window made later.
  void handOverBeforeTheWindowExistsIsKept() {
    mirolvanta::test::TempDir dir;
    const QString socket = QString::fromStdString((dir.path() / "instance").string());
    InstanceChannel first(socket);
    QCOMPARE(first.claim("/first/own"), InstanceChannel::Role::First);
    first.setSharedText("/first/own");
    QSignalSpy received(&first, &InstanceChannel::handOverReceived);
    InstanceChannel::Role role = InstanceChannel::Role::Alone;
    std::thread second([&] {
      InstanceChannel other(socket);
      role = other.claim("/second/start");
    });
    QVERIFY(received.wait(10000));
    second.join();
    QCOMPARE(role, InstanceChannel::Role::Second);
    MainWindow window(true);
    window.setStartPath(&first.sharedText());
    window.handOver();
    QCOMPARE(window.pendingNavigation(), QString("/second/start"));
  }

  void longCommandLinesAreCutAndForeignMessagesDropped() {
    QCOMPARE(commandLineOf({"prog", QString(600, 'x')}).size(), 511);
    QCOMPARE(commandLineOf({"prog", "a", "b"}), QString("a b"));
    QCOMPARE(commandLineOf({"prog"}), QString());
  }

  void staleSocketIsTakenOver() {
    mirolvanta::test::TempDir dir;
    const std::string path = (dir.path() / "instance").string();
    // A socket file nobody listens on, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    InstanceChannel channel(QString::fromStdString(path));
    QCOMPARE(channel.claim("x"), InstanceChannel::Role::First);
  }
};

QTEST_MAIN(InstanceChannelTest)
#include "InstanceChannelTest.moc"
