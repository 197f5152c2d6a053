#pragma once
// Batch jobs: a list of paths worked off on a worker thread, from the last entry to the
// first, while another thread (a progress dialog, the command line) watches.
//
// The watcher reads the stop flag, the status text and the progress at any time; all
// three are safe to read from any thread. requestStop() (Cancel) takes effect before the
// next item: the item in hand always finishes. A failed item does not stop the job; the
// reasons of failures are collected and can be read once the worker has ended. The
// destructor asks the worker to stop and waits for it.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fileops/OperationContext.h"

namespace mirolvanta {

class JobRunner {
 public:
  enum ThreadState : int { kFinished = 0, kConstructed = 1, kRunning = 2 };

  JobRunner();
  virtual ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts the worker; false when it is running already (or could not be started).
  bool Start(int argument);
  // Cancel: no further item is begun.
  void requestStop();
  // Waits for the worker to end (returns at once when none runs).
  void wait();

  [[nodiscard]] bool stopRequested() const;
  [[nodiscard]] int threadState() const { return m_threadState.load(); }
  // "Tocal files: %d; Processed files: %d" after each item; empty before the first.
  [[nodiscard]] std::string statusText() const;
  // processed * 100 / total after each item, truncated.
  [[nodiscard]] int progress() const { return m_progress.load(); }
  // A progress display moves the bar between items by one point per tick.
  void advanceProgress() { ++m_progress; }
  [[nodiscard]] int processedItems() const { return m_processed.load(); }
  [[nodiscard]] int failedItems() const { return m_failed.load(); }
  // Valid once the worker has ended.
  [[nodiscard]] const std::vector<ItemFailure>& failures() const { return m_context.failures(); }
  // The context handed to every item: set onProgress and cancel before Start.
  [[nodiscard]] OperationContext& context() { return m_context; }

 protected:
  virtual int Run(int argument) = 0;
  // The runner loop of every job: items from the last to the first, stop flag checked
  // before each, progress and status text after each.
  int runItems(const std::vector<std::filesystem::path>& paths,
               const std::function<bool(const std::filesystem::path&)>& item);

 private:
  mutable std::mutex m_mutex;      // guards the status text and the thread
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_threadState{kConstructed};
  std::atomic<int> m_progress{0};
  std::atomic<int> m_processed{0};
  std::atomic<int> m_failed{0};
  std::string m_statusText;
  std::thread m_thread;
  OperationContext m_context;
};

// A job over a list of paths with one operation per path. The password is wiped when the
// job is destroyed, after the worker has ended.
class PathListJob : public JobRunner {
 public:
  using Item = bool (*)(const std::filesystem::path& path, std::string_view password, OperationContext& context);
  ~PathListJob() override;

 protected:
  PathListJob(Item item, std::string password, std::vector<std::filesystem::path> paths);
  int Run(int argument) override;

 private:
  Item m_item;
  std::string m_password;
  std::vector<std::filesystem::path> m_paths;
};

// lockpath on each path.
class LockJob : public PathListJob {
 public:
  LockJob(std::string password, std::vector<std::filesystem::path> paths);
};

// unlockpath on each path.
class UnlockJob : public PathListJob {
 public:
  UnlockJob(std::string password, std::vector<std::filesystem::path> paths);
};

// shreditem on each path: wipe, and delete only after a successful wipe.
class ShredJob : public PathListJob {
 public:
  explicit ShredJob(std::vector<std::filesystem::path> paths);
};

// Counts files for the question before a large lock: a folder adds every file below it
// (folders themselves do not count), anything else adds 1; counting stops at 100, so a
// huge folder costs no more than a folder of 100. A folder that cannot be read adds 0.
[[nodiscard]] int countfiles(const std::vector<std::filesystem::path>& paths);
inline constexpr int kLargeLockCount = 100;
inline constexpr const char* kLargeLockQuestion = "More than 100 files will be locked, do you really want to continue?";

}  // namespace mirolvanta
