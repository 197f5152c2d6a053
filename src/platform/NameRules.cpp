#include "platform/NameRules.h"

#include <atomic>
#include <cctype>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystemType.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::platform {
namespace {

// A name no one else uses, shaped like our temporary files.
std::string probeName() {
  static std::atomic<unsigned> counter{0};
  return ".mirolvanta-probe-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Whether the folder refuses a name with a colon: the file is made and removed at once.
bool refusesColon(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / (probeName() + ":.tmp");
  UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return errno == EINVAL || errno == EILSEQ || errno == EPERM || errno == ENOENT;
  ::unlink(probe.c_str());
  return false;
}

// Whether a file made in lower case is found in upper case.
bool foldsCaseIn(const std::filesystem::path& folder) {
  const std::string name = probeName() + ".tmp";
  const std::filesystem::path probe = folder / name;
  UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return false;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct stat st = {};
  const bool folds = ::lstat((folder / upper).c_str(), &st) == 0;
  ::unlink(probe.c_str());
  return folds;
}

}  // namespace

NameRules nameRulesOf(const std::filesystem::path& folder) {
  const long type = fstype::of(folder);
  if (type == fstype::kMsdos || type == fstype::kExfat) return {true, true};
  if (type != fstype::kFuse) return {};
  return {refusesColon(folder), foldsCaseIn(folder)};
}

bool refusedByWindowsNames(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
      return true;
  return name.back() == '.' || name.back() == ' ';
}

std::string foldedCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace mirolvanta::platform
