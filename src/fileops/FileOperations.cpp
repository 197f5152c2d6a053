#include "fileops/FileOperations.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "lockedfile/HeaderSeal.h"
#include "lockedfile/LockedFileProbe.h"
#include "fileops/ContainerScan.h"
#include "fileops/FileNames.h"
#include "fileops/FolderContainer.h"
#include "fileops/KeysAhead.h"
#include "fileops/TempOutput.h"
#include "platform/OpenFile.h"

namespace mirolvanta {
namespace {

bool isRootLike(const std::filesystem::path& path) {
  const auto name = path.filename();
  return path == "/" || name.empty() || name == "." || name == "..";
}

// What a path names, without following a link; false (with the reason) when missing.
bool statItem(const std::filesystem::path& path, struct stat& st, OperationContext& context) {
  if (::lstat(path.c_str(), &st) == 0) return true;
  context.failErrno(path, errno);
  return false;
}

// Whether a file met in a lock walk is already this password's work: a locked file
// whose header opens under the password, or a container provably packed under it. A run
// that was interrupted between locking a folder's files (or packing its subfolders) and
// packing the folder leaves such files; the next run packs them as they are instead of
// locking them a second time, so that one unlock gives every file back. Anything that
// merely looks like a container is locked like any file: packed as it is, a user's file
// would stand in the container unencrypted, and come back from unlock as a folder.
bool lockedUnder(const std::filesystem::path& file, std::string_view password) {
  if (!hasfoldersuffix(file)) return checkLockedFile(file, password) == PasswordVerdict::Opens;
  platform::UniqueFd fd = platform::openRegularForReading(file);
  struct stat st = {};
  return fd && ::fstat(fd.get(), &st) == 0 &&
         container::isPackedUnder(fd.get(), static_cast<std::uint64_t>(st.st_size), password);
}

WalkHooks lockHooks(std::string_view password, OperationContext& context) {
  WalkHooks hooks;
  // A folder whose container already stands beside it is the rest of an interrupted
  // pack: finish it (or fail) before anything inside is locked again.
  hooks.enterFolder = [&context](const std::filesystem::path& folder) {
    // A folder whose container's name would not fit is refused before anything in it
    // is locked.
    if (!nameFits(containerPathFor(folder)))
      return packfolder(folder, context) ? WalkHooks::Entry::Gone : WalkHooks::Entry::Fail;
    if (!nameTaken(containerPathFor(folder))) return WalkHooks::Entry::Walk;
    return packfolder(folder, context) ? WalkHooks::Entry::Gone : WalkHooks::Entry::Fail;
  };
  // "x.mirolvanta" beside "x" is handled with "x": the output of an interrupted lock
  // (finished then) or a name clash (failed then); it is never locked a second time.
  hooks.skipFile = [password](const std::filesystem::path& folder, const std::string& name,
                              const std::set<std::string>& files) {
    if (!haslockedsuffix(name)) return false;
    // A placeholder an interrupted move left (TempOutput.h) goes; its output is made anew.
    if (removePlaceholder(folder / name)) return true;
    return files.count(plainPathFor(name).native()) != 0 || lockedUnder(folder / name, password);
  };
  return hooks;
}

}  // namespace

bool lockitem(const std::filesystem::path& path, std::string_view password, OperationContext& context) {
  struct stat st = {};
  if (!statItem(path, st, context)) return false;
  if (S_ISDIR(st.st_mode)) return packfolder(path, context);
  if (!S_ISREG(st.st_mode)) {
    context.fail(path, FailureKind::NotRegularFile);
    return false;
  }
  sweepOnce(path.parent_path(), context);
  if (!context.record(lockFile(path, password, context))) return false;
  ++context.filesFinished;
  return true;
}

bool unlockitem(const std::filesystem::path& path, std::string_view password, OperationContext& context) {
  struct stat st = {};
  if (!statItem(path, st, context)) return false;
  if (S_ISDIR(st.st_mode) || !haslockedsuffix(path)) return true;
  if (!S_ISREG(st.st_mode)) {
    context.fail(path, FailureKind::NotRegularFile);
    return false;
  }
  // A name that is only the suffix names nothing to unlock to: unpacked, ".dir.mirolvanta"
  // would fill the folder it stands in, and ".mirolvanta" would have no name at all.
  const std::string name = path.filename().string();
  if (name == kFolderSuffix || name == kLockedSuffix) {
    context.fail(path, FailureKind::UnsupportedName, "no name before " + name);
    return false;
  }
  sweepOnce(path.parent_path(), context);
  if (hasfoldersuffix(path)) return unpackfolder(path, password, context);
  if (!context.record(unlockFile(path, password, context))) return false;
  ++context.filesFinished;
  return true;
}

bool lockpath(const std::filesystem::path& given, std::string_view password, OperationContext& context) {
  const std::filesystem::path path = withoutTrailingSeparators(given);
  if (isRootLike(path)) {
    context.fail(given, FailureKind::RootPath, dotNameReason(path));
    return false;
  }
  struct stat st = {};
  if (!statItem(path, st, context)) return false;
  if (!S_ISDIR(st.st_mode)) return lockitem(path, password, context);  // no batch: no keys ahead
  const ScopedKeysAhead keysAhead(context, KeysAhead::Work::Lock, password);
  const WalkHooks hooks = lockHooks(password, context);
  // An empty subfolder is left for its parent's pack, which holds it as an empty entry.
  const ItemOperation operation = [&context, &path](const std::filesystem::path& item, std::string_view pw) {
    if (item != path && isEmptyFolder(item)) return true;
    return lockitem(item, pw, context);
  };
  return walkfolder(path, password, operation, context, &hooks);
}

bool unlockpath(const std::filesystem::path& given, std::string_view password, OperationContext& context) {
  const std::filesystem::path path = withoutTrailingSeparators(given);
  struct stat st = {};
  if (!statItem(path, st, context)) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) {
      context.fail(path, FailureKind::NotRegularFile);
      return false;
    }
    // A locked file alone has no batch to derive keys for (and several such files of a
    // job run at once on one context, which must not change under them).
    if (!hasfoldersuffix(path)) return unlockitem(path, password, context);
    const ScopedKeysAhead keysAhead(context, KeysAhead::Work::Unlock, password);
    return unlockitem(path, password, context);
  }
  // A container's entries and a folder's files are unlocked in batches.
  const ScopedKeysAhead keysAhead(context, KeysAhead::Work::Unlock, password);
  const ItemOperation operation = [&context](const std::filesystem::path& item, std::string_view pw) {
    return unlockitem(item, pw, context);
  };
  return walkfolder(path, password, operation, context);
}

bool lockpath(const std::filesystem::path& path, std::string_view password) {
  OperationContext context;
  return lockpath(path, password, context);
}

bool unlockpath(const std::filesystem::path& path, std::string_view password) {
  OperationContext context;
  return unlockpath(path, password, context);
}

}  // namespace mirolvanta
