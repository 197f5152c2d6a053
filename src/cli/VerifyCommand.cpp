// verify: the password gate of unlock, then a check of every locked file and container
// on a worker thread while this thread shows progress and passes on Ctrl+C, then one
// line per item checked and a summary.
//
// Standard output holds exactly one line per item: a verdict word, a tab and the path.
// The words are fixed, for scripts:
//
//   intact               decodes whole under the password
//   intact-old-password  decodes whole under an --old-password-file password
//   damaged              does not decode whole (the reason says where)
//   other-password       no password given opens it
//   not-locked           not a locked file
//   unchecked            could not be read (missing, unreadable, a link, ...)
//
// Every item that is not intact also gets "mirolvanta-cli: PATH: reason" on standard
// error, as failures of the other commands do.

#include <algorithm>
#include <array>
#include <ostream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "credentials/Credentials.h"
#include "fileops/JobRunner.h"
#include "fileops/Jobs.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::cli {
namespace {

constexpr std::array kVerdicts = {Verdict::Intact,        Verdict::IntactOldPassword, Verdict::Damaged,
                                  Verdict::OtherPassword, Verdict::NotLocked,         Verdict::Unchecked};

const char* wordOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::Intact: return "intact";
    case Verdict::IntactOldPassword: return "intact-old-password";
    case Verdict::Damaged: return "damaged";
    case Verdict::OtherPassword: return "other-password";
    case Verdict::NotLocked: return "not-locked";
    case Verdict::Unchecked: return "unchecked";
  }
  return "unchecked";
}

// How the summary counts items of a verdict: "2 damaged".
const char* countedAs(Verdict verdict) {
  switch (verdict) {
    case Verdict::Intact: return "intact";
    case Verdict::IntactOldPassword: return "intact under an old password";
    case Verdict::Damaged: return "damaged";
    case Verdict::OtherPassword: return "locked with another password";
    case Verdict::NotLocked: return "not locked";
    case Verdict::Unchecked: return "could not be checked";
  }
  return "";
}

// "3 intact, 1 damaged": intact always, the others when there are any.
std::string summary(const std::vector<ItemVerdict>& verdicts) {
  std::string line;
  for (const Verdict verdict : kVerdicts) {
    const auto count = std::count_if(verdicts.begin(), verdicts.end(),
                                     [verdict](const ItemVerdict& item) { return item.verdict == verdict; });
    if (count == 0 && verdict != Verdict::Intact) continue;
    line += (line.empty() ? "" : ", ") + std::to_string(count) + " " + countedAs(verdict);
  }
  return line;
}

}  // namespace

int verifyCommand(const JobOptions& options, const std::vector<std::string>& paths, Console& console,
                  const std::atomic<bool>* cancel) {
  // The gate is unlock's: once a password is set up, only that one is taken.
  int exitCode = kExitOk;
  auto password = obtainPassword(options.password, false, console, exitCode);
  if (!password) return exitCode;
  if (haspassword() && !checkpassword(*password)) {
    console.err << "mirolvanta-cli: wrong password\n";
    return kExitPassword;
  }
  auto earlier = readOldPasswords(options, console, exitCode);
  if (!earlier) return exitCode;

  const std::unique_ptr<JobRunner> job =
      makeJob({JobCommand::Verify, std::move(*password), std::move(*earlier), {paths.begin(), paths.end()}});
  runWithProgress(*job, Operation::Verify, static_cast<int>(paths.size()), console, cancel);

  const std::vector<ItemVerdict>& verdicts = job->context().verdicts;
  bool allIntact = true;
  for (const ItemVerdict& item : verdicts) {
    console.out << wordOf(item.verdict) << '\t' << item.path.string() << '\n';
    if (isIntact(item.verdict)) continue;
    allIntact = false;
    console.err << "mirolvanta-cli: " << item.path.string() << ": " << item.detail << '\n';
  }
  console.out << std::flush;
  if (job->cancelled()) console.err << "mirolvanta-cli: Cancelled; so far " << summary(verdicts) << "\n";
  else if (verdicts.empty()) console.err << "mirolvanta-cli: no locked file or container found\n";
  else console.err << "mirolvanta-cli: " << summary(verdicts) << "\n";
  return allIntact && !job->cancelled() ? kExitOk : kExitItemFailed;
}

}  // namespace mirolvanta::cli
