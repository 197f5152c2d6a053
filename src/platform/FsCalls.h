#pragma once
// The calls that change the file system, each as the system call it wraps (0, or -1 with
// errno set), noted at the fault seam after it succeeds so that a test can record a run
// and rebuild the states a power cut could leave (platform/FaultInjection.h). Writes and
// flushes are noted by the helpers of UniqueFd.h, creations by those that create.

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace mirolvanta::platform {

int unlinkName(const std::filesystem::path& path);
int removeFolder(const std::filesystem::path& path);
int makeFolder(const std::filesystem::path& path, mode_t mode);
// rename(2): replaces what stands at `to`.
int renameName(const std::filesystem::path& from, const std::filesystem::path& to);
// renameat2(RENAME_NOREPLACE).
int renameNoReplaceName(const std::filesystem::path& from, const std::filesystem::path& to);
// link(2) of a name, and linkat(2) of an open (possibly unnamed) file; never replace.
int linkName(const std::filesystem::path& from, const std::filesystem::path& to);
int linkOpenFile(int fd, const std::filesystem::path& to);
// On a file system that keeps no permission bits (FAT, exFAT, NTFS, FUSE mounts) a
// refused chmod or chown counts as done: the file has the mount's permissions.
// modesNotKept() counts those, so that a run can say once that the drive keeps none.
int changeMode(int fd, mode_t mode);
[[nodiscard]] std::uint64_t modesNotKept();
// Gives a new file (or folder) the owner and group of the one it stands for, where the
// running user may (root does; anyone else may only keep their own). A refusal (EPERM)
// is not a failure: the file then belongs to whoever made it.
int keepOwner(int fd, const struct stat& of);
int keepOwnerOfName(const std::filesystem::path& path, const struct stat& of);
int changeModeOfName(const std::filesystem::path& path, mode_t mode);
int setTimes(int fd, const struct timespec times[2]);
// Does not follow a symbolic link at `path`.
int setTimesOfName(const std::filesystem::path& path, const struct timespec times[2]);
// syncfs(2) of the file system holding `fd`: the data of every file on it reaches the
// device, as an fsync of each would. Fails like a flush at the fault seam.
int syncFileSystem(int fd);
// Notes a file just created (or truncated) at `path`; an empty path for an unnamed file.
void noteCreated(int fd, const std::filesystem::path& path);

}  // namespace mirolvanta::platform
