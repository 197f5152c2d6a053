#pragma once
// What one run of file operations shares: the reasons of failed items, progress and
// cancel, and the random source for temporary names. The items of one folder may be
// handled by two threads at once: recording failures and marking swept folders are
// thread-safe, onProgress may be called from either thread, and the random source must
// be safe to call concurrently (the system one is). The cancel flag may be set from any
// thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <string>
#include <vector>

#include "fileops/Verdicts.h"
#include "platform/Failure.h"
#include "platform/RandomSource.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

class KeysAhead;

// One failed item: its path, kind, errno and the words the front ends show.
using ItemFailure = Failure;

// What an item did otherwise than asked while it succeeded.
struct ItemNote {
  std::filesystem::path path;
  std::string words;
};

// Bytes of the file now being read, for progress displays.
using ProgressCallback =
    std::function<void(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total)>;

// What a re-key found, item by item.
struct RekeyTally {
  std::atomic<std::size_t> rekeyed{0};         // locked files (container entries each) re-keyed
  std::atomic<std::size_t> alreadyCurrent{0};  // under the current password already
  std::atomic<std::size_t> otherPassword{0};   // under none of the passwords given
};

class OperationContext {
 public:
  OperationContext() = default;
  OperationContext(const OperationContext&) = delete;
  OperationContext& operator=(const OperationContext&) = delete;

  void fail(Failure failure);
  // Records the failure of `status`, if any: true when there was none.
  bool record(Status status);
  void fail(const std::filesystem::path& path, FailureKind kind, std::string message = {});
  // Records the failure that `error` (an errno value) stands for.
  void failErrno(const std::filesystem::path& path, int error, const std::string& doing = {});
  // Inside a catch block: records the exception in hand as the failure of `path` (out of
  // memory, a file-system error with its path, a system error). Never throws: when even
  // the record cannot be made, the item still counts as failed by its caller.
  void failCurrentException(const std::filesystem::path& path) noexcept;

  // Something an item that succeeded did otherwise than asked, for the user to know.
  void note(const std::filesystem::path& path, std::string words);

  // Read once the work has ended.
  [[nodiscard]] const std::vector<ItemFailure>& failures() const { return m_failures; }
  [[nodiscard]] const std::vector<ItemNote>& notes() const { return m_notes; }
  // True the first time a folder is named: its leftovers are to be swept now.
  [[nodiscard]] bool markSwept(const std::filesystem::path& folder) {
    std::lock_guard lock(m_mutex);
    return sweptFolders.insert(folder.native()).second;
  }

  [[nodiscard]] bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
  void progress(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total) const {
    if (onProgress) onProgress(file, done, total);
  }

  // Passwords that files locked before a password change may open with: unlock tries
  // them, one header check each, only on a locked file or container that does not open
  // under the password it was given.
  std::vector<platform::SecretString> otherPasswords;

  // The user agreed to lock or shred files that have other names (OtherNames.h).
  bool allowOtherNames = false;

  ProgressCallback onProgress;
  const std::atomic<bool>* cancel = nullptr;
  platform::RandomSource random = platform::systemRandom();
  // Files of one folder handled at the same time during lock and unlock walks.
  unsigned fileWorkers = 1;
  // Files locked or unlocked into place, those inside folders and containers too.
  std::atomic<std::uint64_t> filesFinished{0};
  // Filled by re-keying.
  RekeyTally rekeyTally;
  // Filled by verification, from one thread; read once the work has ended.
  std::vector<ItemVerdict> verdicts;
  // Keys derived ahead for the files of a batch (KeysAhead.h); set by lock and unlock of
  // a folder or a container for their duration, by the thread that runs them, while no
  // worker of theirs runs.
  KeysAhead* keysAhead = nullptr;

 private:
  std::mutex m_mutex;
  // Folders whose temporary files left by an interrupted run were already removed. Kept
  // as plain strings: a path object holds every component apart, which in a tree a
  // thousand folders deep costs tens of MiB.
  std::unordered_set<std::string> sweptFolders;
  std::vector<ItemFailure> m_failures;
  std::vector<ItemNote> m_notes;
};

// The standard wording of each kind, used when no more specific message is given.

// Runs one item's step (a callable returning bool). An exception it throws becomes the
// item's failure with its reason, so that no exception leaves the thread that runs it.
template <typename Step>
[[nodiscard]] bool guardItem(const std::filesystem::path& path, OperationContext& context, Step&& step) noexcept {
  try {
    return step();
  } catch (...) {
    context.failCurrentException(path);
    return false;
  }
}

}  // namespace mirolvanta
