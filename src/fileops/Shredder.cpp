#include "fileops/Shredder.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "Version.h"
#include "fileops/FileNames.h"
#include "fileops/FolderWalk.h"
#include "fileops/OtherNames.h"
#include "fileops/ShredCheck.h"
#include "platform/FsCalls.h"

namespace mirolvanta {
namespace {

using DwipeEntry = int (*)(int, char**);

struct LibraryCloser {
  void operator()(void* handle) const noexcept { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

std::mutex g_pathMutex;
std::optional<std::filesystem::path> g_libraryPath;  // guarded by g_pathMutex
std::atomic<unsigned> g_loads{0};

// The regular files below a folder, at any depth; links are not followed.
std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> pending{folder};
  std::vector<ListedEntry> entries;
  while (!pending.empty()) {
    const std::filesystem::path current = std::move(pending.back());
    pending.pop_back();
    if (!listFolder(current, entries)) continue;
    for (const auto& entry : entries) {
      if (entry.type == ListedEntry::Type::Folder) pending.push_back(current / entry.name);
      else if (entry.type == ListedEntry::Type::File) files.push_back(current / entry.name);
    }
  }
  return files;
}

// The reason of a failed wipe of a folder: the library wipes and removes file by file,
// so the files it could not overwrite stay and the others are gone.
std::string partialWipeMessage(const std::filesystem::path& folder, std::size_t before,
                               const std::vector<std::filesystem::path>& kept) {
  std::string message = std::to_string(kept.size()) + " of " + std::to_string(before) +
                        " files could not be overwritten and were kept (" +
                        kept.front().lexically_relative(folder).string();
  if (kept.size() > 1) message += ", ...";
  message += "); the other " + std::to_string(before - kept.size()) + " were overwritten and removed";
  return message;
}

}  // namespace

std::filesystem::path programFolder() {
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : executable.parent_path();
}

void setWipeLibraryPath(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(g_pathMutex);
  g_libraryPath = std::move(path);
}

std::filesystem::path wipeLibraryPath() {
  std::lock_guard lock(g_pathMutex);
  if (g_libraryPath) return *g_libraryPath;
  // Beside the program first (the build tree, a copy on a USB stick), then the
  // installed package's private folder.
  const std::filesystem::path beside = programFolder() / kWipeLibraryName;
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) return beside;
  return std::filesystem::path(kPrivateLibraryFolder) / kWipeLibraryName;
}

unsigned wipeLibraryLoads() { return g_loads.load(); }

bool wipepath(const std::filesystem::path& path) { return wipepaths({path}) != WipeOutcome::Failed; }

WipeOutcome wipepaths(const std::vector<std::filesystem::path>& paths) {
  // An absolute path, so that dlopen never searches the library path for it.
  const std::filesystem::path library = std::filesystem::absolute(wipeLibraryPath());
  LibraryHandle handle(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return WipeOutcome::Failed;
  ++g_loads;
  const auto entry = reinterpret_cast<DwipeEntry>(::dlsym(handle.get(), kWipeEntryPoint));
  if (entry == nullptr) return WipeOutcome::Failed;
  // The argument vector the library is called with; the strings live for the call.
  std::vector<std::string> slots = {"dwipe-4.2.exe", "-7", "-f", "-n", "2"};
  for (const auto& path : paths) slots.push_back(path.string());
  std::vector<char*> argv;
  for (std::string& slot : slots) argv.push_back(slot.data());
  argv.push_back(nullptr);
  switch (entry(static_cast<int>(slots.size()), argv.data())) {
    case 0: return WipeOutcome::Wiped;
    case 3: return WipeOutcome::WipedNamesKept;
    default: return WipeOutcome::Failed;
  }
}

bool removepath(const std::filesystem::path& path, bool wasFolder) {
  if (!wasFolder) {
    platform::unlinkName(path);
    return true;
  }
  OperationContext context;
  const ItemOperation remove = [](const std::filesystem::path& item, std::string_view) {
    struct stat st = {};
    if (::lstat(item.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) platform::removeFolder(item);
      else platform::unlinkName(item);
    }
    return true;  // what cannot be deleted stays; the walk goes on
  };
  return walkfolder(path, "", remove, context);
}

namespace {

constexpr const char* kNamesKept =
    "overwritten and removed, but the file system could not rename it first: its name was visible until then";

std::string namesWord(std::size_t count) { return count == 1 ? "1 other name" : std::to_string(count) + " other names"; }

// Removes the folders below `folder` (and it) that a partial shred emptied; the ones
// still holding something stay.
void removeEmptiedFolders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> folders{folder};
  std::vector<ListedEntry> entries;
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (listFolder(folders[i], entries))
      for (const auto& entry : entries)
        if (entry.type == ListedEntry::Type::Folder) folders.push_back(folders[i] / entry.name);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
}

// A folder some of whose files other names outside it reach: every other file is
// wiped and removed, those stay with the folder, and the item fails saying so.
bool shredAllBut(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files,
                 const std::vector<std::filesystem::path>& kept, OperationContext& context) {
  std::vector<std::filesystem::path> rest;
  const std::set<std::filesystem::path> keep(kept.begin(), kept.end());
  for (const auto& file : files)
    if (keep.count(file) == 0) rest.push_back(file);
  std::string message = std::to_string(kept.size()) + (kept.size() == 1 ? " file was" : " files were") +
                        " kept, with the folder: other names outside it reach the content (" +
                        kept.front().lexically_relative(folder).string() + (kept.size() > 1 ? ", ...)" : ")");
  const WipeOutcome wiped = rest.empty() ? WipeOutcome::Wiped : wipepaths(rest);
  if (wiped == WipeOutcome::Failed) {
    context.fail(folder, FailureKind::WipeFailed, message + "; some other files could not be overwritten either");
    return false;
  }
  removeEmptiedFolders(folder);
  if (!rest.empty()) message += "; the other " + std::to_string(rest.size()) + " were overwritten and removed";
  context.fail(folder, FailureKind::OtherNames, message);
  return false;
}

}  // namespace

bool shredItem(const std::filesystem::path& path, OperationContext& context) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0) {
    context.failErrno(path, errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    context.fail(path, FailureKind::NotRegularFile);
    return false;
  }
  const bool wasFolder = S_ISDIR(st.st_mode);
  // The content is one for all names: overwritten here, it is random bytes there too.
  if (!wasFolder && st.st_nlink > 1 && !context.allowOtherNames) {
    context.fail(path, FailureKind::OtherNames,
                 "has " + namesWord(st.st_nlink - 1) + ", which would hold random bytes after shredding");
    return false;
  }
  const std::vector<std::filesystem::path> files = wasFolder ? filesBelow(path) : std::vector<std::filesystem::path>{};
  if (wasFolder)
    if (const auto outside = reachedFromOutside(files); !outside.empty()) return shredAllBut(path, files, outside, context);
  // Nothing is overwritten that could not be removed afterwards: its content would be
  // lost while its name stayed.
  if (const auto refused = whyNotShreddable(path)) {
    context.fail(path, FailureKind::WipeFailed,
                 "left as it was: it could not be overwritten and removed (" + *refused + ")");
    return false;
  }
  const std::size_t filesBefore = wasFolder ? files.size() : 1;
  const WipeOutcome wiped = wipepaths({path});
  if (wiped == WipeOutcome::Failed) {
    std::error_code ec;
    const auto kept = wasFolder ? filesBelow(path) : std::vector<std::filesystem::path>{};
    if (!std::filesystem::exists(wipeLibraryPath(), ec))
      context.fail(path, FailureKind::WipeFailed, "the wiping library " + wipeLibraryPath().string() + " is missing");
    else if (wasFolder && !kept.empty() && kept.size() < filesBefore)
      context.fail(path, FailureKind::WipeFailed, partialWipeMessage(path, filesBefore, kept));
    else context.fail(path, FailureKind::WipeFailed);
    return false;
  }
  removepath(path, wasFolder);
  if (::lstat(path.c_str(), &st) == 0) {
    context.fail(path, FailureKind::WipeFailed,
                 wasFolder ? "overwritten, but not everything could be removed: the names left hold random bytes"
                           : "overwritten, but it could not be removed: the name stays, with random bytes in it");
    return false;
  }
  if (wiped == WipeOutcome::WipedNamesKept) context.note(path, kNamesKept);
  return true;
}

}  // namespace mirolvanta
