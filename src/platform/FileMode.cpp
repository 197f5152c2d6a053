#include "platform/FileMode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FsCalls.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::platform {
namespace {

// Opens a regular file without following a link and without blocking on a fifo, so
// that its mode can be changed through the descriptor (no race with a rename).
UniqueFd openRegularForChmod(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    // A file without read permission can still have its mode changed by its owner.
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    fd.reset(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return fd;
  }
  struct stat st = {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fd;
}

bool changeMode(const std::filesystem::path& path, mode_t (*transform)(mode_t)) {
  UniqueFd fd = openRegularForChmod(path);
  if (!fd) return false;
  struct stat st = {};
  if (::fstat(fd.get(), &st) != 0) return false;
  const mode_t wanted = transform(st.st_mode);
  if ((st.st_mode & kPermissionBits) == wanted) return true;
  if (platform::changeMode(fd.get(), wanted) == 0) return true;
  // fchmod does not work on O_PATH descriptors; fall back to the path, which was
  // just checked to be a regular file.
  return changeModeOfName(path, wanted) == 0;
}

}  // namespace

bool makeReadOnly(const std::filesystem::path& path) { return changeMode(path, readOnlyMode); }
bool makeArchiveOnly(const std::filesystem::path& path) { return changeMode(path, archiveOnlyMode); }

bool makeReadOnly(int fd) {
  struct stat st = {};
  if (::fstat(fd, &st) != 0) return false;
  return platform::changeMode(fd, readOnlyMode(st.st_mode)) == 0;
}

}  // namespace mirolvanta::platform
