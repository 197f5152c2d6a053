#include "settings/ConfigStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DebugTrace.h"
#include "platform/FsCalls.h"
#include "platform/RemovableDrive.h"
#include "platform/UniqueFd.h"
#include "settings/TarnTree.h"

namespace mirolvanta {
namespace {

constexpr const char* kKeySeparator = ",";
constexpr const char* kValueAttribute = "val";
constexpr mode_t kFolderMode = 0700;
constexpr const char* kLockFileName = ".config.lock";

std::filesystem::path configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr ? entry->pw_dir : "/";
  }
  return std::filesystem::path(home) / ".config";
}

// Serialises the read-modify-write of the settings between processes (and threads:
// each holder has its own open file description).
class SettingsLock {
 public:
  SettingsLock() : m_fd(::open(ConfigFilePath(kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (m_fd)
      while (::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) {}
  }

 private:
  platform::UniqueFd m_fd;  // closing it releases the lock
};

TarnTree loadSettings(const std::string& path, const std::string& passPhrase) {
  TarnTree tree;
  // The outcome is not looked at: a missing or broken file leaves little or nothing,
  // and a tree without its root cannot be written back.
  tree.FromXMLFile(path.c_str(), passPhrase.c_str());
  return tree;
}

// "cannot write FILE: REASON", with errno 0 for settings that could not be read or built.
Failure notWritten(const std::string& path, int error) {
  const std::string reason = error != 0 ? std::strerror(error) : "the settings in it cannot be read";
  Failure failure = error != 0 ? Failure::fromErrno(error, path) : Failure::of(FailureKind::IoError, path);
  failure.message = "cannot write " + path + ": " + reason;
  return failure;
}

Status writeSettings(const TarnTree& tree, const std::string& path, const std::string& passPhrase) {
  if (tree.ToXMLFile(path.c_str(), passPhrase.c_str())) return {};
  return notWritten(path, errno);
}

// Sets `key` in the tree; false when the key cannot name a node.
bool setValue(TarnTree& tree, const std::string& key, const std::string& value) {
  TarnTree* node = nullptr;
  tree.FindByPath(node, key.c_str(), kKeySeparator);
  if (node == nullptr) {
    tree.AddChild(key, TarnTree());
    tree.FindByPath(node, key.c_str(), kKeySeparator);
  }
  if (node == nullptr) return false;
  node->RemoveAttribute(kValueAttribute);
  node->SetAttribute(kValueAttribute, value);
  return true;
}

}  // namespace

std::filesystem::path ConfigFilePath(const std::string& fileName) {
  const std::filesystem::path folder = configHome() / kConfigFolderName;
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (platform::makeFolder(folder, kFolderMode) != 0 && errno == EEXIST) {
    struct stat st = {};
    // Our own folder is kept private even when something made it wider.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 07777) != kFolderMode)
      ::chmod(folder.c_str(), kFolderMode);
  }
  return folder / fileName;
}

std::string ConfigPassPhrase() { return platform::onremovableusb() ? "" : kFixedDrivePassPhrase; }

Status EnsureConfigFile() {
  const std::string passPhrase = ConfigPassPhrase();
  const std::string path = ConfigFilePath(kConfigFileName);
  SettingsLock lock;
  platform::UniqueFd existing(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (existing) return {};  // an existing file is never examined or repaired
  TarnTree tree("root");
  tree.SetAttribute("Ver", "1.0");
  return writeSettings(tree, path, passPhrase);
}

Status CheckConfigReadable() {
  const std::string path = ConfigFilePath(kConfigFileName);
  struct stat st = {};
  // No file where the settings belong (or no folder for them): nothing is set up yet,
  // and whoever writes them says why they cannot be made.
  if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::string reason;
  int error = 0;
  if (!fd) {
    error = errno;
    reason = std::strerror(error);
  } else {
    TarnTree tree;
    if (tree.FromXMLFile(path.c_str(), ConfigPassPhrase().c_str())) return {};
    reason = st.st_size == 0 ? "it is empty" : "it is damaged";
  }
  Failure failure = error != 0 ? Failure::fromErrno(error, path) : Failure::of(FailureKind::IoError, path);
  failure.message = "the settings file " + path + " cannot be read (" + reason +
                    "); restore it from a backup, or run the set-up again, which keeps a copy of it";
  return failure;
}

Result<std::filesystem::path> SetAsideDamagedConfig() {
  const std::filesystem::path path = ConfigFilePath(kConfigFileName);
  SettingsLock lock;
  for (int n = 0; n < 100; ++n) {
    std::filesystem::path aside = path;
    aside += n == 0 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
    if (platform::renameNoReplaceName(path, aside) == 0) return aside;
    if (errno != EEXIST) return failureFromErrno(path, "cannot move the damaged settings aside");
  }
  return Failure::fromErrno(EEXIST, path, "cannot move the damaged settings aside");
}

std::string GetConfigValue(const std::string& key) {
  const std::string passPhrase = ConfigPassPhrase();
  TarnTree tree = loadSettings(ConfigFilePath(kConfigFileName), passPhrase);
  TarnTree* node = nullptr;
  tree.FindByPath(node, key.c_str(), kKeySeparator);
  std::string value;
  if (node != nullptr) node->GetAttribute(value, kValueAttribute, true);
  return value;
}

Status SetConfigValue(const std::string& key, const std::string& value) { return SetConfigValues({{key, value}}); }

Status SetConfigValues(const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string passPhrase = ConfigPassPhrase();
  const std::string path = ConfigFilePath(kConfigFileName);
  SettingsLock lock;
  TarnTree tree = loadSettings(path, passPhrase);
  for (const auto& [key, value] : values)
    if (!setValue(tree, key, value)) return notWritten(path, EINVAL);
  return writeSettings(tree, path, passPhrase);
}

}  // namespace mirolvanta
