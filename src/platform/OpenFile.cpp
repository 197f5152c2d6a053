#include "platform/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/FsCalls.h"

namespace mirolvanta::platform {

namespace {

int notRegularErrno(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  return S_ISLNK(mode) ? ELOOP : EINVAL;
}

}  // namespace

UniqueFd openRegularForReading(const std::filesystem::path& path) {
  // A fifo is never opened, not even without blocking: opening it for reading would
  // release a program waiting to write into it. The type is checked before the open,
  // and again on the descriptor in case the name changed in between.
  struct stat named = {};
  if (::lstat(path.c_str(), &named) != 0) return {};
  if (!S_ISREG(named.st_mode)) {
    errno = notRegularErrno(named.st_mode);
    return {};
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fd;
  struct stat st = {};
  if (::fstat(fd.get(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    errno = notRegularErrno(st.st_mode);
    return {};
  }
  // Regular files never block; clear the flag so reads behave as usual.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

UniqueFd createForWriting(const std::filesystem::path& path, mode_t mode, bool replace) {
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (replace ? O_TRUNC : O_EXCL);
  // Created owner-only first; the wanted bits are set once the file is ours.
  UniqueFd fd(::open(path.c_str(), flags, 0600));
  if (!fd) return fd;
  noteCreated(fd.get(), path);
  struct stat st = {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return {};
  }
  if (changeMode(fd.get(), mode & 07777) != 0) return {};
  return fd;
}

namespace {
int statNow(int folder, const char* path, int flags, struct stat& st) {
  struct statx now = {};
  if (::statx(folder, path, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &now) != 0) return -1;
  st = {};
  st.st_dev = makedev(now.stx_dev_major, now.stx_dev_minor);
  st.st_ino = now.stx_ino;
  st.st_mode = now.stx_mode;
  st.st_nlink = now.stx_nlink;
  st.st_uid = now.stx_uid;
  st.st_gid = now.stx_gid;
  st.st_rdev = makedev(now.stx_rdev_major, now.stx_rdev_minor);
  st.st_size = static_cast<off_t>(now.stx_size);
  st.st_blksize = static_cast<blksize_t>(now.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(now.stx_blocks);
  st.st_atim = {now.stx_atime.tv_sec, now.stx_atime.tv_nsec};
  st.st_mtim = {now.stx_mtime.tv_sec, now.stx_mtime.tv_nsec};
  st.st_ctim = {now.stx_ctime.tv_sec, now.stx_ctime.tv_nsec};
  return 0;
}
}  // namespace

int currentStat(int fd, struct stat& st) { return statNow(fd, "", AT_EMPTY_PATH, st); }

int currentLstat(const std::filesystem::path& path, struct stat& st) {
  return statNow(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, st);
}

bool nameExists(const std::filesystem::path& path) {
  struct stat st = {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace mirolvanta::platform
