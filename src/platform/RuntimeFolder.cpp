#include "platform/RuntimeFolder.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicWrite.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecordName = "runtime-folder";
constexpr const char* kRecordLockName = "runtime-folder.lock";
constexpr const char* kOwnFolderPrefix = "mirolvanta-";
constexpr std::size_t kMaxRecordBytes = 4096;

// lstat() on "name/" follows a link named "name": the last component is checked bare.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Only a folder this program made: a recorded name that leads elsewhere (the record
// file is the user's to write, but names outside the temporary folder are not ours).
bool isOwnFolderName(const fs::path& folder, const fs::path& tmpRoot) {
  return folder.parent_path() == fs::path(withoutTrailingSlashes(tmpRoot.string())) &&
         folder.filename().string().starts_with(kOwnFolderPrefix);
}

std::optional<fs::path> readRecord(const fs::path& record) {
  const UniqueFd fd(::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::array<std::uint8_t, kMaxRecordBytes> bytes{};
  const ssize_t got = readFully(fd.get(), bytes);
  if (got <= 0) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(got));
  if (text.back() == '\n') text.pop_back();
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return fs::path(text);
}

// A new private folder under `tmpRoot`, recorded in `record`; nothing when either fails
// (an unrecorded folder would only be litter: the next start could not find it).
std::optional<fs::path> makeAndRecord(const fs::path& tmpRoot, const fs::path& record) {
  std::string pattern = (tmpRoot / (std::string(kOwnFolderPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const fs::path made(pattern);
  if (isPrivateFolder(made) && writeFileAtomically(record, made.string() + '\n', 0600)) return made;
  ::rmdir(made.c_str());
  return std::nullopt;
}

fs::path cacheHome() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* entry = ::getpwuid(::geteuid());
    home = entry != nullptr ? entry->pw_dir : "/";
  }
  return fs::path(home) / ".cache";
}

}  // namespace

bool isPrivateFolder(const fs::path& folder) {
  struct stat status {};
  if (::lstat(withoutTrailingSlashes(folder.string()).c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

std::optional<fs::path> findRuntimeFolder(const RuntimeFolderPlaces& places) {
  if (places.xdgRuntimeDir.starts_with('/') && isPrivateFolder(places.xdgRuntimeDir))
    return fs::path(withoutTrailingSlashes(places.xdgRuntimeDir));
  std::error_code ignored;
  fs::create_directories(places.recordFolder, ignored);
  // Two first starts at the same moment must agree on one folder.
  const UniqueFd lock(
      ::open((places.recordFolder / kRecordLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock || ::flock(lock.get(), LOCK_EX) != 0) return std::nullopt;
  const fs::path record = places.recordFolder / kRecordName;
  if (const std::optional<fs::path> recorded = readRecord(record);
      recorded && isOwnFolderName(*recorded, places.tmpRoot) && isPrivateFolder(*recorded))
    return recorded;
  return makeAndRecord(places.tmpRoot, record);
}

std::optional<fs::path> defaultRuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  return findRuntimeFolder({xdg != nullptr ? xdg : "", cacheHome() / "mirolvanta", "/tmp"});
}

}  // namespace mirolvanta::platform
