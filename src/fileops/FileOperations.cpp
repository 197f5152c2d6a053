#include "fileops/FileOperations.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "engine/HeaderSeal.h"
#include "engine/LockedFileCodec.h"
#include "fileops/FileNames.h"
#include "fileops/FolderContainer.h"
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

// The first bytes of a stream, up to a locked file's header.
class HeaderSink : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    const std::size_t take = std::min(bytes.size(), m_bytes.size() - m_filled);
    std::copy_n(bytes.begin(), take, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_filled));
    m_filled += take;
    return true;
  }
  [[nodiscard]] bool opensWith(std::string_view password) const {
    return m_filled == m_bytes.size() && checkheader(password, LockedFileHeader::parse(m_bytes));
  }

 private:
  LockedFileHeader::Bytes m_bytes{};
  std::size_t m_filled = 0;
};

// Whether a container was packed under `password`: its first locked entry opens under
// it. A container holding no locked file at its top (only folders) counts as packed
// under any password.
bool containerOpensWith(const std::filesystem::path& path, std::string_view password) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd) return false;
  container::Reader reader(fd.get());
  for (;;) {
    const auto status = reader.next();
    if (status == container::Reader::Status::End) return true;
    if (status != container::Reader::Status::Entry) return false;
    const bool lockedEntry = haslockedsuffix(reader.name()) && !hasfoldersuffix(reader.name());
    HeaderSink header;
    if (reader.copyContent(header) != container::Reader::Status::Entry) return false;
    if (lockedEntry) return header.opensWith(password);
  }
}

// Whether a file met in a lock walk is already this password's work: a locked file
// whose header opens under the password, or a container packed under it. A run that
// was interrupted between locking a folder's files (or packing its subfolders) and
// packing the folder leaves such files; the next run packs them as they are instead of
// locking them a second time, so that one unlock gives every file back.
bool lockedUnder(const std::filesystem::path& file, std::string_view password) {
  if (hasfoldersuffix(file)) return containerOpensWith(file, password);
  return checklockedfile(file, password) == PasswordVerdict::Opens;
}

WalkHooks lockHooks(std::string_view password, OperationContext& context) {
  WalkHooks hooks;
  // A folder whose container already stands beside it is the rest of an interrupted
  // pack: finish it (or fail) before anything inside is locked again.
  hooks.enterFolder = [&context](const std::filesystem::path& folder) {
    if (!platform::nameExists(containerPathFor(folder))) return WalkHooks::Entry::Walk;
    return packfolder(folder, context) ? WalkHooks::Entry::Gone : WalkHooks::Entry::Fail;
  };
  // "x.mirolvanta" beside "x" is handled with "x": the output of an interrupted lock
  // (finished then) or a name clash (failed then); it is never locked a second time.
  hooks.skipFile = [password](const std::filesystem::path& folder, const std::string& name,
                              const std::set<std::string>& files) {
    if (!haslockedsuffix(name)) return false;
    return files.count(plainPathFor(name).native()) != 0 || lockedUnder(folder / name, password);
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
  const WalkHooks hooks = lockHooks(password, context);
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
