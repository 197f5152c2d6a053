#include "crypto/KeyDerivationBatch.h"

#include <algorithm>
#include <cstdint>

#include "crypto/CryptoBackend.h"
#include "crypto/Sha256.h"
#include "crypto/fast/FastCrypto.h"
#include "platform/ByteOrder.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf16.h"

namespace mirolvanta {
namespace {

std::uint32_t loadBE32(const std::uint8_t* in) {
  return std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 | std::uint32_t{in[2]} << 8 | in[3];
}

void storeBE32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The lanes worth using: AVX2's eight lanes only where SHA-NI is missing (one SHA-NI
// chain is about as fast as eight AVX2 ones).
unsigned usefulLanes() {
  if (portableCryptoForced()) return 0;
  const unsigned lanes = fast::derivationLanes();
  if (lanes == 8 && fast::available()) return 0;
  return lanes;
}

// The rounds of up to `Lanes` derivations whose first hashes stand in `out`.
template <unsigned Lanes>
void runLanes(std::span<const KeySpan> out) {
  struct Words {
    std::uint32_t words[8][Lanes] = {};
    ~Words() { platform::secureWipe(words, sizeof words); }
  } state;
  for (std::size_t lane = 0; lane < out.size(); ++lane)
    for (int j = 0; j < 8; ++j) state.words[j][lane] = loadBE32(out[lane].data() + 4 * j);
  if constexpr (Lanes == 16) fast::derivationRounds16(state.words, 0, format::kKeyDerivationRounds);
  else fast::derivationRounds8(state.words, 0, format::kKeyDerivationRounds);
  for (std::size_t lane = 0; lane < out.size(); ++lane)
    for (int j = 0; j < 8; ++j) storeBE32(out[lane].data() + 4 * j, state.words[j][lane]);
}

}  // namespace

std::size_t derivationsWorthBatching() {
  const unsigned lanes = usefulLanes();
  // Sixteen lanes cost about as much as eight SHA-NI derivations; eight AVX2 lanes
  // beat two derivations without SHA-NI.
  return lanes == 16 ? 8 : lanes == 8 ? 2 : 0;
}

bool deriveKeys(std::string_view password, std::span<const SaltSpan> salts, std::span<const KeySpan> out) {
  for (const KeySpan key : out) std::fill(key.begin(), key.end(), 0);
  const unsigned lanes = usefulLanes();
  std::size_t done = 0;
  if (lanes != 0 && salts.size() >= derivationsWorthBatching()) {
    auto wide = platform::utf8ToUtf16LE(password);
    if (!wide) return false;
    Sha256 sha;
    for (std::size_t i = 0; i < salts.size(); ++i) sha.digest({salts[i], *wide}, out[i]);
    platform::secureWipe(wide->data(), wide->size());
    // Full groups of lanes; a remainder too small to pay for the lanes goes one by one.
    for (; salts.size() - done >= derivationsWorthBatching() && done < salts.size(); done += lanes) {
      const std::size_t count = std::min<std::size_t>(lanes, salts.size() - done);
      if (lanes == 16) runLanes<16>(out.subspan(done, count));
      else runLanes<8>(out.subspan(done, count));
    }
  }
  for (std::size_t i = done; i < salts.size(); ++i)
    if (!derivekey(password, salts[i], out[i])) return false;
  return true;
}

}  // namespace mirolvanta
