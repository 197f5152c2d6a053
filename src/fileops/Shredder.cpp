#include "fileops/Shredder.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "Version.h"
#include "fileops/FileNames.h"
#include "fileops/FolderWalk.h"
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

bool wipepath(const std::filesystem::path& path) {
  // An absolute path, so that dlopen never searches the library path for it.
  const std::filesystem::path library = std::filesystem::absolute(wipeLibraryPath());
  LibraryHandle handle(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return false;
  ++g_loads;
  const auto entry = reinterpret_cast<DwipeEntry>(::dlsym(handle.get(), kWipeEntryPoint));
  if (entry == nullptr) return false;
  // The argument vector the library is called with; the strings live for the call.
  std::string slots[6] = {"dwipe-4.2.exe", "-7", "-f", "-n", "2", path.string()};
  char* argv[7] = {slots[0].data(), slots[1].data(), slots[2].data(), slots[3].data(),
                   slots[4].data(), slots[5].data(), nullptr};
  return entry(6, argv) == 0;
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
  const std::size_t filesBefore = wasFolder ? filesBelow(path).size() : 1;
  if (!wipepath(path)) {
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
    context.fail(path, FailureKind::WipeFailed, "overwritten, but not everything could be removed");
    return false;
  }
  return true;
}

}  // namespace mirolvanta
