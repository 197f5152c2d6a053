#pragma once
// The header of a gzip member (RFC 1952 section 2.3), and the modification time it
// carries.
//
// The header's MTIME field (bytes 4-7, little-endian) holds whole seconds from 1970 to
// 2106, with 0 meaning "no time". A time it cannot hold exactly (nanoseconds, any year
// before 1970 or after 2106, 1970-01-01 00:00:00 itself) also goes into the header's
// extra field (FEXTRA, RFC 1952 section 2.3.1.1) as a subfield of our own:
//
//   SI1 SI2  'M' 'v'
//   LEN      12 (little-endian)
//   data     seconds since 1970 (signed, 8 bytes LE), nanoseconds (4 bytes LE)
//
// so the header then reads: the 10 fixed bytes with FLG bit 2 set, XLEN = 16, the
// subfield. Every gzip reader skips the extra field; a time MTIME holds exactly adds
// nothing, so those headers stay byte for byte what they were.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirolvanta {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// The two bytes every gzip member begins with.
inline constexpr unsigned char kGzipMagic[2] = {0x1F, 0x8B};

namespace gzipheader {

inline constexpr std::size_t kFixedSize = 10;
inline constexpr std::size_t kMethodOffset = 2;
inline constexpr std::uint8_t kMethodDeflate = 8;
inline constexpr std::size_t kFlagsOffset = 3;
inline constexpr std::size_t kTimeOffset = 4;  // MTIME: bytes 4-7
inline constexpr std::uint8_t kFlagHeaderCrc = 0x02;
inline constexpr std::uint8_t kFlagExtra = 0x04;
inline constexpr std::uint8_t kFlagName = 0x08;
inline constexpr std::uint8_t kFlagComment = 0x10;
inline constexpr std::uint8_t kFlagsReserved = 0xE0;
inline constexpr std::size_t kHeaderCrcSize = 2;
inline constexpr std::size_t kExtraLengthSize = 2;  // XLEN
inline constexpr std::uint8_t kTimeSubfieldId[2] = {'M', 'v'};
inline constexpr std::size_t kSubfieldHeadSize = 4;  // SI1 SI2 LEN
inline constexpr std::size_t kTimeDataSize = 12;
inline constexpr std::size_t kTimeExtraSize = kExtraLengthSize + kSubfieldHeadSize + kTimeDataSize;

}  // namespace gzipheader

// The MTIME field for a file's modification time: 0 ("no time") for a time the
// unsigned 32-bit field cannot hold (before 1970, after 2106) and for 1970 itself.
[[nodiscard]] std::uint32_t gzipTimeField(std::int64_t secondsSince1970);

// XLEN and the time subfield for `time`; empty when MTIME holds it exactly.
[[nodiscard]] std::vector<std::uint8_t> gzipTimeExtra(const FileTime& time);

// Reads one member's header, however its bytes are cut: the magic, the method (deflate),
// no reserved flag, then the extra field, name, comment and header CRC where the flags
// announce them (the name and comment are passed over; the CRC is not checked).
class GzipHeaderReader {
 public:
  enum class State { Reading, Complete, NotGzip, Invalid };

  // Takes bytes of the header and gives how many it used: all of them while the header
  // goes on, fewer once it is complete (the rest is the member's body) or refused.
  std::size_t feed(std::span<const std::uint8_t> bytes);
  [[nodiscard]] State state() const { return m_state; }
  // Bytes of the fixed part taken since the last reset.
  [[nodiscard]] std::size_t fixedSeen() const { return m_fixed.size(); }
  void reset();
  // The exact time when our subfield is in the extra field, else MTIME when it is not 0.
  [[nodiscard]] std::optional<FileTime> time() const;

 private:
  enum class Part { Fixed, ExtraLength, Extra, Name, Comment, HeaderCrc };
  bool take(std::uint8_t byte);
  void nextPart();

  State m_state = State::Reading;
  Part m_part = Part::Fixed;
  std::vector<std::uint8_t> m_fixed;
  std::vector<std::uint8_t> m_extra;
  std::size_t m_left = 0;  // bytes still to read of the extra field or the header CRC
};

}  // namespace mirolvanta
