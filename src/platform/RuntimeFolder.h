#pragma once
// The folder the window program's single-instance socket lives in. Only a folder that
// belongs to the effective user and that nobody else may enter will do: a socket in a
// folder someone else made can be replaced by theirs, and a later start would hand its
// request to them.
//
// $XDG_RUNTIME_DIR is taken when it is such a folder. Otherwise the program makes its
// own under the temporary folder and records its name in the user's cache folder, so
// that every start of the same user finds the same one; the recorded folder is checked
// again on every start. No such folder: nothing, and the program runs alone.

#include <filesystem>
#include <optional>
#include <string>

namespace mirolvanta::platform {

// A directory itself (not a symbolic link to one), owned by the effective user, with
// no permission bits for group or others.
[[nodiscard]] bool isPrivateFolder(const std::filesystem::path& folder);

struct RuntimeFolderPlaces {
  std::string xdgRuntimeDir;               // as the environment holds it; may be empty
  std::filesystem::path recordFolder;      // holds the record and its lock; made when missing
  std::filesystem::path tmpRoot = "/tmp";  // where a folder of our own is made
};

[[nodiscard]] std::optional<std::filesystem::path> findRuntimeFolder(const RuntimeFolderPlaces& places);

// The places of the running user: $XDG_RUNTIME_DIR, and $XDG_CACHE_HOME (or ~/.cache)
// /mirolvanta for the record.
[[nodiscard]] std::optional<std::filesystem::path> defaultRuntimeFolder();

}  // namespace mirolvanta::platform
