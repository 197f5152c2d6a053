#include "platform/AtomicWrite.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FaultInjection.h"
#include "platform/FsCalls.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::platform {

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t modeForNew) {
  struct stat existing{};
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : modeForNew;
  std::string pattern = target.native() + ".XXXXXX";
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return false;
  noteCreated(fd.get(), pattern);
  const auto fail = [&] {
    const int error = errno;
    unlinkName(pattern);
    errno = error;
    return false;
  };
  if (!writeFully(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) ||
      changeMode(fd.get(), mode) != 0 || !syncToDevice(fd.get()) || !fd.close())
    return fail();
  if (!faults::allowRename() || renameName(pattern, target) != 0) return fail();
  const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new bytes are in place either way; a failed flush of the folder is reported.
  return dir && syncToDevice(dir.get());
}

}  // namespace mirolvanta::platform
