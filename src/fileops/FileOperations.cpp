#include "fileops/FileOperations.h"

#include <cerrno>
#include <sys/stat.h>

#include "fileops/FileNames.h"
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

WalkHooks lockHooks(OperationContext& context) {
  WalkHooks hooks;
  // A folder whose container already stands beside it is the rest of an interrupted
  // pack: finish it (or fail) before anything inside is locked again.
  hooks.enterFolder = [&context](const std::filesystem::path& folder) {
    if (!platform::nameExists(containerPathFor(folder))) return WalkHooks::Entry::Walk;
    return packfolder(folder, context) ? WalkHooks::Entry::Gone : WalkHooks::Entry::Fail;
  };
  // "x.mirolvanta" beside "x" is handled with "x": the output of an interrupted lock
  // (finished then) or a name clash (failed then); it is never locked a second time.
  hooks.skipFile = [](const std::string& name, const std::set<std::string>& files) {
    return haslockedsuffix(name) && files.count(plainPathFor(name).native()) != 0;
  };
  return hooks;
}

}  // namespace

bool lockitem(const std::filesystem::path& path, std::string_view password, OperationContext& context) {
  struct stat st{};
  if (!statItem(path, st, context)) return false;
  if (S_ISDIR(st.st_mode)) return packfolder(path, context);
  if (!S_ISREG(st.st_mode)) {
    context.fail(path, FailureKind::NotRegularFile);
    return false;
  }
  sweepOnce(path.parent_path(), context);
  return lockfile(path, password, context);
}

bool unlockitem(const std::filesystem::path& path, std::string_view password, OperationContext& context) {
  struct stat st{};
  if (!statItem(path, st, context)) return false;
  if (S_ISDIR(st.st_mode) || !haslockedsuffix(path)) return true;
  if (!S_ISREG(st.st_mode)) {
    context.fail(path, FailureKind::NotRegularFile);
    return false;
  }
  sweepOnce(path.parent_path(), context);
  if (hasfoldersuffix(path)) return unpackfolder(path, password, context);
  return unlockfile(path, password, context);
}

bool lockpath(const std::filesystem::path& given, std::string_view password, OperationContext& context) {
  const std::filesystem::path path = withoutTrailingSeparators(given);
  if (isRootLike(path)) {
    context.fail(given, FailureKind::RootPath);
    return false;
  }
  struct stat st{};
  if (!statItem(path, st, context)) return false;
  if (!S_ISDIR(st.st_mode)) return lockitem(path, password, context);
  const WalkHooks hooks = lockHooks(context);
  const ItemOperation operation = [&context](const std::filesystem::path& item, std::string_view pw) {
    return lockitem(item, pw, context);
  };
  return walkfolder(path, password, operation, context, &hooks);
}

bool unlockpath(const std::filesystem::path& given, std::string_view password, OperationContext& context) {
  const std::filesystem::path path = withoutTrailingSeparators(given);
  struct stat st{};
  if (!statItem(path, st, context)) return false;
  if (!S_ISDIR(st.st_mode)) {
    if (!S_ISREG(st.st_mode)) {
      context.fail(path, FailureKind::NotRegularFile);
      return false;
    }
    return unlockitem(path, password, context);
  }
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
