#include "platform/HandOverMessage.h"

#include <algorithm>

#include "platform/ByteOrder.h"

namespace mirolvanta::handover {

std::vector<std::uint8_t> encode(std::u16string_view text) {
  text = text.substr(0, kMaxUnits);
  std::vector<std::uint8_t> message(kHeaderBytes + 2 * text.size());
  platform::storeLE32(message.data(), kCommand);
  platform::storeLE32(message.data() + 4, static_cast<std::uint32_t>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) platform::storeLE16(message.data() + kHeaderBytes + 2 * i, text[i]);
  return message;
}

Decoded decode(std::span<const std::uint8_t> buffered) {
  Decoded result;
  if (buffered.size() < kHeaderBytes) return result;
  const std::uint32_t command = platform::loadLE32(buffered.data());
  const std::uint32_t units = platform::loadLE32(buffered.data() + 4);
  if (command != kCommand || units > kMaxUnits) {
    result.status = Decoded::Status::Foreign;
    return result;
  }
  const std::size_t total = kHeaderBytes + 2 * std::size_t{units};
  if (buffered.size() < total) return result;
  result.text.resize(units);
  for (std::size_t i = 0; i < units; ++i) result.text[i] = platform::loadLE16(buffered.data() + kHeaderBytes + 2 * i);
  result.consumed = total;
  result.status = Decoded::Status::Complete;
  return result;
}

}  // namespace mirolvanta::handover
