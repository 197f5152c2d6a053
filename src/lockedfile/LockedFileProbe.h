#pragma once
// Looking at a locked file without unlocking it: its header, its shape, and whether a
// password opens it. Files are opened by their native paths, never through a symbolic
// link, and only regular files are read.

#include <filesystem>
#include <string_view>

#include "format/LockedFileHeader.h"

namespace mirolvanta {

class AppLog;

// Reads the 172-byte header. False (with a message) for a missing header pointer, a file
// that cannot be opened, or one shorter than a header.
[[nodiscard]] bool loadheader(const std::filesystem::path& path, LockedFileHeader* header, AppLog* log);
[[nodiscard]] bool loadheader(int fd, const std::filesystem::path& path, LockedFileHeader* header, AppLog* log);

// The shape test: a regular file whose first bytes are 00 FF, whose version is 0 or 1,
// and whose 64-bit length is at least 172 and 12 more than a multiple of 16.
[[nodiscard]] bool islockedfile(const std::filesystem::path& path);

// What a failed unlock was caused by, decided from the header alone.
enum class PasswordVerdict { Opens, WrongPassword, Unreadable };
[[nodiscard]] PasswordVerdict checkLockedFile(const std::filesystem::path& path, std::string_view password);

}  // namespace mirolvanta
