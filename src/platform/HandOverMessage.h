#pragma once
// The message a second start sends to the running instance over the local socket:
//
//   command  4 bytes               u32 little-endian, 32809 (a command line) or 32810
//                                  (commands on items)
//   length   4 bytes               u32 little-endian, the text's length in UTF-16 units,
//                                  at most 511 for 32809, kMaxVerbUnits for 32810
//   text     length x 2 bytes      UTF-16LE, no terminator
//
// The receiver answers one byte once it has taken the message. Anything else that
// arrives on the socket is foreign and is dropped whole: an instance that knows only
// 32809 closes the connection on a 32810 without answering, so the sender can tell.
// What a 32810's text holds is the window program's business (gui/StartRequest.h).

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
inline constexpr std::uint32_t kVerbCommand = 32810;
inline constexpr std::size_t kMaxVerbUnits = 1 << 20;
inline constexpr std::size_t kMaxVerbMessageBytes = kHeaderBytes + 2 * kMaxVerbUnits;

// The whole message for `text`, cut to kMaxUnits units.
[[nodiscard]] std::vector<std::uint8_t> encode(std::u16string_view text);
// A 32810 message; empty when `text` is longer than kMaxVerbUnits (never cut: a cut
// list of items would act on a different item).
[[nodiscard]] std::vector<std::uint8_t> encodeVerbs(std::u16string_view text);

struct Decoded {
  enum class Status { NeedMore, Foreign, Complete };
  Status status = Status::NeedMore;
  std::uint32_t command = 0;  // with Complete
  std::u16string text;        // with Complete
  std::size_t consumed = 0;   // bytes of the message, with Complete
};

// Decodes the message at the start of `buffered` (the bytes received so far).
[[nodiscard]] Decoded decode(std::span<const std::uint8_t> buffered);

}  // namespace mirolvanta::handover
