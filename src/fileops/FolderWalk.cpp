#include "fileops/FolderWalk.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/stat.h>

#include "fileops/DurableBatch.h"
#include "fileops/FileNames.h"
#include "fileops/KeysAhead.h"
#include "fileops/TempOutput.h"
#include "platform/FaultInjection.h"

namespace mirolvanta {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// One folder of the walk. Plain strings rather than path objects: a path object holds
// every component apart, which in a tree a thousand folders deep costs tens of MiB.
struct Frame {
  std::string folder;
  std::vector<std::string> children;  // names of files and folders, in listing order
  std::size_t next = 0;

  [[nodiscard]] std::filesystem::path child(std::size_t index) const {
    return folder.ends_with('/') ? folder + children[index] : folder + "/" + children[index];
  }
};

// An item of a listing that cannot be looked at. A path over the system's limit is
// named as such: the tree is deeper than paths on Linux can reach.
void failUnreachable(const std::filesystem::path& item, int error, OperationContext& context) {
  if (error == ENAMETOOLONG) {
    context.fail(item, FailureKind::FolderTooDeep,
                 "the folder tree is too deep: this path is " + std::to_string(item.native().size()) +
                     " bytes long, over the " + std::to_string(PATH_MAX - 1) + "-byte limit of paths on Linux");
  } else {
    context.failErrno(item, error, "cannot look at this item");
  }
}

// Files a worker takes at a time: enough for their keys to be derived together, not so
// many that the batch is left to fewer workers than there are cores.
std::size_t filesPerTurn(std::size_t files, const OperationContext& context) {
  if (context.keysAhead == nullptr) return 1;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t sharing = std::min<std::size_t>(std::max(1u, context.fileWorkers), cores);
  return std::clamp<std::size_t>(files / sharing, 1, context.keysAhead->filesPerTurn());
}

}  // namespace

bool runFilesInParallel(const std::vector<std::filesystem::path>& batch, std::string_view password,
                        const ItemOperation& operation, OperationContext& context, DurableBatch* outputs) {
  if (batch.empty()) return true;
  std::atomic<std::size_t> nextItem{0};
  std::atomic<bool> failed{false};
  // A large file uses every core by itself (parallel deflate, the unlock pipeline) and
  // a few MiB of buffers: large files take turns, small ones share the workers.
  std::mutex largeFile;
  // An exception of one file's operation is that file's failure: it never leaves a
  // worker thread.
  const auto runOne = [&](std::size_t i) {
    struct stat st = {};
    if (::lstat(batch[i].c_str(), &st) != 0 && errno != ENOENT) {
      failUnreachable(batch[i], errno, context);
      failed = true;
      return;
    }
    if (!S_ISREG(st.st_mode)) return;  // gone since the listing
    std::unique_lock turn(largeFile, std::defer_lock);
    if (static_cast<std::uint64_t>(st.st_size) >= kLargeFileBytes) turn.lock();
    if (!guardItem(batch[i], context, [&] { return operation(batch[i], password); })) failed = true;
  };
  const std::size_t perTurn = filesPerTurn(batch.size(), context);
  const auto stopping = [&] { return failed.load() || (outputs && outputs->failed()); };
  const auto work = [&]() noexcept {
    // The operations of this thread hand their outputs to `outputs` (none: each commits its own).
    const DurableBatch::Scope scope(outputs);
    for (std::size_t first; !stopping() && (first = nextItem.fetch_add(perTurn)) < batch.size();) {
      const std::span files(batch.data() + first, std::min(perTurn, batch.size() - first));
      if (perTurn > 1 && !guardItem(files.front(), context, [&] {
            context.keysAhead->prepare(files);
            return true;
          }))
        failed = true;
      for (std::size_t i = first; i < first + files.size() && !stopping(); ++i) runOne(i);
    }
  };
  const std::size_t helpers = std::min<std::size_t>(std::max(1u, context.fileWorkers), batch.size()) - 1;
  std::vector<std::thread> threads;
  try {
    threads.reserve(helpers);
    for (std::size_t h = 0; h < helpers; ++h) threads.emplace_back(work);
  } catch (const std::exception&) {
    // No more threads to be had (or no memory for them): the ones started and this
    // one share the batch.
  }
  work();
  for (auto& thread : threads) thread.join();
  if (outputs && !guardItem(batch.front(), context, [&] { return outputs->commit(); })) failed = true;
  return !failed.load();
}

bool listFolder(const std::filesystem::path& folder, std::vector<ListedEntry>& entries) {
  entries.clear();
  platform::faults::throwPoint();
  // The folder was a folder when it was listed in its parent; a link swapped in since
  // then is not followed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st = {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while we listed
      return false;
    }
    const auto type = S_ISREG(st.st_mode)   ? ListedEntry::Type::File
                      : S_ISDIR(st.st_mode) ? ListedEntry::Type::Folder
                                            : ListedEntry::Type::Other;
    entries.push_back({name, type, static_cast<std::uint64_t>(st.st_size)});
  }
  return errno == 0;
}

bool isEmptyFolder(const std::filesystem::path& folder) {
  std::vector<ListedEntry> entries;
  return listFolder(folder, entries) && entries.empty();
}

void sweepOnce(const std::filesystem::path& folder, OperationContext& context) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  if (context.markSwept(where)) sweepStaleTemporaries(where);
}

bool walkfolder(const std::filesystem::path& folder, std::string_view password, const ItemOperation& operation,
                OperationContext& context, const WalkHooks* hooks) {
  std::vector<Frame> stack;
  DurableBatch outputs(context);

  // Lists a folder into a new frame; false when the walk must stop.
  auto enter = [&](const std::filesystem::path& path) -> bool {
    if (hooks && hooks->enterFolder) {
      switch (hooks->enterFolder(path)) {
        case WalkHooks::Entry::Gone: return true;
        case WalkHooks::Entry::Fail: return false;
        case WalkHooks::Entry::Walk: break;
      }
    }
    sweepOnce(path, context);
    std::vector<ListedEntry> entries;
    if (!listFolder(path, entries)) {
      context.failErrno(path, errno, "cannot read the folder");
      return false;
    }
    std::set<std::string> fileNames;
    for (const auto& entry : entries)
      if (entry.type == ListedEntry::Type::File) fileNames.insert(entry.name);
    Frame frame{path.native(), {}, 0};
    for (const auto& entry : entries) {
      if (entry.type == ListedEntry::Type::Other) continue;  // links and special files stay untouched
      if (entry.type == ListedEntry::Type::File) {
        if (isTemporaryName(entry.name)) continue;  // another run's output still being written
        if (hooks && hooks->skipFile && hooks->skipFile(path, entry.name, fileNames)) continue;
      }
      frame.children.push_back(entry.name);
    }
    stack.push_back(std::move(frame));
    return true;
  };

  if (!enter(folder)) return false;
  while (!stack.empty()) {
    if (context.cancelled()) {
      context.fail(stack.back().folder, FailureKind::Cancelled);
      return false;
    }
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      const std::filesystem::path done = top.folder;
      stack.pop_back();
      if (!operation(done, password)) return false;
      continue;
    }
    const std::filesystem::path child = top.child(top.next++);
    struct stat st = {};
    if (::lstat(child.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing
      failUnreachable(child, errno, context);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      if (!enter(child)) return false;
    } else if (S_ISREG(st.st_mode)) {
      // The files that follow in the listing (up to the next folder) form one batch,
      // whose outputs are made durable together, on one worker too.
      std::vector<std::filesystem::path> batch{child};
      while (top.next < top.children.size()) {
        struct stat next = {};
        const std::filesystem::path following = top.child(top.next);
        if (::lstat(following.c_str(), &next) == 0 && S_ISDIR(next.st_mode)) break;
        batch.push_back(following);
        ++top.next;
      }
      if (!runFilesInParallel(batch, password, operation, context, &outputs)) return false;
    }
  }
  return true;
}

}  // namespace mirolvanta
