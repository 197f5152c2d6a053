// The window program's commands on given items: the command line that asks for them,
// running them through the real main window (hidden), and handing them to a running
// instance, also from the real program.

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>
#include <sys/stat.h>
#include <atomic>
#include <thread>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "Version.h"
#include "credentials/Credentials.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/PasswordGate.h"
#include "gui/StartRequest.h"
#include "gui/VerbRunner.h"
#include "platform/ByteOrder.h"
#include "platform/HandOverMessage.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
using mirolvanta::guitest::Answers;
namespace fs = std::filesystem;

// Lets QTest::addColumn and QFETCH hold StartRequest::Kind values in the data rows of
// commandLinesAreReadAsBefore.
Q_DECLARE_METATYPE(StartRequest::Kind)

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }
// Six bytes that are written before a lock and compared after an unlock, so each round trip is
// checked byte for byte.
const test::Bytes kContent{'s', 'e', 'c', 'r', 'e', 't'};

// The real program, with a given runtime folder; `platform` empty: no display at all.
QProcess* startProgram(const QStringList& arguments, const fs::path& runtime, QObject* parent,
                       const QString& platform = {}) {
  // The process is owned by `parent` and is deleted with it. DISPLAY, WAYLAND_DISPLAY and
  // QT_QPA_PLATFORM are all removed, so the program can reach a display only through the platform
  // passed in.
  auto* program = new QProcess(parent);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.remove("QT_QPA_PLATFORM");
  if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
  // XDG_RUNTIME_DIR points at the given folder. theProgramHandsItsVerbsOver sets the same folder
  // in this process too, so the started program and the test's InstanceChannel meet there.
  environment.insert("XDG_RUNTIME_DIR", q(runtime));
  program->setProcessEnvironment(environment);
  // The binary next to the test executable is started asynchronously, so callers must wait for it
  // themselves.
  program->start(QCoreApplication::applicationDirPath() + "/mirolvanta", arguments);
  return program;
}

}  // namespace

class VerbsTest : public QObject {
  Q_OBJECT

 private slots:
  // The scoped config home comes first, so the sign-in and the window's settings go into a
  // throw-away folder. The runner is built last because it keeps a reference to the window.
  void init() {
    m_home = std::make_unique<test::ScopedConfigHome>();
    m_dir = std::make_unique<test::TempDir>();
    guitest::signIn("pw");
    m_window = std::make_unique<MainWindow>(true);
    m_window->buildBrowserNow();
    m_runner = std::make_unique<VerbRunner>(*m_window);
  }
  // Teardown runs in reverse order: the runner goes before the window it refers to, and the config
  // home goes last.
  void cleanup() {
    m_runner.reset();
    m_window.reset();
    m_dir.reset();
    m_home.reset();
  }

  // Only Verbs rows check the verb and paths columns; the other rows carry -1 and an empty list.
  // Relative paths are expected to be made absolute against the current folder, so "a.txt" becomes
  // here + "/a.txt". After "--" a leading dash is part of a name.
  void commandLinesAreReadAsBefore_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartRequest::Kind>("kind");
    QTest::addColumn<int>("verb");
    QTest::addColumn<QStringList>("paths");
    const QString here = QDir::currentPath();
    using K = StartRequest::Kind;
    QTest::newRow("nothing") << QStringList{} << K::CommandLine << -1 << QStringList{};
    QTest::newRow("tray") << QStringList{"/m"} << K::CommandLine << -1 << QStringList{};
    QTest::newRow("path with blank") << QStringList{"/home/u/a", "b.txt"} << K::CommandLine << -1 << QStringList{};
    QTest::newRow("dash path") << QStringList{"-x"} << K::CommandLine << -1 << QStringList{};
    QTest::newRow("lock") << QStringList{"--lock", "a.txt", "/abs/b"} << K::Verbs << int(Verb::Lock)
                          << QStringList{here + "/a.txt", "/abs/b"};
    QTest::newRow("unlock after --") << QStringList{"--unlock", "--", "-odd.mirolvanta"} << K::Verbs
                                     << int(Verb::Unlock) << QStringList{here + "/-odd.mirolvanta"};
    QTest::newRow("shred") << QStringList{"--shred", "/x"} << K::Verbs << int(Verb::Shred) << QStringList{"/x"};
    QTest::newRow("open") << QStringList{"--open", "/x.mirolvanta"} << K::Verbs << int(Verb::Open)
                          << QStringList{"/x.mirolvanta"};
    QTest::newRow("action without files") << QStringList{"--lock", "--"} << K::CommandLine << -1 << QStringList{};
    QTest::newRow("two verbs") << QStringList{"--lock", "--unlock", "/x"} << K::Error << -1 << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--lock", "--fast", "/x"} << K::Error << -1 << QStringList{};
    QTest::newRow("help") << QStringList{"--help"} << K::Print << -1 << QStringList{};
    QTest::newRow("version") << QStringList{"-v"} << K::Print << -1 << QStringList{};
  }
  void commandLinesAreReadAsBefore() {
    QFETCH(QStringList, arguments);
    QFETCH(StartRequest::Kind, kind);
    QFETCH(int, verb);
    QFETCH(QStringList, paths);
    // The program name is put in front as argv[0], as on a real start.
    const StartRequest request = parseStartRequest(QStringList{"mirolvanta"} + arguments);
    QCOMPARE(request.kind, kind);
    if (kind == StartRequest::Kind::Verbs) {
      QCOMPARE(int(request.verbs.verb), verb);
      QCOMPARE(request.verbs.paths, paths);
      // What travels to a running instance comes back the same.
      QCOMPARE(verbRequestOf(verbText(request.verbs)), std::optional(request.verbs));
    }
    // For CommandLine rows, optionsGiven is true only where --lock appeared. In "action without
    // files" the option was given with no paths, so the result is CommandLine with optionsGiven
    // true.
    if (kind == StartRequest::Kind::CommandLine) QCOMPARE(request.optionsGiven, arguments.contains("--lock"));
  }

  // QChar(0) separates the verb from each path. None of these texts may yield a request: an empty
  // text, a verb with no path, an unknown verb, an empty field, a relative path, or a path
  // containing "..".
  void handedOverTextsThatNameNoRequestAreDropped() {
    for (const QString& text :
         {QString(), QString("lock"), QString("frob") + QChar(0) + "/a", QString("lock") + QChar(0) + QChar(0) + "/a",
          QString("lock") + QChar(0) + "a.txt", QString("shred") + QChar(0) + "/a" + QChar(0) + "../b"})
      QVERIFY2(!verbRequestOf(text).has_value(), qPrintable(text));
  }

  // Each block has its own Answers, and the checks read only the messages recorded there. One
  // summary covers both items, and the window stays hidden throughout.
  void lockUnlockAndShredGivenItemsWithoutTheWindow() {
    const fs::path file = m_dir->path() / "letter.txt";
    const fs::path folder = m_dir->path() / "photos";
    test::writeBytes(file, kContent);
    fs::create_directory(folder);
    test::writeBytes(folder / "a.jpg", kContent);
    {
      Answers ok(true);
      runAll({Verb::Lock, {q(file), q(folder)}});
      QVERIFY(fs::exists(m_dir->path() / "letter.txt.mirolvanta"));
      // A folder becomes name + ".dir.mirolvanta", and a file becomes name + ".mirolvanta".
      QVERIFY(fs::exists(m_dir->path() / "photos.dir.mirolvanta"));
      QVERIFY(!fs::exists(file) && !fs::exists(folder));
      // The window stays hidden; the summary cannot be missed.
      QVERIFY(m_window->isHidden());
      QCOMPARE(ok.shown.size(), std::size_t{1});
      QCOMPARE(ok.shown[0].text, QString("2 items locked."));
    }
    {
      Answers ok(true);
      runAll({Verb::Unlock, {q(m_dir->path() / "letter.txt.mirolvanta"), q(m_dir->path() / "photos.dir.mirolvanta")}});
      QCOMPARE(test::readBytes(file), kContent);
      QCOMPARE(test::readBytes(folder / "a.jpg"), kContent);
      QCOMPARE(ok.shown.back().text, QString("2 items unlocked."));
    }
    {
      // Answering No to the shred question leaves the file in place.
      Answers no(false);
      runAll({Verb::Shred, {q(file)}});
      QCOMPARE(no.shown.front().text, QString("Do you really want to shred the file?"));
      QVERIFY(fs::exists(file));
    }
    Answers yes(true);
    runAll({Verb::Shred, {q(file)}});
    QVERIFY(!fs::exists(file));
    QVERIFY(m_window->isHidden());
  }

  // A request that arrives while a job runs waits for it: lock, then unlock of the result.
  void requestsRunOneAfterAnother() {
    const fs::path file = m_dir->path() / "a.txt";
    test::writeBytes(file, kContent);
    Answers ok(true);
    // The unlock names a.txt.mirolvanta, which exists only once the lock has finished. The content
    // coming back, followed by the two summaries in that order, shows that the jobs ran one after
    // the other.
    m_runner->enqueue({Verb::Lock, {q(file)}});
    m_runner->enqueue({Verb::Unlock, {q(file) + ".mirolvanta"}});
    QTRY_VERIFY_WITH_TIMEOUT(!m_runner->busy(), 30000);
    QCOMPARE(test::readBytes(file), kContent);
    QCOMPARE(ok.shown.size(), std::size_t{2});
    QCOMPARE(ok.shown[0].text, QString("1 item locked."));
    QCOMPARE(ok.shown[1].text, QString("1 item unlocked."));
  }

  // A file manager's double-click on a locked file: the window opens there and offers
  // to unlock it.
  void openingALockedFileOffersToUnlockIt() {
    const fs::path file = m_dir->path() / "notes.txt";
    test::writeBytes(file, kContent);
    {
      Answers ok(true);
      runAll({Verb::Lock, {q(file)}});
    }
    Answers yes(true);
    // Open on a locked file shows the window and asks; the Yes answer unlocks the file in place.
    runAll({Verb::Open, {q(file) + ".mirolvanta"}});
    QVERIFY(m_window->isVisible());
    QCOMPARE(yes.shown.front().text, QString("Unlock \"notes.txt.mirolvanta\"?"));
    QCOMPARE(test::readBytes(file), kContent);
  }

  // The running instance holds the password: another start's unlock is asked about.
  void anUnlockHandedOverAsksFirst() {
    const fs::path file = m_dir->path() / "diary.txt";
    test::writeBytes(file, kContent);
    {
      Answers ok(true);
      runAll({Verb::Lock, {q(file)}});
    }
    // This is the text another start would send to the running instance.
    const QString handedOver = verbText({Verb::Unlock, {q(file) + ".mirolvanta"}});
    {
      Answers no(false);
      // A request handed over as text is asked about first. With No, exactly one question is shown
      // and the file stays locked.
      m_runner->enqueueText(handedOver);
      QTRY_VERIFY_WITH_TIMEOUT(!m_runner->busy(), 30000);
      QCOMPARE(no.shown.size(), std::size_t{1});
      QCOMPARE(no.shown[0].text, QString("Unlock \"diary.txt.mirolvanta\"?"));
      QVERIFY(!fs::exists(file));
    }
    Answers yes(true);
    m_runner->enqueueText(handedOver);
    QTRY_VERIFY_WITH_TIMEOUT(!m_runner->busy(), 30000);
    QCOMPARE(test::readBytes(file), kContent);
    QCOMPARE(yes.shown.back().text, QString("1 item unlocked."));
    QVERIFY(m_window->isHidden());
  }

  void verbsAreHandedToTheRunningInstance() {
    // This test claims the socket first. Received verbs go to the runner, just as they do in the
    // running program.
    const QString socket = q(m_dir->path() / "instance");
    InstanceChannel first(socket);
    QCOMPARE(first.claim(""), InstanceChannel::Role::First);
    connect(&first, &InstanceChannel::verbsReceived, m_runner.get(), &VerbRunner::enqueueText);
    const fs::path file = m_dir->path() / "b.txt";
    test::writeBytes(file, kContent);
    Answers ok(true);
    InstanceChannel::Role role = InstanceChannel::Role::Alone;
    // claimForVerbs runs on its own thread while the main thread's QTRY loop processes the events
    // that let the channel receive the verbs. role is read only after join.
    std::thread second([&] { role = InstanceChannel(socket).claimForVerbs(verbText({Verb::Lock, {q(file)}})); });
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(m_dir->path() / "b.txt.mirolvanta"), 30000);
    second.join();
    QCOMPARE(role, InstanceChannel::Role::Second);
    QVERIFY(!fs::exists(file));
  }

  // A relative path would be read against the running instance's folder: the request
  // is refused, and the sender learns it.
  void aRequestWithARelativePathIsRefused() {
    const QString socket = q(m_dir->path() / "instance");
    InstanceChannel first(socket);
    QCOMPARE(first.claim(""), InstanceChannel::Role::First);
    QSignalSpy received(&first, &InstanceChannel::verbsReceived);
    // Atomic because the main thread polls it while the sending thread writes it.
    std::atomic<InstanceChannel::Role> role = InstanceChannel::Role::Alone;
    std::thread second(
        [&] { role = InstanceChannel(socket).claimForVerbs(QString("lock") + QChar(0) + "letter.txt"); });
    QTRY_VERIFY_WITH_TIMEOUT(role != InstanceChannel::Role::Alone, 15000);
    second.join();
    QCOMPARE(role.load(), InstanceChannel::Role::Refused);
    // Delivers any queued verbsReceived before the count is checked, so a refused request is
    // proven not to have been passed on.
    QCoreApplication::processEvents();
    QCOMPARE(received.count(), 0);
  }

  // An instance that knows only the command line closes the connection on anything
  // else, as it always has: the later start learns that its request was not taken.
  void anOlderInstanceRefusesCleanly() {
    const QString socket = q(m_dir->path() / "old");
    QLocalServer older;
    QVERIFY(older.listen(socket));
    connect(&older, &QLocalServer::newConnection, this, [&older] {
      QLocalSocket* client = older.nextPendingConnection();
      connect(client, &QLocalSocket::readyRead, client, [client] {
        const QByteArray head = client->peek(4);
        if (head.size() == 4 &&
            platform::loadLE32(reinterpret_cast<const std::uint8_t*>(head.data())) != handover::kCommand)
          client->abort();
      });
    });
    std::atomic<InstanceChannel::Role> role = InstanceChannel::Role::Alone;
    std::thread second([&] { role = InstanceChannel(socket).claimForVerbs(verbText({Verb::Lock, {"/x"}})); });
    QTRY_VERIFY_WITH_TIMEOUT(role != InstanceChannel::Role::Alone, 15000);
    second.join();
    QCOMPARE(role.load(), InstanceChannel::Role::Refused);
  }

  void helpAndVersionNeedNoDisplay() {
    // No platform is given, so no display can be reached. --help and --version must still exit
    // with code 0 and print the expected first words.
    test::TempDir runtime;
    for (const auto& [option, expected] : {std::pair{"--help", QString("Usage: mirolvanta [PATH | /m]")},
                                           {"--version", QString("mirolvanta ") + kVersion}}) {
      QProcess* program = startProgram({option}, runtime.path(), this);
      QVERIFY(program->waitForFinished(15000));
      QCOMPARE(program->exitStatus(), QProcess::NormalExit);
      QCOMPARE(program->exitCode(), 0);
      QVERIFY2(program->readAllStandardOutput().startsWith(expected.toUtf8()), option);
    }
  }

  // The real program started with --lock while this test is the running instance.
  void theProgramHandsItsVerbsOver() {
    test::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    // The default-constructed channel below then finds its socket in the same runtime folder as
    // the started program.
    qputenv("XDG_RUNTIME_DIR", runtime.path().c_str());
    InstanceChannel first;
    QCOMPARE(first.claim(""), InstanceChannel::Role::First);
    connect(&first, &InstanceChannel::verbsReceived, m_runner.get(), &VerbRunner::enqueueText);
    const fs::path file = m_dir->path() / "c.txt";
    test::writeBytes(file, kContent);
    Answers ok(true);
    QProcess* second = startProgram({"--lock", q(file)}, runtime.path(), this, "offscreen");
    // The second start must exit with code 0 once its verbs are handed over. The lock itself is
    // then done by this process's runner.
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 15000);
    QCOMPARE(second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(m_dir->path() / "c.txt.mirolvanta"), 30000);
    QTRY_VERIFY(!m_runner->busy());
    QCOMPARE(ok.shown.back().text, QString("1 item locked."));
  }

 private:
  // Enqueues the request and waits up to 30 seconds for the runner to go idle, so callers can
  // check the results straight away.
  void runAll(const VerbRequest& request) {
    m_runner->enqueue(request);
    QTRY_VERIFY_WITH_TIMEOUT(!m_runner->busy(), 30000);
  }

  std::unique_ptr<test::ScopedConfigHome> m_home;
  std::unique_ptr<test::TempDir> m_dir;
  // The window is created with `true` and stays hidden while the verbs run, unless Open shows it.
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<VerbRunner> m_runner;
};

QTEST_MAIN(VerbsTest)
#include "VerbsTest.moc"
