// Packing a folder into its container and unpacking a container into its folder.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "compress/ByteSink.h"
#include "lockedfile/HeaderSeal.h"
#include "fileops/ContainerScan.h"
#include "platform/NameRules.h"
#include "fileops/DurableBatch.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/FolderContainer.h"
#include "fileops/InputRemoval.h"
#include "fileops/OverlappedCalls.h"
#include "fileops/ReadBack.h"
#include "fileops/TempOutput.h"
#include "platform/FsCalls.h"
#include "platform/OpenFile.h"
#include "platform/Utf16.h"

namespace mirolvanta {
namespace {

// Writes through one 64 KiB buffer.
class BufferedFdWriter {
 public:
  explicit BufferedFdWriter(int fd) : m_fd(fd) { m_buffer.reserve(container::kBufferSize); }
  bool write(std::span<const std::uint8_t> bytes) {
    if (m_buffer.size() + bytes.size() > container::kBufferSize && !flush()) return false;
    if (bytes.size() >= container::kBufferSize) return platform::writeFully(m_fd, bytes);
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    return true;
  }
  bool flush() {
    const bool ok = platform::writeFully(m_fd, m_buffer);
    m_buffer.clear();
    return ok;
  }

 private:
  int m_fd;
  std::vector<std::uint8_t> m_buffer;
};

// An empty subfolder goes into its parent's container as the empty nested container it
// would pack to, without ever standing on disk as a container of its own: a lone empty
// file named "*.dir.mirolvanta" is then never the work of this program.
std::string entryNameOf(const ListedEntry& entry) {
  return entry.type == ListedEntry::Type::Folder ? entry.name + std::string(kFolderSuffix) : entry.name;
}

// A name no container can carry keeps its folder as it is, its files locked in place.
void failUncarriedName(const std::filesystem::path& folder, const std::string& name, container::NameProblem problem,
                       OperationContext& context) {
  const std::string shown = haslockedsuffix(name) ? plainPathFor(name).native() : name;
  switch (problem) {
    case container::NameProblem::NotUtf8: context.fail(folder / name, FailureKind::UnsupportedName); return;
    case container::NameProblem::TooLong:
      context.fail(folder, FailureKind::UnsupportedName,
                   "kept as a folder: a name is longer than a locked folder can store: " + shown);
      return;
    default:
      context.fail(folder, FailureKind::UnsupportedName,
                   "kept as a folder: a name holds a character a locked folder cannot store: " + shown);
      return;
  }
}

// Checks a folder's listing before packing; false (with the reason) when it cannot go.
bool checkPackable(const std::filesystem::path& folder, const std::vector<ListedEntry>& entries,
                   OperationContext& context) {
  std::set<std::string> names;
  for (const auto& entry : entries) names.insert(entry.name);
  for (const auto& entry : entries) {
    const auto path = folder / entry.name;
    if (entry.type == ListedEntry::Type::Folder && !isEmptyFolder(path)) {
      context.fail(path, FailureKind::SubfolderRemains);
      return false;
    }
    if (entry.type == ListedEntry::Type::Folder && names.count(entryNameOf(entry)) != 0) {
      context.fail(path, FailureKind::NameExists, entryNameOf(entry) + " stands beside it");
      return false;
    }
    if (entry.type == ListedEntry::Type::Other) {
      context.fail(path, FailureKind::SpecialFileInFolder);
      return false;
    }
    // The sweep before the listing removed every leftover it could prove ours; what
    // stays is being written by another run, or not ours to remove: never packed.
    if (isTemporaryName(entry.name)) {
      context.fail(path, FailureKind::TemporaryFileInUse);
      return false;
    }
    if (entry.size > container::kMaxEntrySize) {
      context.fail(path, FailureKind::FileTooLarge);
      return false;
    }
    if (const auto problem = container::entryNameProblem(entryNameOf(entry)); problem != container::NameProblem::None) {
      failUncarriedName(folder, entry.name, problem, context);
      return false;
    }
  }
  return true;
}

// Appends one file as an entry: head, then exactly the size the listing gave.
bool appendEntry(BufferedFdWriter& out, const std::filesystem::path& file, const ListedEntry& entry,
                 std::vector<std::uint8_t>& buffer, OperationContext& context) {
  platform::UniqueFd in = platform::openRegularForReading(file);
  struct stat st = {};
  if (!in || ::fstat(in.get(), &st) != 0) {
    context.failErrno(file, errno, "cannot read the file");
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) != entry.size) {
    context.fail(file, FailureKind::IoError, "the file changed while its folder was packed");
    return false;
  }
  if (!out.write(container::encodeEntryHead(entry.name, static_cast<std::uint32_t>(entry.size)))) {
    context.failErrno(file, errno, "cannot write the container");
    return false;
  }
  for (std::uint64_t left = entry.size; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    const ssize_t got = platform::readFully(in.get(), std::span(buffer.data(), want));
    if (got != static_cast<ssize_t>(want)) {
      if (got < 0) context.failErrno(file, errno, "cannot read the file");
      else context.fail(file, FailureKind::IoError, "the file changed while its folder was packed");
      return false;
    }
    if (!out.write(std::span(buffer.data(), want))) {
      context.failErrno(file, errno, "cannot write the container");
      return false;
    }
    left -= want;
  }
  return true;
}

// Reads a packed container back before any packed file goes: the scanner unlock uses
// must find it whole, and its reader must give back every entry in order, named and
// sized as packed, with the bytes of the file it was packed from.
Status readBackContainer(int fd, const std::filesystem::path& folder, const std::vector<ListedEntry>& entries) {
  const auto mismatch = [&] {
    return readBackMismatch(folder, "the container did not read back correctly; the folder is kept");
  };
  struct stat st = {};
  if (::fstat(fd, &st) != 0) return failureFromErrno(folder, "cannot read back the container");
  const container::UnpackLimits unlimited{0, std::numeric_limits<std::size_t>::max(),
                                          std::numeric_limits<std::size_t>::max()};
  const container::Scan scan = container::scanForUnpack(fd, static_cast<std::uint64_t>(st.st_size), unlimited);
  if (scan.status == container::Scan::Status::ReadError)
    return Failure::fromErrno(scan.error, folder, "cannot read back the container");
  if (scan.status != container::Scan::Status::Valid) return mismatch();
  // The output's own descriptor, read from its start (what it writes next is nothing).
  if (::lseek(fd, 0, SEEK_SET) != 0) return failureFromErrno(folder, "cannot read back the container");
  container::Reader reader(fd);
  // A read that fails is told as what it is, not as a difference.
  const auto notRead = [&](container::Reader::Status status, const CompareSink* compare) -> Status {
    if (status == container::Reader::Status::ReadError)
      return Failure::fromErrno(reader.lastErrno(), folder, "cannot read back the container");
    if (compare && compare->failure()) return compare->failure()->at(folder);
    return mismatch();
  };
  for (const auto& entry : entries) {
    if (const auto status = reader.next(); status != container::Reader::Status::Entry) return notRead(status, nullptr);
    if (reader.name() != entryNameOf(entry) ||
        reader.size() != (entry.type == ListedEntry::Type::Folder ? 0 : entry.size))
      return mismatch();
    if (entry.type == ListedEntry::Type::Folder) continue;
    const std::filesystem::path path = folder / entry.name;
    platform::UniqueFd file = platform::openRegularForReading(path);
    if (!file) return failureFromErrno(path, "cannot read the file");
    CompareSink compare(file.get());
    if (const auto status = reader.copyContent(compare); status != container::Reader::Status::Entry)
      return notRead(status, &compare);
    if (!compare.matchesWhole()) return compare.failure() ? Status(compare.failure()->at(path)) : mismatch();
  }
  const auto last = reader.next();
  return last == container::Reader::Status::End ? Status{} : notRead(last, nullptr);
}

std::filesystem::path parentOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

mode_t folderModeOf(const std::filesystem::path& folder) {
  struct stat st = {};
  return ::lstat(folder.c_str(), &st) == 0 ? st.st_mode : 0700;
}

// A pack that stopped while deleting the packed files left the container beside the
// folder and some of the files in it. When every file left is byte-identical to its
// entry, finishing the deletes completes the pack; otherwise nothing is touched.
bool finishInterruptedPack(const std::filesystem::path& folder, const std::filesystem::path& containerPath,
                           OperationContext& context) {
  auto refuse = [&] {
    context.fail(folder, FailureKind::NameExists, containerPath.filename().string() + " already exists");
    return false;
  };
  std::vector<ListedEntry> entries;
  if (!listFolder(folder, entries)) {
    context.failErrno(folder, errno, "cannot read the folder");
    return false;
  }
  std::set<std::string> left;  // by entry name: an empty folder stands for its empty container
  for (const auto& entry : entries) {
    const bool emptyFolder = entry.type == ListedEntry::Type::Folder && isEmptyFolder(folder / entry.name);
    if ((entry.type != ListedEntry::Type::File && !emptyFolder) || isTemporaryName(entry.name)) return refuse();
    left.insert(entryNameOf(entry));
  }
  platform::UniqueFd fd = platform::openRegularForReading(containerPath);
  if (!fd) return refuse();
  container::Reader reader(fd.get());
  std::set<std::string> matched;
  for (;;) {
    const auto status = reader.next();
    if (status == container::Reader::Status::End) break;
    if (status != container::Reader::Status::Entry) return refuse();
    const bool emptyFolderEntry =
        hasfoldersuffix(reader.name()) && reader.size() == 0 && isEmptyFolder(folder / folderPathFor(reader.name()));
    if (emptyFolderEntry && left.count(reader.name()) != 0) {
      matched.insert(reader.name());
    } else if (left.count(reader.name()) != 0 && matched.count(reader.name()) == 0) {
      platform::UniqueFd file = platform::openRegularForReading(folder / reader.name());
      if (!file) return refuse();
      CompareSink compare(file.get());
      if (reader.copyContent(compare) != container::Reader::Status::Entry || !compare.matchesWhole()) return refuse();
      matched.insert(reader.name());
    } else {
      NullSink skip;
      if (reader.copyContent(skip) != container::Reader::Status::Entry) return refuse();
    }
  }
  if (matched != left) return refuse();
  for (const auto& name : left) {
    const std::filesystem::path path = folder / name;
    if (!platform::nameExists(path) && platform::removeFolder(folder / folderPathFor(name)) == 0) continue;
    if (platform::unlinkName(path) != 0) {
      context.failErrno(path, errno, "cannot remove the packed file");
      return false;
    }
  }
  if (platform::removeFolder(folder) != 0) {
    context.failErrno(folder, errno, "cannot remove the packed folder");
    return false;
  }
  syncFolder(parentOf(folder));
  return true;
}

}  // namespace

bool packfolder(const std::filesystem::path& folderPath, OperationContext& context) {
  const std::filesystem::path folder = withoutTrailingSeparators(folderPath);
  if (folder.filename().empty() || folder == "/" || folder.filename() == "." || folder.filename() == "..") {
    context.fail(folderPath, FailureKind::RootPath, dotNameReason(folder));
    return false;
  }
  // The container's temporary file is written beside the folder: a crashed pack left
  // its temporary there.
  sweepOnce(parentOf(folder), context);
  const std::filesystem::path containerPath = containerPathFor(folder);
  if (!nameFits(containerPath)) {
    context.fail(folder, FailureKind::NameTooLong,
                 "the container's name (the name + \".dir.mirolvanta\") would be longer than the " +
                     std::to_string(longestNameIn(containerPath.parent_path())) + " bytes the file system allows");
    return false;
  }
  if (nameTaken(containerPath)) return finishInterruptedPack(folder, containerPath, context);

  sweepOnce(folder, context);
  std::vector<ListedEntry> entries;
  if (!listFolder(folder, entries)) {
    context.failErrno(folder, errno, "cannot read the folder");
    return false;
  }
  if (!checkPackable(folder, entries, context)) return false;

  struct stat folderStat = {};
  const bool folderKnown = ::lstat(folder.c_str(), &folderStat) == 0;
  Result<TempOutput> output = TempOutput::create(folder, context.random, folderKnown ? &folderStat : nullptr);
  if (!output) {
    context.fail(output.failure().at(folder).whileDoing("cannot create the container"));
    return false;
  }
  BufferedFdWriter out(output->fd());
  std::vector<std::uint8_t> buffer(container::kBufferSize);
  for (const auto& entry : entries) {
    if (context.cancelled()) {
      context.fail(folder, FailureKind::Cancelled);
      return false;
    }
    if (entry.type == ListedEntry::Type::Folder) {
      if (!out.write(container::encodeEntryHead(entryNameOf(entry), 0))) {
        context.failErrno(folder, errno, "cannot write the container");
        return false;
      }
    } else if (!appendEntry(out, folder / entry.name, entry, buffer, context)) {
      return false;
    }
  }
  if (!out.flush()) {
    context.failErrno(folder, errno, "cannot write the container");
    return false;
  }
  // The container takes the folder's read bits.
  const ReadBack readBack = [&](int fd) { return readBackContainer(fd, folder, entries); };
  if (Status committed = output->commit(containerPath, folderModeOf(folder) & 0444, readBack); !committed) {
    if (committed.failure().kind == FailureKind::ReadBackMismatch) context.fail(committed.failure());
    else if (committed.failure().error == EEXIST)
      context.fail(folder, FailureKind::NameExists, containerPath.filename().string() + " already exists");
    else context.fail(committed.failure().at(folder).whileDoing("cannot write the container"));
    return false;
  }
  // The files are deleted together (their removals overlap), then the folders in the
  // reverse order of packing; a crash here is finished by the next run.
  std::vector<std::filesystem::path> files;
  for (const auto& entry : entries)
    if (entry.type != ListedEntry::Type::Folder) files.push_back(folder / entry.name);
  const std::vector<int> fileErrors = unlinkTogether(files);
  std::size_t file = files.size();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::filesystem::path path = folder / it->name;
    const int error = it->type != ListedEntry::Type::Folder ? fileErrors[--file]
                      : platform::removeFolder(path) == 0   ? 0
                                                            : errno;
    if (error != 0) {
      context.failErrno(path, error, "packed, but the file could not be removed");
      return false;
    }
  }
  if (platform::removeFolder(folder) != 0) {
    context.failErrno(folder, errno, "packed, but the folder could not be removed");
    return false;
  }
  syncFolder(parentOf(folder));
  return true;
}

namespace {

// Unpacks a container's entries, nested containers included, in one pass over the
// container: a nested container's entries are written straight into its folder, so no
// copy of any nested level ever stands on disk, and the extra space at any moment is the
// unpacked content plus the few entries waiting to be unlocked. One record per level
// being unpacked (where it ends, how long its folder's path is) is all that depth costs.
// Every folder filled gets the container's modification time once its content is
// complete (a nested container has no time of its own); the files keep their own times.
class Unpacker {
 public:
  Unpacker(int fd, const std::filesystem::path& containerPath, const struct stat& container, std::string_view password,
           const container::Scan& scan, OperationContext& context)
      : m_reader(fd),
        m_container(containerPath),
        m_readBits(container.st_mode & 0444),
        m_owner(container),
        m_time(container.st_mtim),
        m_password(password),
        m_scan(scan),
        m_context(context) {}

  // Fills `target`, an existing folder, with everything the container of `size` bytes holds.
  bool run(const std::filesystem::path& target, std::uint64_t size, bool targetCreated) {
    m_current = target.native();
    if (targetCreated) m_createdFolders.push_back(target.native());
    m_levels.push_back({m_current.size(), size, targetCreated});
    while (!m_levels.empty()) {
      if (m_context.cancelled()) {
        m_context.fail(m_container, FailureKind::Cancelled);
        return false;
      }
      if (m_reader.position() == m_levels.back().end) {
        if (!finishLevel()) return false;
        continue;
      }
      if (!nextEntry()) return false;
    }
    if (m_damagedEntries == 0) return true;
    // Everything else is unpacked; the container stays, as the one whole copy.
    m_context.fail(m_container, FailureKind::DamagedContainer,
                   m_damagedEntries == 1
                       ? "unpacked, but 1 damaged entry was kept locked in the folder; the container "
                         "is kept"
                       : "unpacked, but " + std::to_string(m_damagedEntries) +
                             " damaged entries were kept locked in the folder; the container is kept");
    return false;
  }

  // After a Cancel: removes what this run wrote of the container, so that the container
  // stands alone again. Only the files this run created go, each while it is still as
  // this run made it (a copy of what the container holds, or its unlocked content), then
  // the folders this run created, once empty, deepest first. What an earlier interrupted
  // run left stays for the next run to take.
  void undoWhatWasWritten() {
    m_written.abandon();
    m_unlocked.abandon();
    for (auto made = m_madeFiles.rbegin(); made != m_madeFiles.rend(); ++made) {
      struct stat now = {};
      if (::lstat(made->path.c_str(), &now) == 0 && made->identity.unchanged(now))
        (void)platform::unlinkName(made->path);
    }
    for (auto folder = m_createdFolders.rbegin(); folder != m_createdFolders.rend(); ++folder)
      (void)platform::removeFolder(*folder);
  }

  // After a failure: removes the folders of the levels still open that this run
  // created, when they are empty, deepest first, so that no empty skeleton is left.
  void removeEmptyFoldersCreated() {
    m_written.abandon();  // their temporary files would keep the folders from going
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
      m_current.resize(level->pathLength);
      if (level->created) platform::removeFolder(m_current);
    }
  }

 private:
  struct Level {
    std::size_t pathLength;  // of m_current while this level's folder is filled
    std::uint64_t end;       // container offset where its entries end
    bool created;            // its folder was made by this run
  };

  bool finishLevel() {
    if (!unlockPending()) return false;
    // Nothing is created or removed in this folder after this point. A file system that
    // lets only another owner set times (EPERM) leaves the folder dated now. The access
    // time is given as it stands: some FUSE file systems drop a change that leaves it out.
    struct stat now = {};
    const struct timespec atime = ::lstat(m_current.c_str(), &now) == 0 ? now.st_atim : timespec{0, UTIME_OMIT};
    const struct timespec times[2] = {atime, m_time};
    if (platform::setTimesOfName(m_current, times) != 0 && errno != EPERM) {
      m_context.failErrno(m_current, errno, "cannot set the folder's time");
      return false;
    }
    syncFolder(m_current);
    m_levels.pop_back();
    if (!m_levels.empty()) m_current.resize(m_levels.back().pathLength);
    return true;
  }

  bool damaged() {
    m_context.fail(m_container, FailureKind::DamagedContainer);
    return false;
  }

  bool nextEntry() {
    const auto status = m_reader.next();
    if (status == container::Reader::Status::ReadError) {
      m_context.failErrno(m_container, m_reader.lastErrno());
      return false;
    }
    // The scan found the container whole; a difference now means it changed since.
    if (status != container::Reader::Status::Entry || m_reader.position() + m_reader.size() > m_levels.back().end)
      return damaged();
    const std::string name = m_reader.name();
    const bool nested = container::namesAFolder(name);
    if (nested && m_nextFlag >= m_scan.nestedIsContainer.size()) return damaged();
    if (nested && m_scan.nestedIsContainer[m_nextFlag++]) return enterNested(name);
    const std::filesystem::path entryPath = m_current + "/" + name;
    if (!extract(entryPath)) return false;
    if (nested) return true;  // not a container: restored as the file it is
    m_pending.push_back(entryPath);
    return m_pending.size() < DurableBatch::kMaxOutputs || unlockPending();
  }

  bool enterNested(const std::string& name) {
    if (!unlockPending()) return false;
    const std::filesystem::path folder = m_current + "/" + folderPathFor(name).native();
    bool created = false;
    if (!makeFolder(folder, created)) return false;
    m_current = folder.native();
    m_levels.push_back({m_current.size(), m_reader.position() + m_reader.size(), created});
    return true;
  }

  // Creates a folder, or takes the one an interrupted run created.
  bool makeFolder(const std::filesystem::path& folder, bool& created) {
    struct stat existing = {};
    if (::lstat(folder.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode)) {
        sweepOnce(folder, m_context);
        return true;
      }
      m_context.fail(m_container, FailureKind::NameExists,
                     folder.filename().string() + " already exists in " + folder.parent_path().string());
      return false;
    }
    // The folder gets the container's read bits back, with the matching execute bits.
    if (platform::makeFolder(folder, m_readBits | (m_readBits >> 2) | 0700) != 0) {
      m_context.failErrno(folder, errno, "cannot create the folder");
      return false;
    }
    m_createdFolders.push_back(folder.native());
    if (platform::keepOwnerOfName(folder, m_owner) != 0) {
      m_context.failErrno(folder, errno, "cannot create the folder");
      return false;
    }
    created = true;
    return true;
  }

  // Writes the current entry's content to `entryPath`; where the name is taken, only
  // the same bytes (an interrupted unpack) may stand there already.
  bool extract(const std::filesystem::path& entryPath) {
    if (nameTaken(entryPath)) {
      platform::UniqueFd present = platform::openRegularForReading(entryPath);
      CompareSink compare(present.get());
      if (present && m_reader.copyContent(compare) == container::Reader::Status::Entry && compare.matchesWhole())
        return true;
      m_context.fail(m_container, FailureKind::NameExists,
                     entryPath.filename().string() + " already exists in " + entryPath.parent_path().string());
      return false;
    }
    Result<TempOutput> output = TempOutput::create(entryPath, m_context.random, &m_owner);
    if (!output) {
      m_context.fail(output.failure().at(entryPath).whileDoing("cannot create the file"));
      return false;
    }
    FdSink file(output->fd());
    DigestSink sink(&file);
    const auto copied = m_reader.copyContent(sink);
    if (copied == container::Reader::Status::Damaged) return damaged();
    if (copied == container::Reader::Status::SinkFailed) {
      m_context.fail(sink.failure()->at(entryPath));
      return false;
    }
    if (copied != container::Reader::Status::Entry) {
      m_context.failErrno(m_container, m_reader.lastErrno());
      return false;
    }
    // Made durable with the other entries written before they are unlocked.
    if (Status set = output->setMode(m_readBits | 0400); !set) {
      m_context.fail(set.failure().at(entryPath).whileDoing("cannot write the file"));
      return false;
    }
    m_written.add({std::move(*output), entryPath, {}, entryPath, "cannot write the file", {},
                   plainReadBack(sink.digest(), entryPath, "the unpacked copy did not read back correctly"), {}});
    m_extracted.push_back(entryPath);
    return !m_written.failed();
  }

  // Locked entries wait to be unlocked together on the workers, once they stand durable
  // in place; their plain outputs are made durable together too.
  bool unlockPending() {
    const bool committed = m_written.commit();
    recordMade(m_extracted);
    m_extracted.clear();
    if (!committed) return false;
    // The plain names free now are the ones this run's unlocks create.
    std::vector<std::filesystem::path> outputs;
    for (const auto& entry : m_pending)
      if (!nameTaken(plainPathFor(entry))) outputs.push_back(plainPathFor(entry));
    const ItemOperation unlockEntry = [this](const std::filesystem::path& entry, std::string_view pw) {
      return unlockitem(entry, pw, m_context);
    };
    // A damaged entry stays locked under its own name and the others are unlocked all
    // the same; any other failure stops the unpack.
    std::vector<std::filesystem::path> left = std::move(m_pending);
    m_pending.clear();
    bool ok = false;
    for (;;) {
      const std::size_t failuresBefore = m_context.failures().size();
      ok = runFilesInParallel(left, m_password, unlockEntry, m_context, &m_unlocked);
      if (ok || m_context.cancelled()) break;
      const std::optional<std::set<std::filesystem::path>> damaged = damagedSince(failuresBefore);
      if (!damaged) break;
      m_damagedEntries += damaged->size();
      std::erase_if(left, [&](const auto& entry) { return damaged->count(entry) != 0 || !nameTaken(entry); });
      ok = left.empty();
      if (ok) break;
    }
    recordMade(outputs);
    return ok;
  }

  // The entries that failed as damaged since the failures numbered `before`; nothing
  // when another failure is among them.
  std::optional<std::set<std::filesystem::path>> damagedSince(std::size_t before) const {
    std::set<std::filesystem::path> damaged;
    const std::vector<ItemFailure>& failures = m_context.failures();
    for (std::size_t i = before; i < failures.size(); ++i) {
      if (failures[i].kind != FailureKind::DamagedLockedFile) return std::nullopt;
      damaged.insert(failures[i].path);
    }
    if (damaged.empty()) return std::nullopt;
    return damaged;
  }

  // Notes the files of `paths` that stand now as files this run made.
  void recordMade(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
      struct stat st = {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        m_madeFiles.push_back({path.native(), InputIdentity::of(st)});
    }
  }

  container::Reader m_reader;
  std::filesystem::path m_container;
  mode_t m_readBits;
  struct stat m_owner;  // what unpacking makes belongs to the container's owner
  struct timespec m_time;
  std::string_view m_password;
  const container::Scan& m_scan;
  OperationContext& m_context;
  std::string m_current;  // the folder now being filled
  std::vector<Level> m_levels;
  std::size_t m_nextFlag = 0;
  std::vector<std::filesystem::path> m_pending;
  DurableBatch m_written{m_context};   // entries written, not yet durable
  DurableBatch m_unlocked{m_context};  // entries unlocked, not yet durable
  // What this run made, for a Cancel to take back: files with their identity once they
  // stand in place, and folders.
  // Plain strings: a path object keeps every component apart as well. About a hundred
  // bytes for each file unpacked.
  struct MadeFile {
    std::string path;
    InputIdentity identity;
  };
  std::vector<MadeFile> m_madeFiles;
  std::size_t m_damagedEntries = 0;                // kept locked in the folder
  std::vector<std::filesystem::path> m_extracted;  // written since the last commit
  std::vector<std::string> m_createdFolders;
};

// Checks the whole container before anything is written: its structure, the names and
// paths it would create, and the password on its first locked entry.
bool scanBeforeUnpack(int fd, std::uint64_t size, const std::filesystem::path& containerPath,
                      const std::filesystem::path& target, std::string_view password, container::Scan& scan,
                      OperationContext& context) {
  const std::filesystem::path parent = parentOf(target);
  const long pathMax = ::pathconf(parent.c_str(), _PC_PATH_MAX);
  const platform::NameRules rules = platform::nameRulesOf(parent);
  const container::UnpackLimits limits{std::filesystem::absolute(target).native().size(), longestNameIn(parent),
                                       pathMax > 0 ? static_cast<std::size_t>(pathMax) - 1 : 4095,
                                       rules.windowsNames, rules.foldsCase};
  scan = container::scanForUnpack(fd, size, limits);
  switch (scan.status) {
    case container::Scan::Status::Valid: break;
    case container::Scan::Status::Damaged: context.fail(containerPath, FailureKind::DamagedContainer); return false;
    case container::Scan::Status::ReadError: context.failErrno(containerPath, scan.error); return false;
    case container::Scan::Status::NameTooLong:
      context.fail(containerPath, FailureKind::NameTooLong, "it holds a name longer than the file system allows");
      return false;
    case container::Scan::Status::PathTooLong: context.fail(containerPath, FailureKind::FolderTooDeep); return false;
    case container::Scan::Status::NameRefused:
      context.fail(containerPath, FailureKind::UnsupportedName,
                   "it holds the name \"" + scan.name + "\", which this drive cannot store");
      return false;
    case container::Scan::Status::NamesFoldTogether:
      context.fail(containerPath, FailureKind::UnsupportedName,
                   "it holds names that differ only in case (" + scan.name +
                       "), which this drive takes for one name");
      return false;
  }
  if (scan.firstLockedHeader && !checkHeader(password, *scan.firstLockedHeader) &&
      std::none_of(context.otherPasswords.begin(), context.otherPasswords.end(),
                   [&](const platform::SecretString& other) { return checkHeader(other, *scan.firstLockedHeader); })) {
    context.fail(containerPath, FailureKind::WrongPassword);
    return false;
  }
  return true;
}

}  // namespace

bool unpackfolder(const std::filesystem::path& containerPath, std::string_view password, OperationContext& context) {
  // The container goes only once everything unpacked is durable: nothing in here hands
  // an output to a batch of the caller's, whose commit would come after that.
  const DurableBatch::Scope ownOutputs(nullptr);
  platform::UniqueFd fd = platform::openRegularForReading(containerPath);
  struct stat st = {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    context.failErrno(containerPath, errno);
    return false;
  }
  const std::filesystem::path target = folderPathFor(containerPath);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  container::Scan scan;
  if (!scanBeforeUnpack(fd.get(), size, containerPath, target, password, scan, context)) return false;

  const mode_t readBits = st.st_mode & 0444;
  Unpacker unpacker(fd.get(), containerPath, st, password, scan, context);
  struct stat existing = {};
  bool targetCreated = false;
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!S_ISDIR(existing.st_mode)) {
      context.fail(containerPath, FailureKind::NameExists, target.filename().string() + " already exists");
      return false;
    }
  } else if (platform::makeFolder(target, readBits | (readBits >> 2) | 0700) != 0 ||
             platform::keepOwnerOfName(target, st) != 0) {
    context.failErrno(containerPath, errno, "cannot create the folder");
    return false;
  } else {
    targetCreated = true;
  }
  sweepOnce(target, context);

  if (!unpacker.run(target, size, targetCreated)) {
    if (context.cancelled()) unpacker.undoWhatWasWritten();
    else unpacker.removeEmptyFoldersCreated();
    return false;
  }
  fd.reset();
  if (platform::unlinkName(containerPath) != 0) {
    context.failErrno(containerPath, errno, "unpacked, but the container could not be removed");
    return false;
  }
  syncFolder(parentOf(target));
  return true;
}

}  // namespace mirolvanta
