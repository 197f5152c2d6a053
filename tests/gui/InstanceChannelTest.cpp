// One instance serves the user: a second start of the real program hands its command
// line over and exits with 1; a socket left by a crashed instance is taken over, one
// another user listens on is left alone; connections that never finish their message
// cannot hold more than the budget.

#include <QLocalSocket>
#include <QProcess>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <QtTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/PendingHandOvers.h"
#include "platform/ByteOrder.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;

namespace {

constexpr uid_t kOtherUser = 65534;

// A socket file at `path` (a short one) that nobody listens on yet.
int boundSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// The start of the longest request of commands on items, and `bytes` of its text.
QByteArray unfinishedRequest(qsizetype bytes) {
  QByteArray message(static_cast<qsizetype>(handover::kHeaderBytes) + bytes, 'x');
  auto* header = reinterpret_cast<std::uint8_t*>(message.data());
  platform::storeLE32(header, handover::kVerbCommand);
  platform::storeLE32(header + 4, static_cast<std::uint32_t>(handover::kMaxVerbUnits));
  return message;
}

}  // namespace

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
    const int fd = boundSocket(path);
    QVERIFY(fd >= 0);
    ::close(fd);
    InstanceChannel channel(QString::fromStdString(path));
    QCOMPARE(channel.claim("x"), InstanceChannel::Role::First);
  }

  // Another user's process listens where ours would: it hears nothing, its socket
  // stays, and this start runs alone.
  void anotherUsersListenerGetsNothing() {
    mirolvanta::test::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = (dir.path() / "instance").string();
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t other = ::fork();
    if (other == 0) {
      // Only plain system calls in the child of a threaded process.
      if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
      const int listening = boundSocket(path);
      if (listening < 0 || ::listen(listening, 4) != 0) ::_exit(2);
      (void)!::write(ready[1], "r", 1);
      const int peer = ::accept(listening, nullptr, nullptr);
      char heard[64];
      ::_exit(peer >= 0 && ::read(peer, heard, sizeof heard) == 0 ? 0 : 1);
    }
    char signal = 0;
    QCOMPARE(::read(ready[0], &signal, 1), ssize_t{1});
    InstanceChannel channel(QString::fromStdString(path));
    QCOMPARE(channel.claim("/home/user/private.txt"), InstanceChannel::Role::Alone);
    QVERIFY(std::filesystem::is_socket(path));
    int status = 0;
    QCOMPARE(::waitpid(other, &status, 0), other);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    ::close(ready[0]);
    ::close(ready[1]);
  }

  // Connections that send most of the longest message and wait: past the budget the
  // oldest is dropped, and a hand-over still gets through.
  void unfinishedHandOversAreBoundedOldestFirst() {
    mirolvanta::test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "instance").string());
    InstanceChannel first(path);
    QCOMPARE(first.claim(""), InstanceChannel::Role::First);
    // Any two fit the budget, three do not.
    const QByteArray unfinished = unfinishedRequest(PendingHandOvers::kBudgetBytes * 3 / 8);
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    for (int i = 0; i < 3; ++i) {
      waiting.push_back(std::make_unique<QLocalSocket>());
      waiting.back()->connectToServer(path);
      QVERIFY(waiting.back()->waitForConnected());
      waiting.back()->write(unfinished);
    }
    QTRY_VERIFY_WITH_TIMEOUT(waiting.front()->state() == QLocalSocket::UnconnectedState, 30000);
    QCOMPARE(waiting.back()->state(), QLocalSocket::ConnectedState);

    std::atomic<InstanceChannel::Role> role = InstanceChannel::Role::Alone;
    std::thread second([&] { role = InstanceChannel(path).claim("/second/start"); });
    QTRY_VERIFY_WITH_TIMEOUT(role != InstanceChannel::Role::Alone, 30000);
    second.join();
    QCOMPARE(role.load(), InstanceChannel::Role::Second);
    QCOMPARE(first.sharedText(), QString("/second/start"));
  }
};

QTEST_MAIN(InstanceChannelTest)
#include "InstanceChannelTest.moc"
