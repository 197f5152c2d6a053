/*
 * Builds and parses parts of a gzip member header. gzipTimeField and gzipTimeExtra encode a file
 * time, using the four-byte MTIME field alone when it holds the time exactly and otherwise an
 * extra subfield with 64-bit seconds and nanoseconds. GzipHeaderReader takes bytes in any split
 * and walks the header part by part, in the order its flags announce: fixed part, extra length,
 * extra data, name, comment, header CRC. It keeps the fixed part and the extra field, so time()
 * can recover the time once the header is complete.
 */
#include "compress/GzipHeader.h"

#include <climits>

#include "platform/ByteOrder.h"

namespace mirolvanta {

using namespace gzipheader;

namespace {

constexpr std::uint32_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

// MTIME is 32 bits and 0 means no time, so a time of 1970 itself, any earlier time, or any time
// above 0xFFFFFFFF seconds gives 0.
std::uint32_t gzipTimeField(std::int64_t secondsSince1970) {
  return secondsSince1970 > 0 && secondsSince1970 <= INT64_C(0xFFFFFFFF) ? static_cast<std::uint32_t>(secondsSince1970)
                                                                         : 0;
}

std::vector<std::uint8_t> gzipTimeExtra(const FileTime& time) {
  const std::uint32_t field = gzipTimeField(time.seconds);
  // For example, 1700000000 s with 0 ns fits MTIME and needs no extra field; the same seconds with
  // 5 ns, or any negative time, gets the subfield.
  if (time.nanoseconds == 0 && field != 0 && field == time.seconds) return {};
  std::vector<std::uint8_t> extra(kTimeExtraSize);
  std::uint8_t* at = extra.data();
  platform::storeLE16(at, static_cast<std::uint16_t>(kSubfieldHeadSize + kTimeDataSize));
  at += kExtraLengthSize;
  at[0] = kTimeSubfieldId[0];
  at[1] = kTimeSubfieldId[1];
  platform::storeLE16(at + 2, static_cast<std::uint16_t>(kTimeDataSize));
  at += kSubfieldHeadSize;
  platform::storeLE64(at, static_cast<std::uint64_t>(time.seconds));
  platform::storeLE32(at + 8, time.nanoseconds);
  return extra;
}

std::size_t GzipHeaderReader::feed(std::span<const std::uint8_t> bytes) {
  std::size_t used = 0;
  // Stops at the first refused byte or when the header completes, so the count returned marks
  // where the bytes after the header begin.
  while (used < bytes.size() && m_state == State::Reading) {
    if (!take(bytes[used])) break;
    ++used;
  }
  return used;
}

void GzipHeaderReader::reset() { *this = GzipHeaderReader(); }

// One byte of the header; false when it is refused.
bool GzipHeaderReader::take(std::uint8_t byte) {
  switch (m_part) {
    case Part::Fixed:
      // Only the first two bytes are checked against the magic: a mismatch there means NotGzip,
      // while a bad method or a reserved flag bit later means Invalid.
      if (m_fixed.size() < 2 && byte != kGzipMagic[m_fixed.size()]) {
        m_state = State::NotGzip;
        return false;
      }
      m_fixed.push_back(byte);
      if (m_fixed.size() == kFixedSize) {
        if (m_fixed[kMethodOffset] != kMethodDeflate || (m_fixed[kFlagsOffset] & kFlagsReserved) != 0) {
          m_state = State::Invalid;
          return false;
        }
        nextPart();
      }
      return true;
    case Part::ExtraLength:
      m_extra.push_back(byte);
      if (m_extra.size() == kExtraLengthSize) {
        // XLEN counts the subfield bytes that follow; when it is 0, nextPart skips the extra data
        // and goes on to the next flagged part.
        m_left = platform::loadLE16(m_extra.data());
        nextPart();
      }
      return true;
    case Part::Extra:
    case Part::HeaderCrc:
      // Extra bytes are kept for time(); the two header CRC bytes are only counted off, not
      // checked.
      if (m_part == Part::Extra) m_extra.push_back(byte);
      if (--m_left == 0) nextPart();
      return true;
    case Part::Name:
    case Part::Comment:
      if (byte == 0) nextPart();
      return true;
  }
  return false;
}

// Moves past the part just read to the next one the flags announce, in their order.
void GzipHeaderReader::nextPart() {
  const std::uint8_t flags = m_fixed[kFlagsOffset];
  // Each < test picks the first flagged part after the current one, so no part is visited twice.
  if (m_part == Part::ExtraLength && m_left > 0) m_part = Part::Extra;
  else if (m_part < Part::ExtraLength && (flags & kFlagExtra) != 0) m_part = Part::ExtraLength;
  else if (m_part < Part::Name && (flags & kFlagName) != 0) m_part = Part::Name;
  else if (m_part < Part::Comment && (flags & kFlagComment) != 0) m_part = Part::Comment;
  else if (m_part < Part::HeaderCrc && (flags & kFlagHeaderCrc) != 0) {
    m_part = Part::HeaderCrc;
    m_left = kHeaderCrcSize;
  } else {
    m_state = State::Complete;
  }
}

std::optional<FileTime> GzipHeaderReader::time() const {
  if (m_state != State::Complete) return std::nullopt;
  // Subfields one after another, each SI1 SI2 LEN data; a cut one ends the search.
  for (std::size_t at = kExtraLengthSize; at + kSubfieldHeadSize <= m_extra.size();) {
    const std::size_t length = platform::loadLE16(m_extra.data() + at + 2);
    const std::uint8_t* data = m_extra.data() + at + kSubfieldHeadSize;
    // A subfield whose length runs past the bytes kept ends the search, and MTIME is used instead.
    if (at + kSubfieldHeadSize + length > m_extra.size()) break;
    if (m_extra[at] == kTimeSubfieldId[0] && m_extra[at + 1] == kTimeSubfieldId[1] && length == kTimeDataSize) {
      const FileTime exact{static_cast<std::int64_t>(platform::loadLE64(data)), platform::loadLE32(data + 8)};
      // A nanosecond count of a billion or more makes the subfield invalid; the search stops and
      // MTIME is used instead.
      if (exact.nanoseconds < kNanosecondsPerSecond) return exact;
      break;
    }
    at += kSubfieldHeadSize + length;
  }
  const std::uint32_t seconds = platform::loadLE32(m_fixed.data() + kTimeOffset);
  if (seconds == 0) return std::nullopt;
  return FileTime{seconds, 0};
}

}  // namespace mirolvanta
