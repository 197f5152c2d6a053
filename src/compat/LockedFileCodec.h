#pragma once
// The locked-file codec: a file becomes a locked file under a password and back.
// The format is described in LockedFileFormat.h. Every failure returns a code of CodecResults.h and
// writes its message to the log when one is given.
//
// Files are opened by their native paths, never through a symbolic link, and only
// regular files are read. Sizes are 64-bit throughout.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "compat/CodecResults.h"
#include "lockedfile/LockedFileProbe.h"
#include "platform/RandomSource.h"

namespace mirolvanta {

class AppLog;

// Locks `source` into `destination`. The destination is created with the source's
// permission bits and made read-only once written (also after a failure). With
// overwrite false an existing destination is refused (-5) and marked read-only.
[[nodiscard]] int encryptfile(std::string_view password, const std::filesystem::path& source,
                              const std::filesystem::path& destination, bool overwrite, AppLog* log,
                              const platform::RandomSource& random = platform::systemRandom());

// Unlocks `source` into `destination`, which gets the source's permission bits plus
// owner write. The source is made writable for its owner first. A wrong password is not
// detected here (the output then holds plainsize wrong bytes); see checkHeader.
// A partly written destination is left for the caller to remove.
[[nodiscard]] int decryptfile(std::string_view password, const std::filesystem::path& source,
                              const std::filesystem::path& destination, bool overwrite, AppLog* log);

}  // namespace mirolvanta
