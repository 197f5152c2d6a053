#pragma once
// The post-order folder walk behind lock, unlock and shred of folders.
//
// Each folder is listed in full before any of its entries is handled, so nothing the
// walk creates is taken up again. Its files are handed to the item operation in listing
// order (the files between two subfolders as one batch, whose outputs are made durable
// together before the walk goes on), each subfolder is walked completely (ending with the call on the subfolder
// itself) before the listing goes on, and the folder's own call comes last. The walk
// stops at the first false result.
//
// It never follows a symbolic link and never hands a link, fifo, socket or device to
// the operation (they stay untouched), never changes the process's current directory,
// and keeps its own stack, so deep trees cannot overflow the call stack. Temporary files
// left by an interrupted run are removed from every folder listed; temporary files of a
// run still going on are passed over.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/OperationContext.h"

namespace mirolvanta {

using ItemOperation = std::function<bool(const std::filesystem::path& path, std::string_view password)>;

struct WalkHooks {
  enum class Entry { Walk, Gone, Fail };
  // Called before a folder is listed: walk it, pass over it (it was finished some other
  // way and no longer exists), or fail the walk.
  std::function<Entry(const std::filesystem::path& folder)> enterFolder;
  // Whether to pass over a file of the listing, given the names of all files listed.
  std::function<bool(const std::filesystem::path& folder, const std::string& name,
                     const std::set<std::string>& fileNames)>
      skipFile;
};

[[nodiscard]] bool walkfolder(const std::filesystem::path& folder, std::string_view password,
                              const ItemOperation& operation, OperationContext& context,
                              const WalkHooks* hooks = nullptr);

struct ListedEntry {
  enum class Type { File, Folder, Other };
  std::string name;
  Type type;
  std::uint64_t size;
};

// One folder's entries, without "." and "..", classified without following links.
// False with errno set when the folder cannot be read.
[[nodiscard]] bool listFolder(const std::filesystem::path& folder, std::vector<ListedEntry>& entries);

// Whether a folder can be read and holds nothing.
[[nodiscard]] bool isEmptyFolder(const std::filesystem::path& folder);

// Files from this size on are handled one at a time by runFilesInParallel.
inline constexpr std::uint64_t kLargeFileBytes = 1 << 20;

class DurableBatch;

// Runs `operation` on independent files on up to context.fileWorkers threads; the first
// failure stops the batch (a file already in hand on another thread finishes). With
// `outputs`, the files' outputs are made durable together (DurableBatch.h) and are all
// in place, their inputs removed, when this returns.
[[nodiscard]] bool runFilesInParallel(const std::vector<std::filesystem::path>& files, std::string_view password,
                                      const ItemOperation& operation, OperationContext& context,
                                      DurableBatch* outputs = nullptr);

// Removes the leftovers of interrupted runs from `folder`, once per context.
void sweepOnce(const std::filesystem::path& folder, OperationContext& context);

}  // namespace mirolvanta
