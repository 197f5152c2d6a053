#include "fileops/OperationContext.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>


namespace mirolvanta {

const char* describeFailure(FailureKind kind) {
  switch (kind) {
    case FailureKind::WrongPassword: return "wrong password";
    case FailureKind::DamagedLockedFile: return "damaged locked file";
    case FailureKind::DamagedContainer: return "damaged folder container";
    case FailureKind::NameExists: return "the name already exists";
    case FailureKind::NotFound: return "no such file or folder";
    case FailureKind::NotRegularFile: return "not a regular file or folder";
    case FailureKind::SpecialFileInFolder: return "the folder holds a link or special file, so it was not packed";
    case FailureKind::SubfolderRemains: return "a subfolder is still present, so the folder was not packed";
    case FailureKind::TemporaryFileInUse: return "another running operation is writing in this folder";
    case FailureKind::FileTooLarge: return "a file of 4 GiB or more cannot go into a folder container";
    case FailureKind::UnsupportedName: return "the name is not valid UTF-8";
    case FailureKind::NameTooLong: return "the name is longer than the file system allows";
    case FailureKind::FolderTooDeep: return "the folder tree is too deep to unpack here: its paths would be too long";
    case FailureKind::RootPath: return "a file-system root cannot be locked";
    case FailureKind::PermissionDenied: return "permission denied";
    case FailureKind::DiskFull: return "no space left on the disk";
    case FailureKind::IoError: return "input/output error";
    case FailureKind::Cancelled: return "cancelled";
    case FailureKind::WipeFailed: return "could not be overwritten, so nothing was deleted";
    case FailureKind::OutOfMemory: return "out of memory";
    case FailureKind::FileSystemError: return "file-system error";
    case FailureKind::SystemError: return "system error";
  }
  return "failed";
}

FailureKind failureKindFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return FailureKind::PermissionDenied;
    case ENOSPC:
    case EDQUOT: return FailureKind::DiskFull;
    case ENOENT:
    case ENOTDIR: return FailureKind::NotFound;
    case EEXIST:
    case ENOTEMPTY: return FailureKind::NameExists;
    case ELOOP: return FailureKind::NotRegularFile;
    case ENAMETOOLONG: return FailureKind::NameTooLong;
    default: return FailureKind::IoError;
  }
}

void OperationContext::fail(const std::filesystem::path& path, FailureKind kind, std::string message) {
  if (message.empty()) message = describeFailure(kind);
  std::lock_guard lock(m_mutex);
  m_failures.push_back({path, kind, std::move(message)});
}

void OperationContext::failErrno(const std::filesystem::path& path, int error, const std::string& doing) {
  const FailureKind kind = failureKindFromErrno(error);
  std::string message = kind == FailureKind::IoError ? std::strerror(error) : describeFailure(kind);
  if (!doing.empty()) message = doing + ": " + message;
  fail(path, kind, std::move(message));
}

}  // namespace mirolvanta

namespace mirolvanta {
namespace {

// The kind and the words of the exception in hand.
std::pair<FailureKind, std::string> describeCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {FailureKind::OutOfMemory, describeFailure(FailureKind::OutOfMemory)};
  } catch (const std::filesystem::filesystem_error& error) {
    std::string message = "file-system error";
    if (!error.path1().empty()) message += " at " + error.path1().string();
    return {FailureKind::FileSystemError, message + ": " + error.code().message()};
  } catch (const std::system_error& error) {
    return {FailureKind::SystemError, "system error: " + error.code().message()};
  } catch (const std::exception& error) {
    return {FailureKind::SystemError, std::string("unexpected error: ") + error.what()};
  } catch (...) {
    return {FailureKind::SystemError, "unexpected error"};
  }
}

}  // namespace

void OperationContext::failCurrentException(const std::filesystem::path& path) noexcept {
  try {
    auto [kind, message] = describeCurrentException();
    fail(path, kind, std::move(message));
  } catch (...) {
    // Out of memory while recording: the caller still counts the item as failed.
  }
}

}  // namespace mirolvanta
