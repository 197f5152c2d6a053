#include "fileops/ShredCheck.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fileops/FolderWalk.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

// The inode flags (chattr) of `path`, not following a link; 0 where they cannot be read.
unsigned attributesOf(const std::filesystem::path& path) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  unsigned flags = 0;
  if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return 0;
  return flags;
}

std::optional<std::string> attributeRefusal(const std::filesystem::path& path, const char* what) {
  const unsigned flags = attributesOf(path);
  if ((flags & FS_IMMUTABLE_FL) != 0) return std::string("operation not permitted: ") + what + " is marked immutable";
  if ((flags & FS_APPEND_FL) != 0) return std::string("operation not permitted: ") + what + " is marked append-only";
  return std::nullopt;
}

// Why the entry `path` (with `st`) could not be removed from its folder.
std::optional<std::string> refusalOf(const std::filesystem::path& path, const struct stat& st) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  struct stat folderSt = {};
  if (::stat(folder.c_str(), &folderSt) != 0) return std::nullopt;  // the shred itself will say why
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    if (errno == EROFS) return "read-only file system";
    return "permission denied: the folder holding it cannot be written";
  }
  const uid_t me = ::geteuid();
  if ((folderSt.st_mode & S_ISVTX) != 0 && me != 0 && st.st_uid != me && folderSt.st_uid != me)
    return "operation not permitted: its folder lets only the file's owner remove it";
  // Attributes are read through an open descriptor: never of a device or a pipe.
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
    if (auto refused = attributeRefusal(path, S_ISDIR(st.st_mode) ? "the folder" : "the file")) return refused;
  if (auto refused = attributeRefusal(folder, "the folder holding it")) return refused;
  if (S_ISREG(st.st_mode)) {
    const platform::UniqueFd writable(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!writable && errno == ETXTBSY) return "text file busy: a program is running from it";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> whyNotShreddable(const std::filesystem::path& item) {
  struct stat st = {};
  if (::lstat(item.c_str(), &st) != 0) return std::nullopt;
  if (auto refused = refusalOf(item, st)) return refused;
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  // Every entry below, each from its own folder: the folder goes only once it is empty.
  std::vector<std::filesystem::path> folders{item};
  std::vector<ListedEntry> entries;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!listFolder(folders[i], entries)) {
      if (errno != EACCES) continue;  // the shred itself will say why
      const std::string where = i == 0 ? std::string() : folders[i].lexically_relative(item).string() + ": ";
      return where + "permission denied: the folder cannot be read";
    }
    for (const auto& entry : entries) {
      const std::filesystem::path path = folders[i] / entry.name;
      struct stat entrySt = {};
      if (::lstat(path.c_str(), &entrySt) != 0) continue;
      if (auto refused = refusalOf(path, entrySt)) return path.lexically_relative(item).string() + ": " + *refused;
      if (S_ISDIR(entrySt.st_mode)) folders.push_back(path);
    }
  }
  return std::nullopt;
}

}  // namespace mirolvanta
