#include "fileops/JobRunner.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "fileops/FileOperations.h"
#include "fileops/FolderWalk.h"
#include "fileops/Shredder.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

JobRunner::JobRunner() = default;

JobRunner::~JobRunner() {
  requestStop();
  wait();
}

bool JobRunner::Start(int argument) {
  std::lock_guard lock(m_mutex);
  if (m_threadState.load() == kRunning || m_thread.joinable()) return false;
  m_threadState = kRunning;
  try {
    m_thread = std::thread([this, argument] {
      Run(argument);
      m_threadState = kFinished;
    });
  } catch (const std::system_error&) {
    m_threadState = kFinished;
    return false;
  }
  return true;
}

void JobRunner::requestStop() { m_stop = true; }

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

int JobRunner::runItems(const std::vector<std::filesystem::path>& paths,
                        const std::function<bool(const std::filesystem::path&)>& item) {
  const int total = static_cast<int>(paths.size());
  for (int remaining = total; remaining > 0; --remaining) {
    if (m_stop.load()) break;
    if (!item(paths[static_cast<std::size_t>(remaining - 1)])) ++m_failed;
    const int processed = total - (remaining - 1);
    m_processed = processed;
    m_progress = static_cast<int>(static_cast<double>(processed) * 100.0 / total);
    char text[80];
    std::snprintf(text, sizeof text, "Tocal files: %d; Processed files: %d", total, processed);
    std::lock_guard lock(m_mutex);
    m_statusText = text;
  }
  m_stop = true;
  return 0;
}

PathListJob::PathListJob(Item item, std::string password, std::vector<std::filesystem::path> paths)
    : m_item(item), m_password(std::move(password)), m_paths(std::move(paths)) {}

PathListJob::~PathListJob() {
  requestStop();
  wait();  // the worker may still be using the password and the paths
  platform::secureWipe(m_password.data(), m_password.size());
}

int PathListJob::Run(int) {
  return runItems(m_paths, [this](const std::filesystem::path& path) { return m_item(path, m_password, context()); });
}

namespace {
// The files of a folder are locked or unlocked on every core: each is independent.
// Each small file costs two key derivations of CPU and then waits for its flushes to
// reach the disk; twice as many workers as cores keep the cores busy through the waits.
unsigned workersForFiles() { return 2 * std::max(1u, std::thread::hardware_concurrency()); }
}  // namespace

LockJob::LockJob(std::string password, std::vector<std::filesystem::path> paths)
    : PathListJob([](const std::filesystem::path& path, std::string_view pw, OperationContext& context) {
        return lockpath(path, pw, context);
      }, std::move(password), std::move(paths)) {
  context().fileWorkers = workersForFiles();
}

UnlockJob::UnlockJob(std::string password, std::vector<std::filesystem::path> paths)
    : PathListJob([](const std::filesystem::path& path, std::string_view pw, OperationContext& context) {
        return unlockpath(path, pw, context);
      }, std::move(password), std::move(paths)) {
  context().fileWorkers = workersForFiles();
}

ShredJob::ShredJob(std::vector<std::filesystem::path> paths)
    : PathListJob([](const std::filesystem::path& path, std::string_view, OperationContext& context) {
        return shreditem(path, context);
      }, std::string(), std::move(paths)) {}

namespace {

// Files below `folder`, stopping once `count` reaches the limit.
void countBelow(const std::filesystem::path& folder, int& count) {
  std::vector<std::filesystem::path> pending{folder};
  std::vector<ListedEntry> entries;
  while (!pending.empty() && count < kLargeLockCount) {
    const std::filesystem::path current = pending.back();
    pending.pop_back();
    if (!listFolder(current, entries)) continue;
    for (const auto& entry : entries) {
      if (count >= kLargeLockCount) return;
      if (entry.type == ListedEntry::Type::Folder) pending.push_back(current / entry.name);
      else ++count;
    }
  }
}

}  // namespace

int countfiles(const std::vector<std::filesystem::path>& paths) {
  int count = 0;
  for (const auto& path : paths) {
    if (count >= kLargeLockCount) break;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) countBelow(path, count);
    else ++count;
  }
  return count;
}

}  // namespace mirolvanta
