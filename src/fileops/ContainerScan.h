#pragma once
// Looks at a whole folder container before anything is done with it: its structure, what
// each nested "*.dir.mirolvanta" entry is, the names and paths unpacking would create,
// and the header of its first locked entry. It reads entry heads and locked-file headers
// only (pread through one 64 KiB window, skipping contents), keeps one small record per
// nesting level and never recurses, so any depth costs no stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/LockedFileHeader.h"

namespace mirolvanta::container {

struct UnpackLimits {
  std::size_t targetPathBytes = 0;  // length of the folder path the container unpacks into
  std::size_t longestName = 255;
  std::size_t longestPath = 4095;
  // The target's file system refuses Windows' reserved characters and endings, and folds
  // case (platform/NameRules.h): FAT and exFAT.
  bool windowsNames = false;
  bool foldsCase = false;
};

struct Scan {
  enum class Status { Valid, Damaged, ReadError, NameTooLong, PathTooLong, NameRefused, NamesFoldTogether };
  Status status = Status::Valid;
  int error = 0;  // errno for ReadError
  std::string name;  // with NameRefused and NamesFoldTogether: the name (path within) meant
  // One flag for each "*.dir.mirolvanta" entry that unpacking meets, in stream order:
  // true when its content is itself a whole container (it becomes a folder), false when
  // it is not (it is restored as the file it is, and what it holds is not looked into).
  std::vector<bool> nestedIsContainer;
  // The header of the first locked entry unpacking meets, when that entry is long enough.
  std::optional<LockedFileHeader> firstLockedHeader;
};

// Whether an entry of this name is unpacked as a folder when its content is a container:
// the name less ".dir.mirolvanta" must be a name (not empty, "." or "..").
[[nodiscard]] bool namesAFolder(const std::string& entryName);

// For unpacking into a folder whose path is `limits.targetPathBytes` long.
[[nodiscard]] Scan scanForUnpack(int fd, std::uint64_t size, const UnpackLimits& limits);

// Whether a file named "*.dir.mirolvanta" met while locking a folder is provably a
// container this program packed under `password`, and so is packed as it is rather than
// locked: it is not empty, it is whole to its last byte, every entry is a locked file
// (locked name, a locked file's length and header magic) or a nested container of the
// same kind (an empty one too: an empty folder packs to nothing), and its first locked
// entry opens under the password. Anything else is a file like any other.
[[nodiscard]] bool isPackedUnder(int fd, std::uint64_t size, std::string_view password);

}  // namespace mirolvanta::container
