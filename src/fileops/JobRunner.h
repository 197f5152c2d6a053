#pragma once
// Batch jobs: a list of paths worked off on a worker thread, from the last entry to the
// first, while another thread (a progress dialog, the command line) watches.
//
// The watcher reads the stop flag, the status text, the progress and the counts at any
// time; all are safe to read from any thread. requestStop() (Cancel) begins no further
// item and abandons the items in hand: the stop flag is the operations' cancel flag, so
// a file being written loses only its temporary output and its input stays as it was.
// A failed item does not stop the job; the reasons of failures are collected and can be
// read once the worker has ended. The destructor asks the worker to stop and waits.
//
// Independent small plain files that follow one another in the list run on
// context().fileWorkers threads at once, as the files of a folder do; folders, large
// files, and files whose names meet another item's input or output keep the list's order.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fileops/ByteTally.h"
#include "fileops/OperationContext.h"
#include "fileops/RunLocks.h"

namespace mirolvanta {

// The note a job makes once when a drive refused to take permission bits (FsCalls.h).
inline constexpr const char* kNoPermissionsNote = "this drive keeps no permissions";

class JobRunner {
 public:
  enum ThreadState : int { kFinished = 0, kConstructed = 1, kRunning = 2 };

  JobRunner();
  virtual ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts the worker; false when it is running already (or could not be started).
  bool Start(int argument);
  // Cancel: no further item is begun, and the items in hand are abandoned.
  void requestStop();
  // Waits for the worker to end (returns at once when none runs).
  void wait();

  [[nodiscard]] bool stopRequested() const;
  [[nodiscard]] int threadState() const { return m_threadState.load(); }
  // "Total files: %d; Processed files: %d" after each item; empty before the first.
  [[nodiscard]] std::string statusText() const;
  // processed * 100 / total after each item, truncated.
  [[nodiscard]] int progress() const { return m_progress.load(); }
  // A progress display moves the bar between items by one point per tick.
  void advanceProgress() { ++m_progress; }
  // Items finished in any way: done, failed or abandoned.
  [[nodiscard]] int processedItems() const { return m_processed.load(); }
  [[nodiscard]] int totalItems() const { return m_total.load(); }
  // Bytes of the items' files done so far and in all; the total is 0 until the worker
  // has counted them (a moment at its start). For an honest percentage, a rate and a
  // time left: one large file or a whole tree moves them as it goes.
  [[nodiscard]] std::uint64_t bytesDone() const { return m_bytes.done(); }
  [[nodiscard]] std::uint64_t bytesTotal() const { return m_bytes.total(); }
  // Regular files of the items, those inside folders too: counted at the start (0 until
  // then), and those locked or unlocked into place so far.
  [[nodiscard]] std::uint64_t filesTotal() const { return m_bytes.files(); }
  [[nodiscard]] std::uint64_t filesDone() const { return m_context.filesFinished.load(); }
  // Items that succeeded.
  [[nodiscard]] int doneItems() const { return m_done.load(); }
  // Items that failed for a reason other than Cancel.
  [[nodiscard]] int failedItems() const { return m_failed.load(); }
  // Cancel came before every item had finished; the rest are unchanged.
  [[nodiscard]] bool cancelled() const { return m_cancelRequested.load() && m_done + m_failed < m_total; }
  // Items neither done nor failed: not begun, or abandoned on Cancel.
  [[nodiscard]] int unchangedItems() const { return m_total - m_done - m_failed; }
  // Valid once the worker has ended. An item abandoned on Cancel appears with the kind
  // Cancelled; failuresBesidesCancel() leaves those out.
  [[nodiscard]] const std::vector<ItemFailure>& failures() const { return m_context.failures(); }
  [[nodiscard]] std::vector<ItemFailure> failuresBesidesCancel() const;
  // Valid once the worker has ended: what items that succeeded did otherwise than asked.
  [[nodiscard]] const std::vector<ItemNote>& notes() const { return m_context.notes(); }
  // The context handed to every item: set onProgress before Start. Its cancel flag is
  // the job's stop flag unless a caller puts its own in place.
  [[nodiscard]] OperationContext& context() { return m_context; }

 protected:
  virtual int Run(int argument) = 0;
  // A job that only reads its items holds them shared (fileops/RunLocks.h).
  void setItemUse(ItemHold::Use use) { m_use = use; }
  // Known before the worker starts, so a display can show it at once.
  void setTotalItems(int total) { m_total = total; }
  // A job that works on some files only (the locked ones) counts only those.
  void countOnly(FileFilter filter) { m_countedFiles = std::move(filter); }
  using ItemFunction = std::function<bool(const std::filesystem::path&)>;
  // Where an item that can run beside others writes its output; nothing for an item that
  // must run alone (a folder, anything but a plain file).
  using OutputOf = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;
  // The runner loop of every job: items from the last to the first, stop flag checked
  // before each, progress and status text after each. With `outputOf`, consecutive
  // independent items run in parallel.
  int runItems(const std::vector<std::filesystem::path>& paths, const ItemFunction& item,
               const OutputOf& outputOf = {});

 private:
  // Cancel through the stop flag or through a cancel flag the caller put in the context.
  [[nodiscard]] bool stopping() const { return m_stop.load() || m_context.cancelled(); }
  void finishItem(const std::filesystem::path& item, bool succeeded);
  // Runs `item` on `path` while holding it against other runs; an item another run
  // holds fails with InUse, untouched.
  bool runHeld(const std::filesystem::path& path, const ItemFunction& item);
  // Runs a batch of independent items, already in running order, on the file workers.
  void runInParallel(const std::vector<std::filesystem::path>& batch, const ItemFunction& item);

  mutable std::mutex m_mutex;  // guards the status text and the thread
  ItemHold::Use m_use = ItemHold::Use::Change;
  std::atomic<bool> m_saidNoPermissions{false};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_cancelRequested{false};
  std::atomic<int> m_total{0};
  std::atomic<int> m_done{0};
  std::atomic<int> m_threadState{kConstructed};
  std::atomic<int> m_progress{0};
  std::atomic<int> m_processed{0};
  std::atomic<int> m_failed{0};
  std::string m_statusText;
  std::thread m_thread;
  ByteTally m_bytes;
  FileFilter m_countedFiles;
  OperationContext m_context;
};

// A job over a list of paths with one operation per path. The password is held as a
// secret, wiped when the job goes, after the worker has ended.
class PathListJob : public JobRunner {
 public:
  using Item = bool (*)(const std::filesystem::path& path, std::string_view password, OperationContext& context);
  ~PathListJob() override;

 protected:
  PathListJob(Item item, platform::SecretString password, std::vector<std::filesystem::path> paths,
              OutputOf outputOf = {});
  int Run(int argument) override;

 private:
  Item m_item;
  OutputOf m_outputOf;
  platform::SecretString m_password;
  std::vector<std::filesystem::path> m_paths;
};

// lockpath on each path.
class LockJob : public PathListJob {
 public:
  LockJob(platform::SecretString password, std::vector<std::filesystem::path> paths);
};

// unlockpath on each path.
class UnlockJob : public PathListJob {
 public:
  UnlockJob(platform::SecretString password, std::vector<std::filesystem::path> paths);
};

// shredItem on each path: wipe, and delete only after a successful wipe.
class ShredJob : public PathListJob {
 public:
  explicit ShredJob(std::vector<std::filesystem::path> paths);
};

// Counts files for the question before a large lock: a folder adds every file below it
// (folders themselves do not count), anything else adds 1; counting stops at `limit`
// (100 by default), so a huge folder costs no more than a folder of `limit` files. A
// folder that cannot be read adds 0.
inline constexpr int kLargeLockCount = 100;
[[nodiscard]] int countfiles(const std::vector<std::filesystem::path>& paths, int limit = kLargeLockCount);
inline constexpr const char* kLargeLockQuestion = "More than 100 files will be locked, do you really want to continue?";

}  // namespace mirolvanta
