// window_job_throughput: the window's Lock and Unlock on a folder of small files, beside
// the command line's on the same files.
//
//   QT_QPA_PLATFORM=offscreen window_job_throughput [--files N] [--dir FOLDER]
//
// Creates N files (default 20,000; 1 to 16 KiB of log-like text) in one folder. The
// window selects every row and runs Lock through its menu command and progress dialog;
// mirolvanta-cli (beside this program) unlocks the same files given as paths and locks
// them again; the window unlocks them. Prints files per second of each, and the longest time the
// window's event loop was blocked during its jobs. Prints figures only.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchData.h"
#include "credentials/Credentials.h"
#include "app/Session.h"
#include "gui/CommandIds.h"
#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"
#include "gui/Startup.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordGate.h"
#include "settings/ConfigStore.h"

namespace fs = std::filesystem;
using namespace mirolvanta;
using namespace mirolvanta::gui;

namespace {

const char* kPassword = "benchmark password";

// Runs mirolvanta-cli in `folder` with `args`; the seconds it took, or -1.
double runCli(const fs::path& folder, std::vector<std::string> args) {
  const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "mirolvanta-cli").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const auto start = bench::Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return bench::secondsSince(start);
}

// Selects every row of the folder shown and runs `command`; the seconds the job took.
double runInWindow(MainWindow& window, int command, int files, qint64& longestStall) {
  FolderBrowser* browser = window.browser();
  browser->refresh();
  while (browser->rowNames().size() != files) QApplication::processEvents(QEventLoop::AllEvents, 50);
  browser->detailsView()->selectAll();
  QElapsedTimer gap;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { longestStall = std::max(longestStall, gap.restart()); });
  gap.start();
  ticker.start(10);
  const auto start = bench::Clock::now();
  window.onCommand(command);  // returns when the job has ended
  return bench::secondsSince(start);
}

void line(const char* what, int files, double seconds) {
  if (seconds <= 0) std::printf("%-34s failed\n", what);
  else std::printf("%-34s %9.1f files/s (%.2f s)\n", what, files / seconds, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  useLocalTimeZoneFile();  // as the program does
  QApplication app(argc, argv);
  int files = 20000;
  fs::path base = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (QString(argv[i]) == "--files") files = QString(argv[i + 1]).toInt();
    else if (QString(argv[i]) == "--dir") base = argv[i + 1];
  }
  const fs::path work = base / ("mirolvanta-window-bench-" + std::to_string(::getpid()));
  const fs::path folder = work / "files";
  fs::create_directories(folder);
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  if (!EnsureConfigFile()) return 1;
  if (!setpassword(kPassword)) return 1;
  app::session().open(kPassword);
  std::ofstream(work / "pw") << kPassword << "\n";

  std::mt19937 rng(3);
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    std::string name = "f";
    name += std::to_string(100000 + i);
    names.push_back(name);
    std::ofstream(folder / name) << bench::logText(1024 + rng() % (15 * 1024), rng);
  }
  // Questions are answered Yes; the summaries are kept.
  QStringList said;
  setMessagePresenter([&said](QWidget*, const ShownMessage& message) {
    said << message.text;
    return true;
  });

  MainWindow window(false);
  window.show();
  window.buildBrowserNow();
  window.browser()->navigate(QString::fromStdString(folder.string()) + "/");
  std::vector<std::string> lockArgs{"lock", "--password-file", (work / "pw").string()};
  lockArgs.insert(lockArgs.end(), names.begin(), names.end());
  std::vector<std::string> unlockArgs{"unlock", "--password-file", (work / "pw").string()};
  for (const auto& name : names) unlockArgs.push_back(name + ".mirolvanta");
  // The two programs take turns, so that a change in the machine's load between runs
  // falls on both alike.
  qint64 stall = 0;
  const double windowLock = runInWindow(window, cmd::kLock, files, stall);
  const double cliUnlock = runCli(folder, unlockArgs);
  const double cliLock = runCli(folder, lockArgs);
  const double windowUnlock = runInWindow(window, cmd::kUnlock, files, stall);
  const QString status = window.statusBar()->currentMessage();

  std::printf("%d small files in one folder, every row selected\n", files);
  line("  window lock", files, windowLock);
  line("  mirolvanta-cli lock", files, cliLock);
  line("  window unlock", files, windowUnlock);
  line("  mirolvanta-cli unlock", files, cliUnlock);
  if (cliLock > 0 && cliUnlock > 0)
    std::printf("  window / CLI speed: lock %.2f, unlock %.2f\n", cliLock / windowLock, cliUnlock / windowUnlock);
  std::printf("  longest event-loop stall during the window's jobs: %lld ms (10 ms timer)\n",
              static_cast<long long>(stall));
  std::printf("  the window said: %s\n", qPrintable(status));
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
