#pragma once
// A test seam for I/O failures. When a plan is installed, the read and write helpers of
// UniqueFd.h fail with the plan's errno once the given number of bytes has passed
// through them, as a full disk (ENOSPC) or a failing medium (EIO) would; flushes to the
// device and renames fail after a given number of calls. Production code never installs
// a plan; the cost of the seam is one relaxed atomic load per call.
//
// While a plan is installed the seam also counts what went through it, so a test can
// first record a run and then fail each of its calls in turn.
//
// A plan can also throw: every call of the seam above, and every throwPoint() placed in
// the bodies of worker threads, counts as one throw point, and once the given number of
// them has passed the next one throws the chosen exception, once. That is how the tests
// prove that an exception on any thread becomes the failure of one item.
//
// A recorder, installed separately, keeps every call that changed the file system (what,
// on which file or name, and the bytes of each write) in the order they returned, so that
// a test can rebuild the states a power cut could leave. The calls that change state go
// through the wrappers of platform/FsCalls.h, which note them here after they succeed.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace mirolvanta::platform::faults {

struct Plan {
  std::int64_t readBudget = -1;  // bytes readable before reads fail; -1: never fail
  int readErrno = EIO;
  std::int64_t writeBudget = -1;  // bytes writable before writes fail; -1: never fail
  int writeErrno = ENOSPC;
  std::int64_t syncBudget = -1;    // flushes (fsync) that succeed before one fails with EIO
  std::int64_t renameBudget = -1;  // renames that succeed before one fails with EIO
  enum class Throw { BadAlloc, FileSystemError, SystemError };
  std::int64_t throwBudget = -1;  // throw points passed before one throws; -1: never throw
  Throw throwKind = Throw::BadAlloc;
};

// What went through the seam since the plan was installed.
struct Tally {
  std::vector<std::uint64_t> readCalls;   // bytes asked for by each read call
  std::vector<std::uint64_t> writeCalls;  // bytes handed to each write call
  std::uint64_t syncs = 0;
  std::uint64_t renames = 0;
  std::vector<std::thread::id> throwPoints;  // the thread of each throw point passed
  bool thrown = false;
};

void install(const Plan& plan);
void clear();
[[nodiscard]] Tally tally();

// Used by the I/O helpers: how many of `wanted` bytes may go through now; -1 means the
// call must fail (errno is set).
[[nodiscard]] std::int64_t allowRead(std::uint64_t wanted);
[[nodiscard]] std::int64_t allowWrite(std::uint64_t wanted);
// False (errno set) when this flush or rename must fail.
[[nodiscard]] bool allowSync();
[[nodiscard]] bool allowRename();
// A place where a worker thread may be made to throw (see Plan::throwBudget).
void throwPoint();

// Runs on every complete output just before it is read back for its check (tests turn a
// byte of it there, to prove that the check keeps the input). Empty: none.
void setBeforeReadBack(std::function<void(int fd)> hook);
void beforeReadBack(int fd);

// Runs right before an input that was read is checked and removed (tests change or
// replace the input there, as an editor saving or a log growing would). Empty: none.
void setBeforeInputRemoval(std::function<void(const std::filesystem::path&)> hook);
void beforeInputRemoval(const std::filesystem::path& input);

// One call that changed the file system. Files are named by inode (the seam cannot know
// which name an open descriptor stands for, and unnamed files have none); names are
// absolute.
struct Call {
  enum class Kind {
    Create,          // inode created, at `path` (empty for an unnamed file); an existing file truncated
    Write,           // `bytes` written to inode at `offset`
    Flush,           // fsync of inode (a file or, with `folder`, a folder)
    Link,            // inode (or, by name, `from`) given the new name `path`; never replaces
    Rename,          // `from` moved to `path`; replaces what stood there unless `noReplace`
    Unlink,          // the name `path` removed
    MakeFolder,      // folder `path` (inode) made with `mode`
    RemoveFolder,    // the empty folder `path` removed
    ChangeMode,      // permission bits of inode (or, when inode is 0, of `path`) set to `mode`
    SetTimes,        // times of inode (or of `path`) set
    SyncFileSystem,  // syncfs: every write made before it, to any file of its file system, flushed
  };
  Kind kind;
  std::uint64_t inode = 0;
  bool folder = false;
  bool noReplace = false;
  std::string path{};
  std::string from{};
  std::string fdPath{};  // what /proc says the descriptor stands for, for messages only
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes{};
  mode_t mode = 0;
  std::int64_t mtime = 0;  // with SetTimes by descriptor: the modification time it set
};

void installRecorder();
// Stops recording and hands over what was recorded.
[[nodiscard]] std::vector<Call> takeRecording();
[[nodiscard]] bool recording();
// Used by the wrappers; each costs one relaxed atomic load when no recorder is installed.
void noteCall(Call call);
// A call on a descriptor: its inode (and whether it is a folder) is taken from the descriptor.
void noteFdCall(Call::Kind kind, int fd, mode_t mode = 0);
void noteWrite(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t size);

// Installs a plan for the lifetime of the object (tests).
class ScopedPlan {
 public:
  explicit ScopedPlan(const Plan& plan) { install(plan); }
  ~ScopedPlan() { clear(); }
  ScopedPlan(const ScopedPlan&) = delete;
  ScopedPlan& operator=(const ScopedPlan&) = delete;
};

// Records while it lives (tests).
class ScopedRecorder {
 public:
  ScopedRecorder() { installRecorder(); }
  ~ScopedRecorder() { (void)takeRecording(); }
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;
};

}  // namespace mirolvanta::platform::faults
