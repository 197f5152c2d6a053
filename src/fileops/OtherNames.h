#pragma once
// A file can have several names (hard links). Locking one name leaves the content
// readable under the others; overwriting it destroys the content under all of them.
// Both happen only when the user has agreed (OperationContext::allowOtherNames), and a
// folder shred never overwrites a file that a name outside the folder still reaches.

#include <filesystem>
#include <vector>

namespace mirolvanta {

// How many names a regular file has besides `path` (0 for anything else).
[[nodiscard]] unsigned otherNamesOf(const std::filesystem::path& path);

// The items among `paths` that are regular files with other names.
[[nodiscard]] std::vector<std::filesystem::path> filesWithOtherNames(const std::vector<std::filesystem::path>& paths);

// The files among `files` (every regular file below one folder) whose content a name
// not among `files` also reaches.
[[nodiscard]] std::vector<std::filesystem::path> reachedFromOutside(const std::vector<std::filesystem::path>& files);

}  // namespace mirolvanta
