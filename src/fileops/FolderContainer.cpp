/*
 * Encodes and checks the entry heads of the folder container, and reads its entries in order from
 * a descriptor. entryNameProblem is the one name rule: encodeEntryHead applies it before writing
 * and parseEntryHead applies it after decoding, so any name that can be written parses back.
 * Reader keeps the unread bytes as the window [m_begin, m_end) of one buffer. next() parses a head
 * and leaves m_begin at the content, so copyContent must consume that content before the next call
 * to next().
 */
#include "fileops/FolderContainer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"

namespace mirolvanta::container {

NameProblem entryNameProblem(std::string_view utf8Name) {
  if (utf8Name.empty()) return NameProblem::Empty;
  if (utf8Name == "." || utf8Name == "..") return NameProblem::DotName;
  if (utf8Name.find_first_of("/\\") != std::string_view::npos) return NameProblem::Separator;
  if (utf8Name.find('\0') != std::string_view::npos) return NameProblem::Nul;
  const auto wide = platform::utf8ToUtf16(utf8Name);
  if (!wide) return NameProblem::NotUtf8;
  // The limit counts UTF-16 units, not bytes or characters: 130 characters outside the BMP already
  // reach 260 units.
  if (wide->size() > kMaxNameUnits) return NameProblem::TooLong;
  return NameProblem::None;
}

bool isSafeEntryName(std::string_view utf8Name) { return entryNameProblem(utf8Name) == NameProblem::None; }

std::vector<std::uint8_t> encodeEntryHead(const std::string& utf8Name, std::uint32_t size) {
  if (!isSafeEntryName(utf8Name)) return {};
  const auto wide = platform::utf8ToUtf16(utf8Name);
  // For "ab": (2 + 1) x 2 + 4 = 10 bytes. The zero fill supplies the terminator at bytes 4–5, and
  // the size goes at offset 6.
  std::vector<std::uint8_t> head((wide->size() + 1) * kNameUnitBytes + kSizeFieldBytes, 0);
  for (std::size_t i = 0; i < wide->size(); ++i) platform::storeLE16(head.data() + i * 2, (*wide)[i]);
  platform::storeLE32(head.data() + (wide->size() + 1) * kNameUnitBytes, size);
  return head;
}

bool parseEntryHead(std::span<const std::uint8_t> bytes, EntryHead& head) {
  std::u16string wide;
  std::size_t at = 0;
  for (;;) {
    if (at + kNameUnitBytes > bytes.size()) return false;  // the container ends inside the name
    const char16_t unit = platform::loadLE16(bytes.data() + at);
    at += kNameUnitBytes;
    if (unit == 0) break;
    // Fails before appending a 261st unit, so an accepted name fits within kLargestHead.
    if (wide.size() == kMaxNameUnits) return false;
    wide += unit;
  }
  if (at + kSizeFieldBytes > bytes.size()) return false;
  const auto name = platform::utf16ToUtf8(wide);
  if (!name || !isSafeEntryName(*name)) return false;
  head.name = *name;
  head.size = platform::loadLE32(bytes.data() + at);
  head.length = at + kSizeFieldBytes;
  return true;
}

Reader::Reader(int fd) : m_fd(fd), m_buffer(kBufferSize) {}

bool Reader::fill(std::size_t wanted) {
  // Reads nothing when enough is buffered or the end was reached. Callers spot a shortfall by the
  // window size.
  if (m_end - m_begin >= wanted || m_eof) return true;
  // Moves the unread bytes to the buffer's start. m_base grows by the same amount, so position()
  // stays a container offset.
  std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
  m_base += m_begin;
  m_end -= m_begin;
  m_begin = 0;
  while (m_end < wanted && !m_eof) {
    const ssize_t got = platform::readFully(m_fd, std::span(m_buffer.data() + m_end, m_buffer.size() - m_end));
    if (got < 0) {
      m_errno = errno;
      return false;
    }
    // A read shorter than the free space is taken as the end of the file.
    if (static_cast<std::size_t>(got) < m_buffer.size() - m_end) m_eof = true;
    m_end += static_cast<std::size_t>(got);
  }
  return true;
}

Reader::Status Reader::next() {
  if (!fill(kLargestHead)) return Status::ReadError;
  // An empty window after fill means the container ended exactly at a head boundary. A few
  // leftover bytes still go to the parser and come back Damaged.
  if (m_begin == m_end) return Status::End;
  EntryHead head;
  if (!parseEntryHead(std::span(m_buffer.data() + m_begin, m_end - m_begin), head)) return Status::Damaged;
  m_begin += head.length;
  m_name = std::move(head.name);
  m_size = head.size;
  return Status::Entry;
}

Reader::Status Reader::copyContent(ByteSink& out) {
  std::uint64_t left = m_size;
  while (left > 0) {
    if (m_begin == m_end) {
      if (!fill(1)) return Status::ReadError;
      if (m_begin == m_end) return Status::Damaged;  // the container ends inside the content
    }
    // n never exceeds the buffered bytes, so the cast to size_t cannot lose any value.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, m_end - m_begin));
    if (!out.write(std::span(m_buffer.data() + m_begin, n))) return Status::SinkFailed;
    m_begin += n;
    left -= n;
  }
  return Status::Entry;
}

}  // namespace mirolvanta::container
