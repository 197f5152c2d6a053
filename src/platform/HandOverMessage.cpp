/*
 * Builds and parses the hand-over frame: a little-endian command and UTF-16 unit count, then the
 * units two bytes each. Both encoders go through frame; decode is called again as bytes arrive and
 * answers NeedMore until a whole message is buffered.
 */
#include "platform/HandOverMessage.h"

#include <algorithm>

#include "platform/ByteOrder.h"

namespace mirolvanta::handover {

namespace {

std::vector<std::uint8_t> frame(std::uint32_t command, std::u16string_view text) {
  std::vector<std::uint8_t> message(kHeaderBytes + 2 * text.size());
  platform::storeLE32(message.data(), command);
  platform::storeLE32(message.data() + 4, static_cast<std::uint32_t>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) platform::storeLE16(message.data() + kHeaderBytes + 2 * i, text[i]);
  return message;
}

std::size_t maxUnitsOf(std::uint32_t command) {
  if (command == kCommand) return kMaxUnits;
  if (command == kVerbCommand) return kMaxVerbUnits;
  return 0;
}

}  // namespace

// Longer text is cut, not refused: 600 units go out as the first 511.
std::vector<std::uint8_t> encode(std::u16string_view text) { return frame(kCommand, text.substr(0, kMaxUnits)); }

std::vector<std::uint8_t> encodeVerbs(std::u16string_view text) {
  if (text.size() > kMaxVerbUnits) return {};
  return frame(kVerbCommand, text);
}

Decoded decode(std::span<const std::uint8_t> buffered) {
  Decoded result;
  if (buffered.size() < kHeaderBytes) return result;
  const std::uint32_t command = platform::loadLE32(buffered.data());
  const std::uint32_t units = platform::loadLE32(buffered.data() + 4);
  // Judged from the header alone, so an unknown or oversized message is dropped without waiting
  // for its body.
  if (maxUnitsOf(command) == 0 || units > maxUnitsOf(command)) {
    result.status = Decoded::Status::Foreign;
    return result;
  }
  const std::size_t total = kHeaderBytes + 2 * std::size_t{units};
  // With 3 units the message is 8 + 6 = 14 bytes; 10 buffered bytes leave it NeedMore.
  if (buffered.size() < total) return result;
  result.text.resize(units);
  for (std::size_t i = 0; i < units; ++i) result.text[i] = platform::loadLE16(buffered.data() + kHeaderBytes + 2 * i);
  result.consumed = total;
  result.command = command;
  result.status = Decoded::Status::Complete;
  return result;
}

}  // namespace mirolvanta::handover
