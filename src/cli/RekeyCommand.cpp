// rekey: the password gate, then the re-keying of every path on a worker thread while
// this thread shows progress and passes on Ctrl+C, then one summary line.

#include <chrono>
#include <ostream>
#include <thread>
#include <utility>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "credentials/Credentials.h"
#include "fileops/Jobs.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::cli {
namespace {

// How often this thread wakes to check the worker and redraw the progress line.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

}  // namespace

int rekeyCommand(const JobOptions& options, const std::vector<std::string>& paths, Console& console,
                 const std::atomic<bool>* cancel) {
  int exitCode = kExitOk;
  // Asked twice only when no password is set up yet, since nothing else could catch a typing
  // error.
  auto current = obtainPassword(options.password, !haspassword(), console, exitCode);
  if (!current) return exitCode;
  if (haspassword() && !checkpassword(*current)) {
    console.err << "mirolvanta-cli: wrong password\n";
    return kExitPassword;
  }
  // Old-password files are read only after the current password passes the gate.
  auto old = readOldPasswords(options, console, exitCode);
  if (!old) return exitCode;
  return runRekeyJob(std::move(*old), std::move(*current), paths, console, cancel);
}

int runRekeyJob(std::vector<platform::SecretString> old, platform::SecretString current,
                const std::vector<std::string>& paths, Console& console, const std::atomic<bool>* cancel) {
  const std::unique_ptr<JobRunner> made =
      makeJob({JobCommand::Rekey, std::move(current), std::move(old), {paths.begin(), paths.end()}});
  JobRunner& job = *made;
  job.context().cancel = cancel;
  // A reference into the job's context, so the counts can be read while the worker thread is still
  // updating them.
  const RekeyTally& tally = job.context().rekeyTally;
  job.Start(0);
  bool shown = false;
  const auto started = std::chrono::steady_clock::now();
  // The progress line appears only when standard error is a terminal, and only after one second,
  // so short runs print nothing.
  while (job.threadState() != JobRunner::kFinished) {
    std::this_thread::sleep_for(kPollInterval);
    if (!console.errIsTerminal || std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) continue;
    console.err << "\r\033[Kre-keying: " << tally.rekeyed.load() << " re-keyed so far" << std::flush;
    shown = true;
  }
  // Runs after the loop has seen kFinished, before failures and tally are read.
  job.wait();
  if (shown) console.err << "\r\033[K" << std::flush;

  for (const auto& failure : job.failures())
    console.err << "mirolvanta-cli: " << failure.path.string() << ": " << failure.message << "\n";
  console.err << "mirolvanta-cli: " << plural(tally.rekeyed, "file re-keyed", "files re-keyed") << ", "
              << plural(tally.otherPassword, "locked with yet another password", "locked with yet another password")
              << ", "
              << plural(tally.alreadyCurrent, "already under the current password",
                        "already under the current password")
              << ", " << plural(job.failures().size(), "failed", "failed") << "\n";
  // Items under yet another password make the run fail even though they are not in failures(): 5
  // re-keyed and 1 under another password exits kExitItemFailed.
  const bool failed = !job.failures().empty() || tally.otherPassword > 0;
  return failed ? kExitItemFailed : kExitOk;
}

}  // namespace mirolvanta::cli
