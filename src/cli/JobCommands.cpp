// lock, unlock and shred: the password check, the questions, then a batch job on a
// worker thread while this thread shows progress and passes on Ctrl+C.

#include <chrono>
#include <cctype>
#include <mutex>
#include <set>
#include <ostream>
#include <thread>
#include <sys/stat.h>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "credentials/Credentials.h"
#include "fileops/JobRunner.h"
#include "fileops/Jobs.h"
#include "fileops/OtherNames.h"
#include "platform/OverwriteLimit.h"
#include "fileops/ProgressRate.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::cli {
namespace {

// Files below this size finish too fast for a per-file percentage to help.
constexpr std::uint64_t kFileProgressThreshold = 8u << 20;
// How often the waiting thread wakes to check for the job's end, pass on Ctrl+C and redraw the
// progress line.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

// What the worker reports about the file in hand, for the progress line.
class FileProgress {
 public:
  // Called on the worker thread through onProgress and read by describe() on the waiting thread,
  // hence the mutex. A percentage is kept only for files of at least kFileProgressThreshold (8
  // MiB): 4 MiB done of 16 MiB stores 25, while any smaller file stores -1.
  void update(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total) {
    std::lock_guard lock(m_mutex);
    m_name = file.filename().string();
    m_percent = total >= kFileProgressThreshold ? static_cast<int>(done * 100 / total) : -1;
  }
  // Empty while the file in hand is below the threshold, so the progress line then has no file
  // part.
  std::string describe() const {
    std::lock_guard lock(m_mutex);
    return m_percent < 0 ? std::string() : "  " + m_name + " " + std::to_string(m_percent) + "%";
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_name;
  int m_percent = -1;
};

// The present participle for the running line. The return after the switch covers a value outside
// the enum.
const char* verbOf(Operation operation) {
  switch (operation) {
    case Operation::Lock: return "locking";
    case Operation::Unlock: return "unlocking";
    case Operation::Shred: return "shredding";
    case Operation::Verify: return "verifying";
  }
  return "";
}

const char* pastOf(Operation operation) {
  switch (operation) {
    case Operation::Lock: return "locked";
    case Operation::Unlock: return "unlocked";
    case Operation::Shred: return "shredded";
    case Operation::Verify: return "verified";
  }
  return "";
}

// 20000 -> "20,000"
std::string grouped(std::uint64_t number) {
  // Puts a comma before each digit that has a multiple of three digits after it. For 1234567 (7
  // digits) that is before index 1 and before index 4, giving 1,234,567.
  const std::string digits = std::to_string(number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Only y or yes, in any case, counts as yes. No answer, an empty line or any other word is no, so
// each [y/N] question defaults to no.
bool yes(const std::optional<std::string>& answer) {
  if (!answer || answer->empty()) return false;
  std::string word = *answer;
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "y" || word == "yes";
}

// Maps each Operation one to one onto the job layer's JobCommand; the return after the switch
// covers a value outside the enum.
JobCommand commandOf(Operation operation) {
  switch (operation) {
    case Operation::Lock: return JobCommand::Lock;
    case Operation::Unlock: return JobCommand::Unlock;
    case Operation::Shred: return JobCommand::Shred;
    case Operation::Verify: return JobCommand::Verify;
  }
  return JobCommand::Lock;
}

// "locking 3 of 10: 42% of 286 MiB, 85.2 MiB/s, 2 s left": the percentage, rate and
// time left go by bytes, so a tree or one large file moves them as it goes.
std::string progressLine(const JobRunner& job, Operation operation, int total, ProgressRate& rate) {
  // The item number counts the item in hand (processedItems() + 1), capped at total so the last
  // item never reads 11 of 10.
  const std::uint64_t done = job.bytesDone(), all = job.bytesTotal();
  std::string line = std::string(verbOf(operation)) + " " + std::to_string(std::min(job.processedItems() + 1, total)) +
                     " of " + std::to_string(total);
  // Until the job knows its byte total there is no percentage, and the rate is not sampled.
  if (all == 0) return line + ": counting";
  rate.sample(done);
  // Whole percent by bytes: 120 MiB done of 286 MiB shows 41%.
  line += ": " + std::to_string(done * 100 / all) + "% of " + byteAmount(all);
  // The rate and the time left are added only when ProgressRate gives a positive rate and a time
  // left.
  if (const double perSecond = rate.bytesPerSecond(); perSecond > 0)
    line += ", " + byteAmount(static_cast<std::uint64_t>(perSecond)) + "/s";
  if (const auto left = rate.timeLeft(done, all)) line += ", " + duration(*left) + " left";
  return line;
}

}  // namespace

// Wires `cancel` and onProgress into the job's context before Start, so the worker has both from
// its first item. The lambda holds `file` by reference, and this function waits for the job before
// `file` goes out of scope.
void runWithProgress(JobRunner& job, Operation operation, int total, Console& console,
                     const std::atomic<bool>* cancel) {
  FileProgress file;
  job.context().cancel = cancel;
  job.context().onProgress = [&file](const std::filesystem::path& path, std::uint64_t done, std::uint64_t all) {
    file.update(path, done, all);
  };
  job.Start(0);
  bool shown = false;
  ProgressRate rate;
  const auto started = std::chrono::steady_clock::now();
  while (job.threadState() != JobRunner::kFinished) {
    std::this_thread::sleep_for(kPollInterval);
    // The signal handler only sets the flag. This thread turns it into a stop request at its next
    // wake-up, within one poll interval.
    if (cancel != nullptr && cancel->load()) job.requestStop();
    // Nothing is drawn when standard error is not a terminal, or during the first second, so short
    // jobs leave no progress line.
    if (!console.errIsTerminal || std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) continue;
    // "\r\033[K" returns to the start of the line and erases it, so each redraw replaces the
    // previous one.
    console.err << "\r\033[K" << progressLine(job, operation, total, rate) << file.describe() << std::flush;
    shown = true;
  }
  // Reached only once the thread reports finished; the caller reads notes and failures after this
  // returns.
  job.wait();
  // The progress line is erased only if one was drawn, so the messages that follow start on a
  // clean line.
  if (shown) console.err << "\r\033[K" << std::flush;
}

namespace {

// Shows what a shred will destroy before it asks: every item, or the first ten and how
// many more, in the order given.
// A line for each kind of drive among `paths` where overwriting cannot reach every old
// copy of the content: said before the list, and again after the shred.
std::vector<std::string> overwriteLimitLines(const std::vector<std::string>& paths) {
  // A set, so each kind of drive gives one line however many paths are on it. The lines follow the
  // order of the say() calls, not the order of the paths.
  std::set<platform::OverwriteLimit> limits;
  for (const auto& path : paths) limits.insert(platform::overwriteLimitOf(path));
  std::vector<std::string> lines;
  // Adds the note for `limit` only when some path has that limit; a kind not named below adds
  // nothing.
  const auto say = [&](platform::OverwriteLimit limit, const char* words) {
    if (limits.count(limit) != 0) lines.push_back(std::string("Note: some of these items are ") + words + ".");
  };
  say(platform::OverwriteLimit::FlashMemory,
      "on flash memory (an SSD, a USB stick or a memory card), which keeps old copies of their blocks that "
      "overwriting cannot reach");
  say(platform::OverwriteLimit::CopyOnWrite,
      "on a copy-on-write file system (Btrfs, bcachefs, ZFS), which writes every pass to new blocks: the old "
      "content stays on the drive until it is reused");
  say(platform::OverwriteLimit::Memory,
      "on a memory file system (tmpfs), whose pages may have gone to swap, where overwriting does not reach");
  say(platform::OverwriteLimit::NetworkOrFuse,
      "on a network or FUSE file system, where the server or program behind it decides whether the old content "
      "is overwritten");
  return lines;
}

void listShredItems(Console& console, const std::vector<std::string>& paths, bool forceLinks,
                    const std::vector<std::string>& limitLines) {
  // At most ten items are listed: 13 paths show the first ten and then "and 3 more".
  constexpr std::size_t kListed = 10;
  for (const auto& line : limitLines) console.err << line << "\n";
  console.err << "These items will be overwritten and deleted:\n";
  for (std::size_t i = 0; i < paths.size() && i < kListed; ++i) {
    struct stat st = {};
    // lstat does not follow a symbolic link, so a link to a folder is not called a folder.
    const bool folder = ::lstat(paths[i].c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    console.err << "  " << paths[i] << (folder ? "  (a folder, with everything in it)" : "");
    // The note for a file with other names depends on --force-links: with it they will hold random
    // bytes, and without it the file is left as it is.
    if (const unsigned others = otherNamesOf(paths[i]); others > 0)
      console.err << (forceLinks ? "  (its " + plural(others, "other name", "other names") + " will hold random bytes)"
                                 : "  (has " + plural(others, "other name", "other names") +
                                       ": left as it is without --force-links)");
    console.err << "\n";
  }
  if (paths.size() > kListed) console.err << "  and " << paths.size() - kListed << " more\n";
}

}  // namespace

// The steps run in this order: the password, the shred or large-lock question, the old passwords
// for unlock, the batch, then the report. Each step that stops the command returns before any job
// is made.
int jobCommand(Operation operation, const JobOptions& options, const std::vector<std::string>& paths, Console& console,
               const std::atomic<bool>* cancel) {
  const bool passwordSetUp = haspassword();
  // Stays empty for a shred when no password is set up; the job then gets a copy of that empty
  // password.
  platform::SecretString password;
  // Shredding needs no password until one has been set up.
  if (operation != Operation::Shred || passwordSetUp) {
    int exitCode = kExitOk;
    // Without a stored password nothing can catch a typing error but a second entry.
    auto given = obtainPassword(options.password, operation == Operation::Lock && !passwordSetUp, console, exitCode);
    // obtainPassword has already printed why it gave nothing, and its exitCode is returned as it
    // is.
    if (!given) return exitCode;
    password = std::move(*given);
    // With a stored password, one that does not match stops everything with exit 3. Without a
    // stored password, any password is accepted.
    if (passwordSetUp && !checkpassword(password)) {
      console.err << "mirolvanta-cli: wrong password\n";
      return kExitPassword;
    }
  }

  // Worked out before the question, so the notes can come before the list and be repeated after
  // the shred.
  const std::vector<std::string> limitLines =
      operation == Operation::Shred ? overwriteLimitLines(paths) : std::vector<std::string>{};
  // Without --yes, a shred must be confirmed. With no terminal to ask on, that is a usage error
  // (exit 2) rather than a silent shred.
  if (operation == Operation::Shred && !options.yes) {
    if (!console.interactive) {
      console.err << "mirolvanta-cli: shred needs --yes when there is no terminal to ask on\n";
      return kExitUsage;
    }
    listShredItems(console, paths, options.forceLinks, limitLines);
    // Declining is the user's choice, not a failure.
    if (!yes(ask(console, "Do you really want to shred the file? [y/N] ", false))) {
      // Declining returns 0: the user chose not to go ahead, and nothing failed.
      console.err << "mirolvanta-cli: nothing shredded\n";
      return kExitOk;
    }
  }
  // The large-lock question is asked only on a terminal. Without one, or with --yes, any number of
  // files is locked without asking.
  if (operation == Operation::Lock && !options.yes && console.interactive) {
    std::vector<std::filesystem::path> list(paths.begin(), paths.end());
    if (countfiles(list) >= kLargeLockCount && !yes(ask(console, std::string(kLargeLockQuestion) + " [y/N] ", false))) {
      console.err << "mirolvanta-cli: nothing locked\n";
      return kExitOk;
    }
  }

  std::vector<platform::SecretString> others;
  // Only unlock reads --old-password-file here; for lock and shred the list stays empty.
  if (operation == Operation::Unlock) {
    int exitCode = kExitOk;
    auto read = readOldPasswords(options, console, exitCode);
    if (!read) return exitCode;
    others = std::move(*read);
  }
  // Folders among the paths are counted before the job runs, while they are still folders; only
  // the message after a cancelled lock uses this count.
  const auto folders = std::count_if(paths.begin(), paths.end(), [](const std::string& path) {
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
  // The job gets its own copy of the password, so `password` is still there for the retries below.
  std::unique_ptr<JobRunner> job = makeJob({commandOf(operation), password.clone(), {}, {paths.begin(), paths.end()}});
  for (const auto& other : others) job->context().otherPasswords.push_back(other.clone());
  job->context().allowOtherNames = options.forceLinks;
  // Progress counts one item per given path.
  runWithProgress(*job, operation, static_cast<int>(paths.size()), console, cancel);
  for (const ItemNote& note : job->notes()) console.err << "mirolvanta-cli: " << note.path.string() << ": " << note.words << "\n";

  // Items abandoned on Ctrl+C are not failures: they are as they were. Items that open
  // under another password are asked about once the batch is done.
  const std::vector<ItemFailure> failures = job->failuresBesidesCancel();
  // Unlock's wrong-password failures are held back for the retry instead of being printed now;
  // every other failure is printed at once.
  std::vector<std::string> otherPassword;
  for (const auto& failure : failures) {
    if (operation == Operation::Unlock && failure.kind == FailureKind::WrongPassword)
      otherPassword.push_back(failure.path.string());
    else console.err << "mirolvanta-cli: " << failure.path.string() << ": " << failure.message << "\n";
  }
  // The held-back items are part of `failures`, so a larger count means some other failure: 5
  // failures with 2 held back leaves 3.
  const bool otherFailures = failures.size() > otherPassword.size();
  // A cancelled lock that included folders reports files rather than items, because folders are
  // locked file by file.
  if (job->cancelled() && operation == Operation::Lock && folders > 0) {
    // A folder is locked file by file: what was done inside it is counted in files.
    const std::uint64_t total = job->filesTotal();
    console.err << "mirolvanta-cli: Cancelled: " << grouped(job->filesDone()) << " of " << grouped(total)
                << (total == 1 ? " file" : " files") << " locked; the rest are unchanged. Lock "
                << (folders == 1 ? "the folder" : "the folders") << " again to finish.\n";
  } else if (job->cancelled()) {
    // Any other cancel reports whole items: how many finished and, if any, how many failed.
    const auto total = static_cast<std::uint64_t>(job->totalItems());
    console.err << "mirolvanta-cli: Cancelled: " << grouped(static_cast<std::uint64_t>(job->doneItems())) << " of "
                << grouped(total) << (total == 1 ? " item " : " items ") << pastOf(operation);
    if (job->failedItems() > 0)
      console.err << ", " << grouped(static_cast<std::uint64_t>(job->failedItems())) << " failed";
    console.err << "; the others are unchanged\n";
  } else {
    // Retries only after a batch that ran to its end. After Ctrl+C, the held-back paths are
    // reported as wrong password without asking.
    otherPassword = retryWithOtherPasswords(std::move(otherPassword), paths, password, others, console, cancel);
  }
  // Whatever still needs another password is reported here, whether it came from the cancel branch
  // or is left after the retries.
  for (const auto& path : otherPassword) console.err << "mirolvanta-cli: " << path << ": wrong password\n";
  // The drive notes are repeated only when at least one item was done.
  if (job->doneItems() > 0)
    for (const auto& line : limitLines) console.err << "mirolvanta-cli: " << line << "\n";
  // Exit 1 for any other failure, any item still under another password, or a cancel, even if
  // every finished item succeeded; otherwise 0.
  return otherFailures || !otherPassword.empty() || job->cancelled() ? kExitItemFailed : kExitOk;
}

}  // namespace mirolvanta::cli
