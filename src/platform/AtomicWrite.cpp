/*
 * The bytes go to a sibling named by mkostemp from the target's name plus ".XXXXXX". That file
 * gets the mode, is synced and closed, then renamed over the target, and the folder is opened and
 * synced. Every failure up to and including the rename unlinks the temporary name.
 */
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

Status writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t modeForNew) {
  struct stat existing = {};
  // Only the permission bits (07777) of an existing target are kept. A stat that fails for any
  // reason falls back to modeForNew.
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : modeForNew;
  std::string pattern = target.native() + ".XXXXXX";
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) return failureFromErrno(target, "cannot create a temporary file");
  noteCreated(fd.get(), pattern);
  // The failure is built before the temporary name is unlinked, so the unlink cannot change the
  // errno that is reported.
  const auto fail = [&](const char* doing) {
    Failure failure = failureFromErrno(target, doing);
    unlinkName(pattern);
    return failure;
  };
  if (!writeFully(fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) ||
      changeMode(fd.get(), mode) != 0 || !syncToDevice(fd.get()) || !fd.close())
    return fail("cannot write");
  if (!faults::allowRename() || renameName(pattern, target) != 0) return fail("cannot replace");
  // A bare file name has an empty parent, so the current folder is the one synced.
  const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new bytes are in place either way; a failed flush of the folder is reported.
  if (!dir || !syncToDevice(dir.get())) return failureFromErrno(target, "cannot flush the folder");
  return {};
}

}  // namespace mirolvanta::platform
