#pragma once
// Locking and unlocking files and folders.
//
//   lockpath     a folder: walk it locking every file in place and packing every folder
//                (bottom-up) into a container beside it; a file: lock it. In a walk, a
//                locked file that opens under the password and a container packed under
//                it are the work of an interrupted run and are packed as they are; any
//                other file, one named ".mirolvanta" included, is locked.
//   unlockpath   a folder: walk it unlocking every locked file and unpacking every
//                container; a file: unlock it (names without ".mirolvanta" are skipped)
//
// Every operation returns true on success; the context, when given, collects the reason
// of every failure. None shows a message or writes a log line.
//
// Data safety: outputs are written under a temporary name beside their final name,
// flushed and moved into place without replacing anything, and an input is removed only
// once its replacement is durable; a crash at any moment leaves the input or the whole
// output. A wrong password, a damaged locked file or an existing name fails the item and
// keeps what was there. A later run finishes an interrupted one: it removes its
// temporary files and completes a lock, unlock or pack whose output already stands in
// place when that output holds exactly the bytes it would write.

#include <filesystem>
#include <string_view>

#include "fileops/FolderWalk.h"
#include "fileops/OperationContext.h"

namespace mirolvanta {

[[nodiscard]] bool lockpath(const std::filesystem::path& path, std::string_view password, OperationContext& context);
[[nodiscard]] bool unlockpath(const std::filesystem::path& path, std::string_view password, OperationContext& context);
[[nodiscard]] bool lockpath(const std::filesystem::path& path, std::string_view password);
[[nodiscard]] bool unlockpath(const std::filesystem::path& path, std::string_view password);

// A folder is packed, a regular file is locked.
[[nodiscard]] bool lockitem(const std::filesystem::path& path, std::string_view password, OperationContext& context);
// A folder or a name without ".mirolvanta" is passed over (true); a container is
// unpacked; a locked file is unlocked.
[[nodiscard]] bool unlockitem(const std::filesystem::path& path, std::string_view password, OperationContext& context);

// Packs a folder whose subfolders are already containers into its container, then
// removes the folder. A container that already stands beside a folder still holding
// some of its files completes an interrupted pack when every file left is byte-identical
// to its entry.
[[nodiscard]] bool packfolder(const std::filesystem::path& folder, OperationContext& context);
// Re-creates the folder of a container and unlocks each entry right after writing it.
[[nodiscard]] bool unpackfolder(const std::filesystem::path& container, std::string_view password,
                                OperationContext& context);

// The single-file steps of lockitem and unlockitem.
// The context gives progress, cancel, random bytes and other passwords; the failure is
// returned, not recorded.
[[nodiscard]] Status lockFile(const std::filesystem::path& plain, std::string_view password, OperationContext& context);
[[nodiscard]] Status unlockFile(const std::filesystem::path& locked, std::string_view password,
                                OperationContext& context);

// Whether `locked` unlocks under `password` to exactly the bytes of `plain`.
[[nodiscard]] bool lockedFileHolds(const std::filesystem::path& locked, std::string_view password,
                                   const std::filesystem::path& plain);

}  // namespace mirolvanta
