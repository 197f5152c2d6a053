// Packing a folder into its container and unpacking a container into its folder.

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/ByteSink.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/FolderContainer.h"
#include "fileops/TempOutput.h"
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

// Checks a folder's listing before packing; false (with the reason) when it cannot go.
bool checkPackable(const std::filesystem::path& folder, const std::vector<ListedEntry>& entries,
                   OperationContext& context) {
  for (const auto& entry : entries) {
    const auto path = folder / entry.name;
    if (entry.type == ListedEntry::Type::Folder) {
      context.fail(path, FailureKind::SubfolderRemains);
      return false;
    }
    if (entry.type == ListedEntry::Type::Other) {
      context.fail(path, FailureKind::SpecialFileInFolder);
      return false;
    }
    if (istempname(entry.name) && temporaryInUse(path)) {
      context.fail(path, FailureKind::TemporaryFileInUse);
      return false;
    }
    if (entry.size > container::kMaxEntrySize) {
      context.fail(path, FailureKind::FileTooLarge);
      return false;
    }
    if (!platform::isValidUtf8(entry.name) || container::encodeEntryHead(entry.name, 0).empty()) {
      context.fail(path, FailureKind::UnsupportedName);
      return false;
    }
  }
  return true;
}

// Appends one file as an entry: head, then exactly the size the listing gave.
bool appendEntry(BufferedFdWriter& out, const std::filesystem::path& file, const ListedEntry& entry,
                 std::vector<std::uint8_t>& buffer, OperationContext& context) {
  platform::UniqueFd in = platform::openRegularForReading(file);
  struct stat st{};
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

std::filesystem::path parentOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

mode_t folderModeOf(const std::filesystem::path& folder) {
  struct stat st{};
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
  std::set<std::string> left;
  for (const auto& entry : entries) {
    if (entry.type != ListedEntry::Type::File || istempname(entry.name)) return refuse();
    left.insert(entry.name);
  }
  platform::UniqueFd fd = platform::openRegularForReading(containerPath);
  if (!fd) return refuse();
  container::Reader reader(fd.get());
  std::set<std::string> matched;
  for (;;) {
    const auto status = reader.next();
    if (status == container::Reader::Status::End) break;
    if (status != container::Reader::Status::Entry) return refuse();
    if (left.count(reader.name()) != 0 && matched.count(reader.name()) == 0) {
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
    if (::unlink((folder / name).c_str()) != 0) {
      context.failErrno(folder / name, errno, "cannot remove the packed file");
      return false;
    }
  }
  if (::rmdir(folder.c_str()) != 0) {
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
    context.fail(folderPath, FailureKind::RootPath);
    return false;
  }
  // The container's temporary file is written beside the folder: a crashed pack left
  // its temporary there.
  sweepOnce(parentOf(folder), context);
  const std::filesystem::path containerPath = containerPathFor(folder);
  if (platform::nameExists(containerPath)) return finishInterruptedPack(folder, containerPath, context);

  sweepOnce(folder, context);
  std::vector<ListedEntry> entries;
  if (!listFolder(folder, entries)) {
    context.failErrno(folder, errno, "cannot read the folder");
    return false;
  }
  if (!checkPackable(folder, entries, context)) return false;

  auto output = TempOutput::create(folder, context.random);
  if (!output) {
    context.failErrno(folder, errno, "cannot create the container");
    return false;
  }
  BufferedFdWriter out(output->fd());
  std::vector<std::uint8_t> buffer(container::kBufferSize);
  for (const auto& entry : entries) {
    if (context.cancelled()) {
      context.fail(folder, FailureKind::Cancelled);
      return false;
    }
    if (!appendEntry(out, folder / entry.name, entry, buffer, context)) return false;
  }
  if (!out.flush()) {
    context.failErrno(folder, errno, "cannot write the container");
    return false;
  }
  // The container takes the folder's read bits.
  if (!output->commit(containerPath, folderModeOf(folder) & 0444)) {
    if (errno == EEXIST) context.fail(folder, FailureKind::NameExists, containerPath.filename().string() + " already exists");
    else context.failErrno(folder, errno, "cannot write the container");
    return false;
  }
  // Deleted in the reverse order of packing; a crash here is finished by the next run.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (::unlink((folder / it->name).c_str()) != 0) {
      context.failErrno(folder / it->name, errno, "packed, but the file could not be removed");
      return false;
    }
  }
  if (::rmdir(folder.c_str()) != 0) {
    context.failErrno(folder, errno, "packed, but the folder could not be removed");
    return false;
  }
  syncFolder(parentOf(folder));
  return true;
}

bool unpackfolder(const std::filesystem::path& containerPath, std::string_view password, OperationContext& context) {
  platform::UniqueFd fd = platform::openRegularForReading(containerPath);
  struct stat st{};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    context.failErrno(containerPath, errno);
    return false;
  }
  const std::filesystem::path target = folderPathFor(containerPath);
  const mode_t readBits = st.st_mode & 0444;
  struct stat existing{};
  if (::lstat(target.c_str(), &existing) == 0) {
    if (!S_ISDIR(existing.st_mode)) {
      context.fail(containerPath, FailureKind::NameExists, target.filename().string() + " already exists");
      return false;
    }
  } else if (::mkdir(target.c_str(), readBits | (readBits >> 2) | 0700) != 0) {
    // The folder gets the container's read bits back, with the matching execute bits.
    context.failErrno(containerPath, errno, "cannot create the folder");
    return false;
  }
  sweepOnce(target, context);

  container::Reader reader(fd.get());
  // Locked entries wait here to be unlocked together on the workers; a nested container
  // (or the end) unlocks them first.
  std::vector<std::filesystem::path> pending;
  const std::size_t batchSize = context.fileWorkers > 1 ? 4 * context.fileWorkers : 1;
  const ItemOperation unlockEntry = [&context](const std::filesystem::path& entry, std::string_view pw) {
    return unlockitem(entry, pw, context);
  };
  const auto unlockPending = [&] {
    const bool ok = runFilesInParallel(pending, password, unlockEntry, context);
    pending.clear();
    return ok;
  };
  for (;;) {
    if (context.cancelled()) {
      context.fail(containerPath, FailureKind::Cancelled);
      return false;
    }
    const auto status = reader.next();
    if (status == container::Reader::Status::End) break;
    if (status != container::Reader::Status::Entry) {
      if (status == container::Reader::Status::ReadError) context.failErrno(containerPath, reader.lastErrno());
      else context.fail(containerPath, FailureKind::DamagedContainer);
      return false;
    }
    const std::filesystem::path entryPath = target / reader.name();
    if (platform::nameExists(entryPath)) {
      // Only the same bytes (an interrupted unpack) may stand there already.
      platform::UniqueFd present = platform::openRegularForReading(entryPath);
      CompareSink compare(present.get());
      if (!present || reader.copyContent(compare) != container::Reader::Status::Entry || !compare.matchesWhole()) {
        context.fail(containerPath, FailureKind::NameExists, reader.name() + " already exists in " +
                                                                  target.filename().string());
        return false;
      }
    } else {
      auto output = TempOutput::create(entryPath, context.random);
      if (!output) {
        context.failErrno(entryPath, errno, "cannot create the file");
        return false;
      }
      FdSink sink(output->fd());
      const auto copied = reader.copyContent(sink);
      if (copied != container::Reader::Status::Entry) {
        if (copied == container::Reader::Status::Damaged) context.fail(containerPath, FailureKind::DamagedContainer);
        else if (copied == container::Reader::Status::SinkFailed) context.failErrno(entryPath, sink.lastErrno());
        else context.failErrno(containerPath, reader.lastErrno());
        return false;
      }
      if (!output->commit(entryPath, readBits | 0400)) {
        context.failErrno(entryPath, errno, "cannot write the file");
        return false;
      }
    }
    if (context.fileWorkers > 1 && !hasfoldersuffix(entryPath)) {
      pending.push_back(entryPath);
      if (pending.size() >= batchSize && !unlockPending()) return false;
      continue;
    }
    if (!unlockPending() || !unlockitem(entryPath, password, context)) return false;
  }
  if (!unlockPending()) return false;
  fd.reset();
  syncFolder(target);
  if (::unlink(containerPath.c_str()) != 0) {
    context.failErrno(containerPath, errno, "unpacked, but the container could not be removed");
    return false;
  }
  syncFolder(parentOf(target));
  return true;
}

}  // namespace mirolvanta
