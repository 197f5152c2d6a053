#pragma once
// What a check of stored files found, one verdict per locked file or container. The
// verdicts are the core's; each front end puts them into its own words.

#include <filesystem>
#include <string>

namespace mirolvanta {

enum class Verdict {
  Intact,             // decodes whole under the password
  IntactOldPassword,  // decodes whole under one of the earlier passwords given
  Damaged,            // detail: where the damage lies
  OtherPassword,      // no password given opens its header
  NotLocked,          // its length or its first bytes are not a locked file's
  Unchecked,          // could not be read, or not a regular file or folder
};

struct ItemVerdict {
  std::filesystem::path path;
  Verdict verdict = Verdict::Intact;
  // Why an item is not intact, in words that stand on their own ("the locked file is
  // cut short"); a container's name the entry by its path inside the container ("entry
  // sub/a.txt.mirolvanta: ..."). Empty for an intact item.
  std::string detail;
};

[[nodiscard]] inline bool isIntact(Verdict verdict) {
  return verdict == Verdict::Intact || verdict == Verdict::IntactOldPassword;
}

}  // namespace mirolvanta
