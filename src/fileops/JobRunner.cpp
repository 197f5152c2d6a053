#include "fileops/JobRunner.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sys/stat.h>

#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/FolderWalk.h"
#include "fileops/RunLocks.h"
#include "platform/FsCalls.h"
#include "fileops/Shredder.h"
#include "lockedfile/LockedFileProbe.h"

namespace mirolvanta {

JobRunner::JobRunner() {
  // Cancel reaches the operations too: a file in hand is abandoned, not finished.
  m_context.cancel = &m_stop;
}

JobRunner::~JobRunner() {
  requestStop();
  wait();
}

bool JobRunner::Start(int argument) {
  std::lock_guard lock(m_mutex);
  if (m_threadState.load() == kRunning || m_thread.joinable()) return false;
  m_threadState = kRunning;
  // Every file's progress also moves the job's byte count.
  m_context.onProgress = [this, shown = std::move(m_context.onProgress)](const std::filesystem::path& file,
                                                                         std::uint64_t done, std::uint64_t total) {
    m_bytes.fileProgress(file, done, total);
    if (shown) shown(file, done, total);
  };
  try {
    m_thread = std::thread([this, argument] {
      // Every item guards its own step; what is left (the runner's own bookkeeping out
      // of memory) ends the job with the reason instead of ending the program.
      try {
        Run(argument);
      } catch (...) {
        m_context.failCurrentException({});
        m_stop = true;
      }
      m_threadState = kFinished;
    });
  } catch (const std::system_error&) {
    m_threadState = kFinished;
    return false;
  }
  return true;
}

void JobRunner::requestStop() {
  if (!m_stop.load()) m_cancelRequested = true;  // after the end it is no cancel
  m_stop = true;
}

bool JobRunner::stopRequested() const { return m_stop.load(); }

void JobRunner::wait() {
  std::thread worker;
  {
    std::lock_guard lock(m_mutex);
    worker = std::move(m_thread);
  }
  if (worker.joinable()) worker.join();
}

std::string JobRunner::statusText() const {
  std::lock_guard lock(m_mutex);
  return m_statusText;
}

std::vector<ItemFailure> JobRunner::failuresBesidesCancel() const {
  std::vector<ItemFailure> kept;
  for (const auto& failure : failures())
    if (failure.kind != FailureKind::Cancelled) kept.push_back(failure);
  return kept;
}

void JobRunner::finishItem(const std::filesystem::path& itemPath, bool succeeded) {
  m_bytes.itemFinished(itemPath);
  // An item that gives up because Cancel was pressed is abandoned, not failed: the
  // operations leave its input as it was.
  if (succeeded) ++m_done;
  else if (!stopping()) ++m_failed;
  // Counted under the lock: two file workers finishing at once must not leave the
  // earlier count in the status text.
  std::lock_guard lock(m_mutex);
  const int total = m_total.load();
  const int processed = ++m_processed;
  m_progress = static_cast<int>(static_cast<double>(processed) * 100.0 / total);
  char text[80];
  std::snprintf(text, sizeof text, "Total files: %d; Processed files: %d", total, processed);
  m_statusText = text;
}

bool JobRunner::runHeld(const std::filesystem::path& path, const ItemFunction& item) {
  const std::uint64_t modesBefore = platform::modesNotKept();
  const bool done = guardItem(path, m_context, [&] {
    Result<ItemHold> hold = holdItem(path, m_use);
    if (!hold) return m_context.record(hold.takeFailure());
    return item(path);
  });
  // Said once a job: the drive decides the permissions of everything on it.
  if (platform::modesNotKept() != modesBefore && !m_saidNoPermissions.exchange(true))
    m_context.note(path, kNoPermissionsNote);
  return done;
}

void JobRunner::runInParallel(const std::vector<std::filesystem::path>& batch, const ItemFunction& item) {
  std::mutex beganMutex;
  std::set<std::filesystem::path> began;
  const ItemOperation each = [&](const std::filesystem::path& path, std::string_view) {
    if (stopping()) return false;  // a false result ends the batch: nothing more is begun
    {
      std::lock_guard lock(beganMutex);
      began.insert(path);
    }
    finishItem(path, runHeld(path, item));
    return true;
  };
  (void)runFilesInParallel(batch, {}, each, m_context);
  // The parallel path passes over a file that is no longer a plain file; run such an
  // item alone, so that it fails with its own reason.
  for (const auto& path : batch) {
    if (stopping()) return;
    if (began.count(path) == 0) finishItem(path, runHeld(path, item));
  }
}

int JobRunner::runItems(const std::vector<std::filesystem::path>& paths, const ItemFunction& item,
                        const OutputOf& outputOf) {
  m_total = static_cast<int>(paths.size());
  m_bytes.count(paths, m_countedFiles);
  const bool parallel = outputOf && m_context.fileWorkers > 1;
  std::size_t remaining = paths.size();
  while (remaining > 0 && !stopping()) {
    const std::filesystem::path& next = paths[remaining - 1];
    const std::optional<std::filesystem::path> output = parallel ? outputOf(next) : std::nullopt;
    if (!output) {
      finishItem(next, runHeld(next, item));
      --remaining;
      continue;
    }
    // Consecutive independent items form one batch, as long as no item's name is
    // another's input or output: then the order could change what happens.
    std::vector<std::filesystem::path> batch{next};
    std::set<std::filesystem::path> names{next, *output};
    for (--remaining; remaining > 0; --remaining) {
      const std::filesystem::path& candidate = paths[remaining - 1];
      const auto candidateOutput = outputOf(candidate);
      if (!candidateOutput || names.count(candidate) != 0 || names.count(*candidateOutput) != 0) break;
      names.insert({candidate, *candidateOutput});
      batch.push_back(candidate);
    }
    runInParallel(batch, item);
  }
  // A caller's own cancel flag (Ctrl+C) counts as Cancel too.
  if (stopping() && !m_stop.load()) m_cancelRequested = true;
  m_stop = true;
  return 0;
}

PathListJob::PathListJob(Item item, platform::SecretString password, std::vector<std::filesystem::path> paths,
                         OutputOf outputOf)
    : m_item(item), m_outputOf(std::move(outputOf)), m_password(std::move(password)), m_paths(std::move(paths)) {
  setTotalItems(static_cast<int>(m_paths.size()));
}

PathListJob::~PathListJob() {
  requestStop();
  wait();  // the worker may still be using the password and the paths
}

int PathListJob::Run(int) {
  return runItems(
      m_paths, [this](const std::filesystem::path& path) { return m_item(path, m_password, context()); }, m_outputOf);
}

namespace {
// The files of a folder are locked or unlocked on every core: each is independent.
// Each small file costs two key derivations of CPU and then waits for its flushes to
// reach the disk; twice as many workers as cores keep the cores busy through the waits.
unsigned workersForFiles() { return 2 * std::max(1u, std::thread::hardware_concurrency()); }

// A large file uses every core by itself, and the parallel path would run large files
// one at a time in any order: they keep the list's order instead.
bool isSmallPlainFile(const std::filesystem::path& path) {
  struct stat st = {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<std::uint64_t>(st.st_size) < kLargeFileBytes;
}

// A small plain file is locked on its own, into its locked name.
std::optional<std::filesystem::path> lockOutput(const std::filesystem::path& path) {
  if (!isSmallPlainFile(path)) return std::nullopt;
  return lockedPathFor(path);
}

// A small locked file is unlocked on its own, into its plain name; a container
// re-creates a folder and uses every core itself, so it runs alone.
std::optional<std::filesystem::path> unlockOutput(const std::filesystem::path& path) {
  if (!haslockedsuffix(path) || hasfoldersuffix(path) || !isSmallPlainFile(path)) return std::nullopt;
  return plainPathFor(path);
}
}  // namespace

LockJob::LockJob(platform::SecretString password, std::vector<std::filesystem::path> paths)
    : PathListJob([](const std::filesystem::path& path, std::string_view pw,
                     OperationContext& context) { return lockpath(path, pw, context); },
                  std::move(password), std::move(paths), lockOutput) {
  context().fileWorkers = workersForFiles();
}

UnlockJob::UnlockJob(platform::SecretString password, std::vector<std::filesystem::path> paths)
    : PathListJob(
          [](const std::filesystem::path& path, std::string_view pw, OperationContext& context) {
            // unlockpath passes over a file without the suffix; one the user named that is a
            // locked file (a file manager knows it by its content) is left alone, and said so.
            if (!haslockedsuffix(path) && islockedfile(path)) {
              context.fail(path, FailureKind::LockedWithoutSuffix);
              return false;
            }
            return unlockpath(path, pw, context);
          },
          std::move(password), std::move(paths), unlockOutput) {
  context().fileWorkers = workersForFiles();
}

ShredJob::ShredJob(std::vector<std::filesystem::path> paths)
    : PathListJob([](const std::filesystem::path& path, std::string_view,
                     OperationContext& context) { return shredItem(path, context); },
                  platform::SecretString(), std::move(paths)) {}

namespace {

// Files below `folder`, stopping once `count` reaches `limit`.
void countBelow(const std::filesystem::path& folder, int& count, int limit) {
  std::vector<std::filesystem::path> pending{folder};
  std::vector<ListedEntry> entries;
  while (!pending.empty() && count < limit) {
    const std::filesystem::path current = pending.back();
    pending.pop_back();
    if (!listFolder(current, entries)) continue;
    for (const auto& entry : entries) {
      if (count >= limit) return;
      if (entry.type == ListedEntry::Type::Folder) pending.push_back(current / entry.name);
      else ++count;
    }
  }
}

}  // namespace

int countfiles(const std::vector<std::filesystem::path>& paths, int limit) {
  int count = 0;
  for (const auto& path : paths) {
    if (count >= limit) break;
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) countBelow(path, count, limit);
    else ++count;
  }
  return count;
}

}  // namespace mirolvanta
