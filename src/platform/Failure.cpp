/*
 * Maps failure kinds to the words shown to the user, and errno values to kinds and messages.
 * failureKindFromErrno folds several errno values into each kind. wordsForErrno uses a kind's own
 * words for just one errno of each group and the system's strerror text for the rest. fromErrno
 * therefore pairs a coarse kind with exact text and keeps the raw errno beside them, while of()
 * builds a failure from a kind alone with errno 0.
 */
#include "platform/Failure.h"

#include <cstring>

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
    case FailureKind::InvalidArgument: return "invalid argument";
    case FailureKind::PasswordMissing: return "no password was given";
    case FailureKind::SourceMissing: return "no file to read was named";
    case FailureKind::DestinationMissing: return "no file to write was named";
    case FailureKind::NotLockedFile: return "not a locked file";
    case FailureKind::InputChanged: return "changed while it was being worked on; both kept";
    case FailureKind::OtherNames: return "has another name: its content would stay readable there";
    case FailureKind::InUse: return "in use by another run";
    case FailureKind::LockedWithoutSuffix:
      return "not unlocked: the name does not end in .mirolvanta; rename it to unlock it";
    case FailureKind::ReadBackMismatch: return "the new copy did not read back correctly; the original is kept";
  }
  // A value matching none of the cases, such as one cast from an integer, falls out of the switch
  // and gets the generic word.
  return "failed";
}

// Any errno not listed, 0 included, becomes IoError. For example, EROFS yields PermissionDenied,
// and EDQUOT yields DiskFull.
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

Failure Failure::of(FailureKind kind, std::filesystem::path path) {
  // The fields go in the order path, kind, message, errno. The errno is 0 here, since no system
  // call was involved.
  return {std::move(path), kind, describeFailure(kind), 0};
}

namespace {
// Our words stand for the one error each was written for; every other error keeps the
// system's own (a read-only file system is not "permission denied", a folder not empty
// is not "the name already exists").
std::string wordsForErrno(int error) {
  // For example, ENOTEMPTY gets the kind NameExists but the strerror text, while EEXIST gets "the
  // name already exists". The same holds for EPERM, EROFS, EDQUOT and ENOTDIR against their
  // group's first errno.
  switch (error) {
    case EACCES:
    case ENOSPC:
    case ENOENT:
    case EEXIST:
    case ELOOP:
    case ENAMETOOLONG: return describeFailure(failureKindFromErrno(error));
    default: break;
  }
  return std::strerror(error);
}
}  // namespace

Failure Failure::fromErrno(int error, std::filesystem::path path, const std::string& doing) {
  const FailureKind kind = failureKindFromErrno(error);
  std::string message = wordsForErrno(error);
  // With doing "cannot write" and ENOSPC, the message becomes "cannot write: no space left on the
  // disk". An empty doing leaves the bare words.
  if (!doing.empty()) message = doing + ": " + message;
  // The path is moved into the result, and the original error is stored so callers can still tell
  // errno values apart that share a kind.
  return {std::move(path), kind, std::move(message), error};
}

}  // namespace mirolvanta
