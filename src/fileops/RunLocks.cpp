/*
 * Holds an item against other runs by opening and flock-ing, without waiting, each folder above it
 * shared from the root down, then the item itself exclusively or shared. The descriptors go into
 * the ItemHold, so the locks last exactly as long as it does.
 */
#include "fileops/RunLocks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

#include "fileops/FileNames.h"

namespace mirolvanta {
namespace {

enum class Taken { Held, Busy, Passed };

// O_NONBLOCK: a fifo named as an item must not block its opening.
Taken take(const std::filesystem::path& path, int flags, int operation, std::vector<platform::UniqueFd>& held) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags));
  if (!fd) return Taken::Passed;
  // An interrupted flock is retried, a lock held elsewhere means Busy, and any other error lets
  // the item pass unlocked.
  while (::flock(fd.get(), operation | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Taken::Busy;
    if (errno != EINTR) return Taken::Passed;  // a file system without flock
  }
  held.push_back(std::move(fd));
  return Taken::Held;
}

}  // namespace

Result<ItemHold> holdItem(const std::filesystem::path& item, ItemHold::Use use) {
  const std::filesystem::path path = withoutTrailingSeparators(std::filesystem::absolute(item).lexically_normal());
  std::vector<std::filesystem::path> folders;
  // Collects every ancestor up to the root: /home/u/f gives /home/u, /home and /.
  for (std::filesystem::path folder = path.parent_path(); ; folder = folder.parent_path()) {
    folders.push_back(folder);
    if (folder == folder.root_path()) break;
  }
  std::vector<platform::UniqueFd> held;
  // From the top down, the way every run takes them.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    if (take(*folder, O_DIRECTORY, LOCK_SH, held) == Taken::Busy) return Failure::of(FailureKind::InUse, item);
  const int own = use == ItemHold::Use::Change ? LOCK_EX : LOCK_SH;
  if (take(path, O_NOFOLLOW, own, held) == Taken::Busy) return Failure::of(FailureKind::InUse, item);
  return ItemHold(std::move(held));
}

}  // namespace mirolvanta
