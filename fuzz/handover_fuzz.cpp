// The hand-over message of the single-instance socket: whatever arrives, a message the
// decoder accepts re-encodes to exactly the bytes it consumed.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/HandOverMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mirolvanta::handover::Decoded;
  const std::span<const std::uint8_t> input(data, size);
  const Decoded decoded = mirolvanta::handover::decode(input);
  if (decoded.status != Decoded::Status::Complete) return 0;
  if (decoded.consumed > size || decoded.text.size() > mirolvanta::handover::kMaxUnits) std::abort();
  const auto again = mirolvanta::handover::encode(decoded.text);
  if (again.size() != decoded.consumed || !std::equal(again.begin(), again.end(), input.begin())) std::abort();
  return 0;
}
