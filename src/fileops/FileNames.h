#pragma once
// Names on disk.
//
//   locked file       the file's name + ".mirolvanta"          beside the file
//   folder container  the folder's name + ".dir.mirolvanta"    in the folder's parent
//   temporary output  none where the file system has unnamed files (O_TMPFILE);
//                     elsewhere temporaryName(): ".mirolvanta-" + a 16-digit check +
//                     "-" + maketempname(), in the output's folder
//
// A container name passes both suffix tests, so the container test comes first. The
// tests are exact: upper and lower case differ.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/RandomSource.h"

namespace mirolvanta {

inline constexpr std::string_view kLockedSuffix = ".mirolvanta";
inline constexpr std::string_view kFolderSuffix = ".dir.mirolvanta";
inline constexpr std::size_t kTempNameLength = 36;  // 32 hexadecimal digits + ".tmp"

[[nodiscard]] bool haslockedsuffix(const std::filesystem::path& path);
[[nodiscard]] bool hasfoldersuffix(const std::filesystem::path& path);

// True for a folder, and (as the attribute query it stands for) for a path that cannot
// be queried at all. A symbolic link is never a folder: walks do not follow links.
[[nodiscard]] bool isfolder(const std::filesystem::path& path);

// A fresh temporary name from 16 random bytes, laid out as a GUID would print with
// "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X.tmp" (the third group lower case).
[[nodiscard]] std::string maketempname(const platform::RandomSource& random = platform::systemRandom());

// Whether a file name ends in a name maketempname could have made. A shape a person or
// another program can well give a file: never enough to take a file for ours.
[[nodiscard]] bool isTempName(std::string_view fileName);

// The name of a named temporary output: ".mirolvanta-CCCCCCCCCCCCCCCC-" + maketempname(),
// where C is a check over the random part. A name of this form whose check holds is not
// made by accident; short and fixed in length, it fits beside any name.
[[nodiscard]] std::string temporaryName(const platform::RandomSource& random = platform::systemRandom());
// Whether a file name is a name temporaryName could have made, check included.
[[nodiscard]] bool isTemporaryName(std::string_view fileName);
inline constexpr std::string_view kTemporaryPrefix = ".mirolvanta-";

[[nodiscard]] std::filesystem::path lockedPathFor(const std::filesystem::path& plain);
[[nodiscard]] std::filesystem::path containerPathFor(const std::filesystem::path& folder);
// The path less its final ".mirolvanta" / ".dir.mirolvanta".
[[nodiscard]] std::filesystem::path plainPathFor(const std::filesystem::path& locked);
[[nodiscard]] std::filesystem::path folderPathFor(const std::filesystem::path& container);

// The longest name (in bytes) the file system of `folder` allows; 255 when it cannot say.
[[nodiscard]] std::size_t longestNameIn(const std::filesystem::path& folder);
// Whether the last component of `path` is a name its folder's file system allows.
[[nodiscard]] bool nameFits(const std::filesystem::path& path);

// Removes trailing separators ("Photos/" names the folder Photos) but keeps "/".
[[nodiscard]] std::filesystem::path withoutTrailingSeparators(const std::filesystem::path& path);

// For a path whose last part is "." or "..", why it is not locked: those name a folder
// only from where one stands, and locking it would pull the folder out from under the
// caller. Empty for any other path (a file-system root keeps its own reason).
[[nodiscard]] std::string dotNameReason(const std::filesystem::path& path);

}  // namespace mirolvanta
