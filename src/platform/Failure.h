#pragma once
// The one way the program says that something failed: a kind, the path it happened to,
// the system's error number where there was one, and the words a person reads. Every
// layer returns a Result; the front ends print Failure::message, so no reason is lost on
// the way up. The numeric results of the original file-to-file interface are made from
// it in one place (compat/CodecResults.h).

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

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
  NameTooLong,
  FolderTooDeep,
  RootPath,
  PermissionDenied,
  DiskFull,
  IoError,
  Cancelled,
  WipeFailed,
  OutOfMemory,
  FileSystemError,
  SystemError,
  InvalidArgument,
  // A required argument was empty: the file-to-file interface has a result for each.
  PasswordMissing,
  SourceMissing,
  DestinationMissing,
  NotLockedFile,
  // An output did not read back as what was written into it; its input is kept.
  ReadBackMismatch,
  // The input changed or was replaced between its reading and its removal; it is kept.
  InputChanged,
  // Another run of the program holds the item (or a folder above it) just now.
  InUse,
  // The file has other names (hard links) the operation would leave plain or destroy.
  OtherNames,
  // A locked file was named for unlocking under a name without the locked suffix: the
  // plain name it would take is not known, so it is left as it is.
  LockedWithoutSuffix,
};

// The words for a kind: "wrong password", "permission denied", ...
[[nodiscard]] const char* describeFailure(FailureKind kind);
[[nodiscard]] FailureKind failureKindFromErrno(int error);

struct Failure {
  std::filesystem::path path;
  FailureKind kind = FailureKind::IoError;
  std::string message;  // complete, for people: "wrong password", "cannot read the file: ..."
  int error = 0;        // errno, when the system said why

  // The kind's own words.
  [[nodiscard]] static Failure of(FailureKind kind, std::filesystem::path path = {});
  // What `error` (an errno value) stands for, after "`doing`: " when given.
  [[nodiscard]] static Failure fromErrno(int error, std::filesystem::path path = {}, const std::string& doing = {});
  // The same failure with what was being done before its words: "`doing`: message".
  [[nodiscard]] Failure whileDoing(const std::string& doing) const {
    Failure told = *this;
    told.message = doing + ": " + message;
    return told;
  }
  // The same failure, told of `where`: for a layer that knew only a descriptor.
  [[nodiscard]] Failure at(std::filesystem::path where) const {
    Failure moved = *this;
    moved.path = std::move(where);
    return moved;
  }
};

// A value or the failure that stopped it. Ignoring one is a compiler warning.
template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::move(value)) {}            // NOLINT: implicit, as `return value;`
  Result(Failure failure) : m_state(std::move(failure)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] T& value() { return std::get<0>(m_state); }
  [[nodiscard]] const T& value() const { return std::get<0>(m_state); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  [[nodiscard]] const Failure& failure() const { return std::get<1>(m_state); }
  [[nodiscard]] Failure takeFailure() { return std::move(std::get<1>(m_state)); }

 private:
  std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : m_failure(std::move(failure)), m_failed(true) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  [[nodiscard]] const Failure& failure() const { return m_failure; }
  [[nodiscard]] Failure takeFailure() { return std::move(m_failure); }

 private:
  Failure m_failure;
  bool m_failed = false;
};

using Status = Result<void>;

// The failure that errno now holds: for a call that has just failed.
[[nodiscard]] inline Failure failureFromErrno(std::filesystem::path path = {}, const std::string& doing = {}) {
  return Failure::fromErrno(errno, std::move(path), doing);
}

}  // namespace mirolvanta
