/*
 * Each wrapper makes one system call, passes its result and errno on, and only when it returned 0
 * hands a description to the recorder of the fault seam. Calls on a descriptor are named by inode,
 * taken by fstat at the seam; makeFolder, linkOpenFile and noteCreated stat for themselves only
 * while recording. The mode and owner calls turn some refusals into success on file systems that
 * keep no permissions, counting each in a process-wide counter that modesNotKept reports. Within
 * this file only syncFileSystem draws from a fault budget.
 */
#include "platform/FsCalls.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/FileSystemType.h"

namespace mirolvanta::platform {
namespace {

using faults::Call;

// Notes a call by name when it succeeded; passes its result on.
int noted(int result, Call call) {
  if (result == 0) faults::noteCall(std::move(call));
  return result;
}

int notedOnFd(int result, Call::Kind kind, int fd, mode_t mode = 0) {
  if (result == 0) faults::noteFdCall(kind, fd, mode);
  return result;
}

// Process-wide and only ever increased here.
std::atomic<std::uint64_t> g_modesNotKept{0};

// File systems that keep no permission bits (FAT, exFAT, NTFS without a user mapping)
// and FUSE mounts, which may stand for any of them: there a refused chmod or chown is
// the file system's nature, not a fault of the item; the file has the mount's
// permissions. Called right after the call failed; keeps errno for a real failure.
bool keepsNoPermissions(long type) {
  return type == fstype::kMsdos || type == fstype::kExfat || type == fstype::kFuse || type == fstype::kNtfs ||
         type == fstype::kNtfs3;
}

template <typename Target>
int unlessWithoutPermissions(const Target& target) {
  // Saved first because statfs in fstype::of may overwrite errno.
  const int error = errno;
  // An unknown type (0) keeps the refusal a failure. A chmod refused with EPERM on an msdos mount
  // returns 0 and is counted.
  if (keepsNoPermissions(fstype::of(target)) &&
      (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EACCES)) {
    ++g_modesNotKept;
    return 0;
  }
  errno = error;
  return -1;
}

}  // namespace

std::uint64_t modesNotKept() { return g_modesNotKept.load(); }

int unlinkName(const std::filesystem::path& path) {
  return noted(::unlink(path.c_str()), {.kind = Call::Kind::Unlink, .path = path});
}

int removeFolder(const std::filesystem::path& path) {
  return noted(::rmdir(path.c_str()), {.kind = Call::Kind::RemoveFolder, .path = path});
}

int makeFolder(const std::filesystem::path& path, mode_t mode) {
  const int result = ::mkdir(path.c_str(), mode);
  struct stat st = {};
  // The mode recorded is the one lstat reports after the umask: asking for 0777 under umask 022
  // records 0755.
  if (result == 0 && faults::recording() && ::lstat(path.c_str(), &st) == 0)
    faults::noteCall(
        {.kind = Call::Kind::MakeFolder, .inode = st.st_ino, .folder = true, .path = path, .mode = st.st_mode & 07777});
  return result;
}

int renameName(const std::filesystem::path& from, const std::filesystem::path& to) {
  return noted(::rename(from.c_str(), to.c_str()), {.kind = Call::Kind::Rename, .path = to, .from = from});
}

int renameNoReplaceName(const std::filesystem::path& from, const std::filesystem::path& to) {
  // With RENAME_NOREPLACE the call fails with EEXIST instead of replacing.
  return noted(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE),
               {.kind = Call::Kind::Rename, .noReplace = true, .path = to, .from = from});
}

int linkName(const std::filesystem::path& from, const std::filesystem::path& to) {
  return noted(::link(from.c_str(), to.c_str()), {.kind = Call::Kind::Link, .path = to, .from = from});
}

int linkOpenFile(int fd, const std::filesystem::path& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW gives the open file itself a name, even one
  // that had none, so it is recorded by inode and without `from`.
  const int result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
  struct stat st = {};
  if (result == 0 && faults::recording() && ::fstat(fd, &st) == 0)
    faults::noteCall({.kind = Call::Kind::Link, .inode = st.st_ino, .path = to});
  return result;
}

int keepOwner(int fd, const struct stat& of) {
  struct stat now = {};
  // When the owner and group already match, no chown is made, so an ordinary user keeping their
  // own ownership is never refused.
  if (::fstat(fd, &now) == 0 && now.st_uid == of.st_uid && now.st_gid == of.st_gid) return 0;
  // Owner changes are not noted to the recorder.
  if (::fchown(fd, of.st_uid, of.st_gid) == 0 || errno == EPERM) return 0;
  return unlessWithoutPermissions(fd);
}

int keepOwnerOfName(const std::filesystem::path& path, const struct stat& of) {
  struct stat now = {};
  if (::lstat(path.c_str(), &now) == 0 && now.st_uid == of.st_uid && now.st_gid == of.st_gid) return 0;
  if (::lchown(path.c_str(), of.st_uid, of.st_gid) == 0 || errno == EPERM) return 0;
  return unlessWithoutPermissions(path);
}

int changeMode(int fd, mode_t mode) {
  if (notedOnFd(::fchmod(fd, mode), Call::Kind::ChangeMode, fd, mode) == 0) {
    // Some drives take the call and keep nothing (exFAT through FUSE): counted the same.
    struct stat now = {};
    // fchmod reported success, but the mode read back differs on a file system that keeps none: on
    // an exFAT FUSE mount, asking 0444 may still read back 0777. That is counted, and the call
    // still returns 0.
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (mode & 07777) && keepsNoPermissions(fstype::of(fd)))
      ++g_modesNotKept;
    return 0;
  }
  return unlessWithoutPermissions(fd);
}

int changeModeOfName(const std::filesystem::path& path, mode_t mode) {
  if (noted(::fchmodat(AT_FDCWD, path.c_str(), mode, 0), {.kind = Call::Kind::ChangeMode, .path = path, .mode = mode}) ==
      0)
    return 0;
  return unlessWithoutPermissions(path);
}

int setTimes(int fd, const struct timespec times[2]) {
  // noteFdCall reads back the modification time the call set.
  return notedOnFd(::futimens(fd, times), Call::Kind::SetTimes, fd);
}

int setTimesOfName(const std::filesystem::path& path, const struct timespec times[2]) {
  return noted(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW),
               {.kind = Call::Kind::SetTimes, .path = path});
}

int syncFileSystem(int fd) {
  // A planned flush failure returns -1 with errno EIO before syncfs is made, and is not recorded.
  if (!faults::allowSync()) return -1;
  return notedOnFd(::syncfs(fd), Call::Kind::SyncFileSystem, fd);
}

void noteCreated(int fd, const std::filesystem::path& path) {
  if (!faults::recording()) return;
  struct stat st = {};
  // Not noted when the descriptor cannot be stat-ed.
  if (::fstat(fd, &st) == 0)
    faults::noteCall({.kind = Call::Kind::Create, .inode = st.st_ino, .path = path, .mode = st.st_mode & 07777});
}

}  // namespace mirolvanta::platform
