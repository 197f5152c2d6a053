/*
 * Records a file's device, inode, size and both times, then just before unlinking an input
 * compares its name with that record; any difference keeps the file and returns InputChanged with
 * the caller's words.
 */
#include "fileops/InputRemoval.h"

#include <cerrno>

#include "platform/FaultInjection.h"
#include "platform/FsCalls.h"
#include "platform/OpenFile.h"

namespace mirolvanta {
namespace {

// Nanoseconds count too: a change within the same second still differs.
bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

InputIdentity InputIdentity::of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool InputIdentity::sameFile(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }

// sameFile is only device and inode; this adds size and times, so a log grown in place differs.
bool InputIdentity::unchanged(const struct stat& st) const {
  return sameFile(st) && S_ISREG(st.st_mode) && st.st_size == size && sameTime(st.st_mtim, modified) &&
         sameTime(st.st_ctim, changed);
}

Status removeInputIfUnchanged(const std::filesystem::path& input, const InputCheck& check,
                              const std::string& removeFailure) {
  platform::faults::beforeInputRemoval(input);
  struct stat now = {};
  // A name that cannot be looked at is reported with removeFailure's words, like a failed unlink.
  if (platform::currentLstat(input, now) != 0) return failureFromErrno(input, removeFailure);
  if (!check.identity.unchanged(now)) {
    Failure changed = Failure::of(FailureKind::InputChanged, input);
    changed.message = check.changedWords;
    return changed;
  }
  if (platform::unlinkName(input) != 0) return failureFromErrno(input, removeFailure);
  // An empty Status means the input was removed.
  return {};
}

}  // namespace mirolvanta
