#include "fileops/ContainerScan.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <set>

#include "lockedfile/HeaderSeal.h"
#include "fileops/FileNames.h"
#include "fileops/FolderContainer.h"
#include "platform/NameRules.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::container {
namespace {

// Bytes at any offset of the file, read through one window.
class Window {
 public:
  explicit Window(int fd) : m_fd(fd), m_bytes(kBufferSize) {}

  // [offset, offset + length) or nothing: a short read (the file changed) or an error
  // (error() set). `length` is at most kBufferSize.
  std::span<const std::uint8_t> view(std::uint64_t offset, std::size_t length) {
    if (offset < m_base || offset + length > m_base + m_filled) {
      const ssize_t got = platform::preadFully(m_fd, m_bytes, static_cast<off_t>(offset));
      if (got < 0) {
        m_error = errno;
        return {};
      }
      m_base = offset;
      m_filled = static_cast<std::size_t>(got);
      if (length > m_filled) return {};
    }
    return std::span(m_bytes.data() + (offset - m_base), length);
  }
  [[nodiscard]] int error() const { return m_error; }

 private:
  int m_fd;
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_base = 0;
  std::size_t m_filled = 0;
  int m_error = 0;
};

constexpr std::size_t kTopLevel = std::numeric_limits<std::size_t>::max();

struct Level {
  std::uint64_t start;
  std::uint64_t end;
  std::size_t pathBytes;
  std::size_t flag;  // index in nestedIsContainer; kTopLevel for the container itself
  std::string path;  // within the container, for messages
  std::set<std::string> folded{};  // the names met at this level, case folded (foldsCase)
};

enum class Mode { Unpack, ProveOurs };

class Scanner {
 public:
  Scanner(int fd, Mode mode) : m_window(fd), m_mode(mode) {}

  Scan run(std::uint64_t size, const UnpackLimits& limits) {
    std::vector<Level> levels{{0, size, limits.targetPathBytes, kTopLevel, {}}};
    std::uint64_t at = 0;
    while (!levels.empty()) {
      const Level level = levels.back();
      if (at == level.end) {
        levels.pop_back();
        continue;
      }
      EntryHead head;
      if (!readHead(at, level.end, head)) {
        if (m_window.error() != 0) return failed(Scan::Status::ReadError);
        if (level.flag == kTopLevel || m_mode == Mode::ProveOurs) return failed(Scan::Status::Damaged);
        notAContainer(levels, level);  // the nested entry is restored as a file
        at = level.end;
        continue;
      }
      const std::uint64_t content = at + head.length;
      const std::size_t entryPathBytes = level.pathBytes + 1 + head.name.size();
      if (head.name.size() > limits.longestName) return failed(Scan::Status::NameTooLong);
      if (entryPathBytes > limits.longestPath) return failed(Scan::Status::PathTooLong);
      if (const auto refused = refusedName(levels.back(), head.name, limits))
        return failedOn(*refused, level.path + head.name);
      if (namesAFolder(head.name)) {
        m_scan.nestedIsContainer.push_back(true);
        const std::size_t folderBytes = folderPathFor(head.name).native().size();
        levels.push_back({content, content + head.size, level.pathBytes + 1 + folderBytes,
                          m_scan.nestedIsContainer.size() - 1, level.path + folderPathFor(head.name).string() + "/"});
        at = content;  // its entries come next
        continue;
      }
      if (!fileEntry(head, content))
        return failed(m_window.error() != 0 ? Scan::Status::ReadError : Scan::Status::Damaged);
      at = content + head.size;
    }
    return m_scan;
  }

 private:
  // What unpacking would create for an entry: its own name and the name it is unlocked
  // or unpacked to. The first of them the target's file system would refuse or take for
  // another's.
  static std::optional<Scan::Status> refusedName(Level& level, const std::string& name, const UnpackLimits& limits) {
    std::vector<std::string> made{name};
    if (hasfoldersuffix(name)) made.push_back(folderPathFor(name).string());
    else if (haslockedsuffix(name)) made.push_back(plainPathFor(name).string());
    for (const std::string& each : made) {
      if (limits.windowsNames && platform::refusedByWindowsNames(each)) return Scan::Status::NameRefused;
      if (limits.foldsCase && !level.folded.insert(platform::foldedCase(each)).second)
        return Scan::Status::NamesFoldTogether;
    }
    return std::nullopt;
  }

  Scan failedOn(Scan::Status status, std::string name) {
    Scan scan = failed(status);
    scan.name = std::move(name);
    return scan;
  }

  bool readHead(std::uint64_t at, std::uint64_t end, EntryHead& head) {
    const auto bytes = m_window.view(at, static_cast<std::size_t>(std::min<std::uint64_t>(kLargestHead, end - at)));
    return !bytes.empty() && parseEntryHead(bytes, head) && head.size <= end - at - head.length;
  }

  // A plain entry: anything goes when unpacking; when proving the container ours, only
  // a locked file does.
  bool fileEntry(const EntryHead& head, std::uint64_t content) {
    const bool lockedName = haslockedsuffix(head.name);
    if (m_mode == Mode::Unpack && (!lockedName || m_scan.firstLockedHeader)) return true;
    if (!lockedName || !format::hasLockedFileShape(head.size)) return m_mode == Mode::Unpack;
    const auto bytes = m_window.view(content, format::kHeaderSize);
    if (bytes.empty()) return false;
    const auto header =
        LockedFileHeader::parse(std::span<const std::uint8_t, format::kHeaderSize>(bytes.data(), format::kHeaderSize));
    if (!header.hasKnownMagicAndVersion()) return m_mode == Mode::Unpack;
    if (!m_scan.firstLockedHeader) {
      m_scan.firstLockedHeader = header;
      m_firstLockedAt = content;
    }
    return true;
  }

  // What was found inside a nested entry that is not a container does not count.
  void notAContainer(std::vector<Level>& levels, const Level& level) {
    m_scan.nestedIsContainer.resize(level.flag + 1);
    m_scan.nestedIsContainer[level.flag] = false;
    if (m_scan.firstLockedHeader && m_firstLockedAt >= level.start && m_firstLockedAt < level.end)
      m_scan.firstLockedHeader.reset();
    levels.pop_back();
  }

  Scan failed(Scan::Status status) {
    Scan scan;
    scan.status = status;
    scan.error = m_window.error();
    return scan;
  }

  Window m_window;
  Mode m_mode;
  Scan m_scan;
  std::uint64_t m_firstLockedAt = 0;
};

}  // namespace

bool namesAFolder(const std::string& entryName) {
  if (!hasfoldersuffix(entryName)) return false;
  return isSafeEntryName(folderPathFor(entryName).native());
}

Scan scanForUnpack(int fd, std::uint64_t size, const UnpackLimits& limits) {
  return Scanner(fd, Mode::Unpack).run(size, limits);
}

bool isPackedUnder(int fd, std::uint64_t size, std::string_view password) {
  if (size == 0) return false;
  Scanner scanner(fd, Mode::ProveOurs);
  UnpackLimits unlimited{0, std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()};
  const Scan scan = scanner.run(size, unlimited);
  if (scan.status != Scan::Status::Valid) return false;
  // Only empty folders inside: nothing to prove a password with, and nothing exposed.
  return !scan.firstLockedHeader || checkHeader(password, *scan.firstLockedHeader);
}

}  // namespace mirolvanta::container
