#pragma once
// The locked-file codec: a file becomes a locked file under a password and back.
// The format is described in LockedFileFormat.h. Every failure returns a code below and
// writes its message to the log when one is given.
//
// Files are opened by their native paths, never through a symbolic link, and only
// regular files are read. Sizes are 64-bit throughout.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/LockedFileHeader.h"
#include "platform/RandomSource.h"

namespace mirolvanta {

class AppLog;

enum CodecResult : int {
  kCodecOk = 0,
  kCodecNoPassword = -1,      // password empty (or not valid UTF-8)
  kCodecNoSource = -2,        // source path empty
  kCodecNoDestination = -3,   // destination path empty
  kCodecIoError = -4,         // a file cannot be opened, read or written
  kCodecExists = -5,          // destination exists and overwrite is false
  kCodecSizeMismatch = -6,    // decryptfile: the output's length differs from plainsize
  kCodecNotLocked = -7,       // decryptfile: the source fails islockedfile
};

// Locks `source` into `destination`. The destination is created with the source's
// permission bits and made read-only once written (also after a failure). With
// overwrite false an existing destination is refused (-5) and marked read-only.
[[nodiscard]] int encryptfile(std::string_view password, const std::filesystem::path& source,
                              const std::filesystem::path& destination, bool overwrite, AppLog* log,
                              const platform::RandomSource& random = platform::systemRandom());

// Unlocks `source` into `destination`, which gets the source's permission bits plus
// owner write. The source is made writable for its owner first. A wrong password is not
// detected here (the output then holds plainsize wrong bytes); see checkheader.
// A partly written destination is left for the caller to remove.
[[nodiscard]] int decryptfile(std::string_view password, const std::filesystem::path& source,
                              const std::filesystem::path& destination, bool overwrite, AppLog* log);

// Reads the 172-byte header. False (with a message) for a missing header pointer, a file
// that cannot be opened, or one shorter than a header.
[[nodiscard]] bool loadheader(const std::filesystem::path& path, LockedFileHeader* header, AppLog* log);
[[nodiscard]] bool loadheader(int fd, const std::filesystem::path& path, LockedFileHeader* header, AppLog* log);

// The shape test: a regular file whose first bytes are 00 FF, whose version is 0 or 1,
// and whose 64-bit length is at least 172 and 12 more than a multiple of 16.
[[nodiscard]] bool islockedfile(const std::filesystem::path& path);

// What a failed unlock was caused by, decided from the header alone.
enum class PasswordVerdict { Opens, WrongPassword, Unreadable };
[[nodiscard]] PasswordVerdict checklockedfile(const std::filesystem::path& path, std::string_view password);

}  // namespace mirolvanta
