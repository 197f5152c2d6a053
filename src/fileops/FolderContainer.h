#pragma once
// The folder container: the file named after a folder with ".dir.mirolvanta" added.
// No header, no count, no trailer: a plain sequence of entries, one per file that stood
// directly in the folder:
//
//   name     (n + 1) x 2 bytes  the bare name as UTF-16LE, then a 2-byte zero terminator
//   size     4 bytes            unsigned 32-bit little-endian length of the content
//   content  size bytes         the file's bytes, unchanged (a locked file or a container)
//
// What an entry name may be is one rule, entryNameProblem(), that the writer and the
// reader both apply: whatever a container is written with, it gives back byte for byte.
// Names arriving from outside are checked before anything is written for them.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compress/ByteSink.h"

namespace mirolvanta::container {

inline constexpr std::size_t kNameUnitBytes = 2;
inline constexpr std::size_t kSizeFieldBytes = 4;
inline constexpr std::size_t kMaxNameUnits = 260;  // without the terminator
inline constexpr std::uint64_t kMaxEntrySize = 0xFFFFFFFFull;
inline constexpr std::size_t kBufferSize = 64 * 1024;
// The largest head: 260 units, terminator and size field (526 bytes).
inline constexpr std::size_t kLargestHead = (kMaxNameUnits + 1) * kNameUnitBytes + kSizeFieldBytes;

// Why a name cannot be an entry's: empty, "." or "..", a "/", "\" or NUL in it (it would
// name another place, or nothing, where it is unpacked), not valid UTF-8 (it has no
// UTF-16 form), or longer than the 260 UTF-16 units the format's readers expect.
enum class NameProblem { None, Empty, DotName, Separator, Nul, NotUtf8, TooLong };
[[nodiscard]] NameProblem entryNameProblem(std::string_view utf8Name);

// The head of one entry: UTF-16LE name, terminator, size. Empty when the name has a
// problem.
[[nodiscard]] std::vector<std::uint8_t> encodeEntryHead(const std::string& utf8Name, std::uint32_t size);

// Whether a name may be an entry's (and so be created inside the target folder).
[[nodiscard]] bool isSafeEntryName(std::string_view utf8Name);

struct EntryHead {
  std::string name;  // UTF-8
  std::uint32_t size = 0;
  std::size_t length = 0;  // bytes of the head itself
};

// Parses the head at the start of `bytes`, which hold at least kLargestHead bytes or all
// that is left of the container (or of the nested container) the head stands in. False
// for a cut head, an unterminated or overlong name, an unsafe name or one that is not
// valid UTF-16.
[[nodiscard]] bool parseEntryHead(std::span<const std::uint8_t> bytes, EntryHead& head);

// Reads entries one after another from a borrowed descriptor, through one buffer.
class Reader {
 public:
  enum class Status { Entry, End, Damaged, ReadError, SinkFailed };

  explicit Reader(int fd);

  // Parses the next entry's head. Damaged for a cut head, an unterminated or overlong
  // name, an unsafe name or a name that is not valid UTF-16.
  [[nodiscard]] Status next();
  [[nodiscard]] const std::string& name() const { return m_name; }  // UTF-8
  [[nodiscard]] std::uint32_t size() const { return m_size; }

  // Copies the current entry's content to `out`. Damaged when the container ends first;
  // SinkFailed when `out` refused the bytes.
  [[nodiscard]] Status copyContent(ByteSink& out);
  [[nodiscard]] int lastErrno() const { return m_errno; }
  // Bytes of the container consumed so far: the offset of the next head, or of the
  // current entry's content right after next().
  [[nodiscard]] std::uint64_t position() const { return m_base + m_begin; }

 private:
  // Makes at least `wanted` bytes available (fewer only at the end of the file).
  bool fill(std::size_t wanted);

  int m_fd;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_base = 0;  // the container offset of m_buffer[0]
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  bool m_eof = false;
  int m_errno = 0;
  std::string m_name;
  std::uint32_t m_size = 0;
};

}  // namespace mirolvanta::container
