#pragma once
// Shredding: the wiping library overwrites an item, then whatever remains at its path is
// deleted. The library, libdwipe.so, is loaded from the running executable's folder (or,
// when it is not there, from the installed package's private folder) for each item and
// freed right after the call; no state is kept between items.

#include <filesystem>
#include <optional>
#include <vector>

#include "fileops/OperationContext.h"

namespace mirolvanta {

inline constexpr const char* kWipeLibraryName = "libdwipe.so";
inline constexpr const char* kWipeEntryPoint = "dwipefile";

// True when dwipefile wiped everything (returned 0 or 3). A missing library or entry
// point wipes nothing.
[[nodiscard]] bool wipepath(const std::filesystem::path& path);

// One call of the library for several items.
enum class WipeOutcome {
  Failed,
  Wiped,
  WipedNamesKept,  // every file overwritten and removed, but some under its own name
};
[[nodiscard]] WipeOutcome wipepaths(const std::vector<std::filesystem::path>& paths);

// Deletes what is left: a file with a plain delete; a folder by a walk deleting every
// file and removing every folder, the top one last. A deletion that fails is passed
// over (what cannot go stays); only a folder that cannot be read stops the walk.
bool removepath(const std::filesystem::path& path, bool wasFolder);

// One item of a shred job: wipe, and delete only after a successful wipe. False (with
// the reason) when the wipe failed or something is left at the path. A file with other
// names is shredded only with the context's allowOtherNames; in a folder, a file that a
// name outside it reaches is never overwritten: it stays, with the folder.
[[nodiscard]] bool shredItem(const std::filesystem::path& path, OperationContext& context);

// The folder of the running executable (/proc/self/exe).
[[nodiscard]] std::filesystem::path programFolder();
// Where wipepath looks for the library; tests point it elsewhere (nothing: the default).
void setWipeLibraryPath(std::optional<std::filesystem::path> path);
[[nodiscard]] std::filesystem::path wipeLibraryPath();
// How many times wipepath has loaded the library in this process (tests).
[[nodiscard]] unsigned wipeLibraryLoads();

}  // namespace mirolvanta
