// The hand-over messages of the single-instance socket (a command line, or commands on
// items): whatever arrives, a message the decoder accepts re-encodes to exactly the bytes
// it consumed.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/HandOverMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mirolvanta::handover::Decoded;
  const std::span<const std::uint8_t> input(data, size);
  const Decoded decoded = mirolvanta::handover::decode(input);
  if (decoded.status != Decoded::Status::Complete) return 0;
  namespace handover = mirolvanta::handover;
  const bool verbs = decoded.command == handover::kVerbCommand;
  if (!verbs && decoded.command != handover::kCommand) std::abort();
  if (decoded.consumed > size || decoded.text.size() > (verbs ? handover::kMaxVerbUnits : handover::kMaxUnits))
    std::abort();
  const auto again = verbs ? handover::encodeVerbs(decoded.text) : handover::encode(decoded.text);
  if (again.size() != decoded.consumed || !std::equal(again.begin(), again.end(), input.begin())) std::abort();
  return 0;
}
