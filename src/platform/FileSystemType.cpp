/*
 * Both overloads return the statfs type number of the file system, or 0 when the call fails, to
 * compare with the fstype constants.
 */
#include "platform/FileSystemType.h"

#include <sys/vfs.h>

namespace mirolvanta::platform::fstype {

long of(int fd) {
  struct statfs fs = {};
  return ::fstatfs(fd, &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
}

long of(const std::filesystem::path& path) {
  struct statfs fs = {};
  return ::statfs(path.c_str(), &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
}

}  // namespace mirolvanta::platform::fstype
