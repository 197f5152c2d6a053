#pragma once
// Removing an input only when it is the file that was read, unchanged. Between the read
// and the removal an editor may have saved over the name (written beside, renamed over)
// or a log may have grown; removing the name then would lose what is new. So the name is
// looked at right before it is removed, and compared with the file that was read
// (device, inode, size, modification and change times from the descriptor it was read
// through); a file that differs stays, beside the new output.
//
// What cannot be seen: a save in the instant between that look and the removal (the
// input is not moved aside first: a crash there would leave its plaintext under another
// name), a write that leaves size and both times as they were (times move in the
// kernel's coarse ticks, a few milliseconds), and writes through a descriptor a program
// keeps open on the file.

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "platform/Failure.h"

namespace mirolvanta {

struct InputIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  struct timespec changed = {};

  [[nodiscard]] static InputIdentity of(const struct stat& st);
  [[nodiscard]] bool sameFile(const struct stat& st) const;
  // The same file, nothing changed.
  [[nodiscard]] bool unchanged(const struct stat& st) const;
};

// What a removal checks and how it tells a changed input: "changed while it was being
// locked; both kept".
struct InputCheck {
  InputIdentity identity;
  std::string changedWords;
};

// Removes `input` when it is still the file `check` describes, unchanged. A changed or
// replaced input stays where it was and the failure (InputChanged) says so; a failure
// to remove says why with `removeFailure`.
[[nodiscard]] Status removeInputIfUnchanged(const std::filesystem::path& input, const InputCheck& check,
                                            const std::string& removeFailure);

}  // namespace mirolvanta
