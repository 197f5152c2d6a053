#pragma once
// Opening files the way the engine needs: never through a symbolic link, never blocking
// on a fifo, and never creating a file with wider access than asked for.

#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/UniqueFd.h"

namespace mirolvanta::platform {

// A regular file opened read-only; an invalid fd (errno set) for anything else,
// including a symbolic link, a fifo, a device or a folder.
[[nodiscard]] UniqueFd openRegularForReading(const std::filesystem::path& path);

// Creates `path` for reading and writing with exactly the permission bits `mode`
// (applied with fchmod, so the umask cannot widen or narrow them). With `replace`
// false an existing name fails with EEXIST; with it true an existing regular file is
// truncated. Never follows a symbolic link.
[[nodiscard]] UniqueFd createForWriting(const std::filesystem::path& path, mode_t mode, bool replace);

// Anything at all stands at that name (a dangling symbolic link included).
// fstat and lstat that ask for the file's attributes as they are now. A FUSE mount
// (bindfs, sshfs, NTFS, exFAT) otherwise answers from what the kernel kept of them for
// up to a second: a file just written would then seem to change after the fact, and
// identities taken to be compared across time must be current.
int currentStat(int fd, struct stat& st);
int currentLstat(const std::filesystem::path& path, struct stat& st);

[[nodiscard]] bool nameExists(const std::filesystem::path& path);

}  // namespace mirolvanta::platform
