#pragma once
// The message a second start sends to the running instance over the local socket:
//
//   command  4 bytes               u32 little-endian, always 32809
//   length   4 bytes               u32 little-endian, the text's length in UTF-16 units,
//                                  at most 511
//   text     length x 2 bytes      UTF-16LE, no terminator
//
// The receiver answers one byte once it has handled the message. Anything else that
// arrives on the socket is foreign and is dropped whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirolvanta::handover {

inline constexpr std::uint32_t kCommand = 32809;
inline constexpr std::size_t kMaxUnits = 511;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kMaxMessageBytes = kHeaderBytes + 2 * kMaxUnits;

// The whole message for `text`, cut to kMaxUnits units.
[[nodiscard]] std::vector<std::uint8_t> encode(std::u16string_view text);

struct Decoded {
  enum class Status { NeedMore, Foreign, Complete };
  Status status = Status::NeedMore;
  std::u16string text;       // with Complete
  std::size_t consumed = 0;  // bytes of the message, with Complete
};

// Decodes the message at the start of `buffered` (the bytes received so far).
[[nodiscard]] Decoded decode(std::span<const std::uint8_t> buffered);

}  // namespace mirolvanta::handover
