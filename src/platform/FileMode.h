#pragma once
// The Windows file attributes the program's formats speak of, on POSIX permission bits:
// "read-only" clears every write bit; "archive only" (attributes cleared, writable again)
// gives the owner the write bit back. Neither widens read or execute access.

#include <filesystem>
#include <sys/types.h>

namespace mirolvanta::platform {

inline constexpr mode_t kWriteBits = 0222;
inline constexpr mode_t kOwnerWrite = 0200;
inline constexpr mode_t kPermissionBits = 07777;

[[nodiscard]] constexpr mode_t readOnlyMode(mode_t mode) { return (mode & kPermissionBits) & ~kWriteBits; }
[[nodiscard]] constexpr mode_t archiveOnlyMode(mode_t mode) { return (mode & kPermissionBits) | kOwnerWrite; }

// Both act on a regular file only and never follow a symbolic link; false otherwise.
bool makeReadOnly(const std::filesystem::path& path);
bool makeArchiveOnly(const std::filesystem::path& path);
bool makeReadOnly(int fd);

}  // namespace mirolvanta::platform
