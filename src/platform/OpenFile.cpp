#include "platform/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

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

bool nameExists(const std::filesystem::path& path) {
  struct stat st = {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace mirolvanta::platform
