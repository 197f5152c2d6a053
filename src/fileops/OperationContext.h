#pragma once
// What one run of file operations shares: the reasons of failed items, progress and
// cancel, and the random source for temporary names. One context per job; the cancel
// flag may be set from another thread, everything else belongs to the job's thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/RandomSource.h"

namespace mirolvanta {

enum class FailureKind {
  WrongPassword,
  DamagedLockedFile,
  DamagedContainer,
  NameExists,
  NotFound,
  NotRegularFile,
  SpecialFileInFolder,
  SubfolderRemains,
  TemporaryFileInUse,
  FileTooLarge,
  UnsupportedName,
  RootPath,
  PermissionDenied,
  DiskFull,
  IoError,
  Cancelled,
  WipeFailed,
};

struct ItemFailure {
  std::filesystem::path path;
  FailureKind kind;
  std::string message;  // complete, for people: "wrong password", "permission denied", ...
};

[[nodiscard]] FailureKind failureKindFromErrno(int error);

// Bytes of the file now being read, for progress displays.
using ProgressCallback = std::function<void(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total)>;

class OperationContext {
 public:
  OperationContext() = default;

  void fail(const std::filesystem::path& path, FailureKind kind, std::string message = {});
  // Records the failure that `error` (an errno value) stands for.
  void failErrno(const std::filesystem::path& path, int error, const std::string& doing = {});

  [[nodiscard]] const std::vector<ItemFailure>& failures() const { return m_failures; }
  void clearFailures() { m_failures.clear(); }

  [[nodiscard]] bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
  void progress(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total) const {
    if (onProgress) onProgress(file, done, total);
  }

  ProgressCallback onProgress;
  const std::atomic<bool>* cancel = nullptr;
  platform::RandomSource random = platform::systemRandom();
  // Folders whose temporary files left by an interrupted run were already removed.
  std::set<std::filesystem::path> sweptFolders;

 private:
  std::vector<ItemFailure> m_failures;
};

// The standard wording of each kind, used when no more specific message is given.
[[nodiscard]] const char* describeFailure(FailureKind kind);

}  // namespace mirolvanta
