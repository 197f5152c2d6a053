#include "crypto/KeyDerivationBatch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// SHA-NI chains run interleaved in one loop. Measured on AMD EPYC (bench/derivation_rate):
// two chains cost 1.0-1.2 ms a derivation against 1.8-1.9 ms for one; three and four
// gain nothing more, as their registers no longer fit in the sixteen the instructions
// can reach.
constexpr unsigned kShaNiChains = 2;

// The lanes worth using: AVX-512's sixteen (0.9 ms a derivation, the fastest path);
// AVX2's eight only where SHA-NI is missing (eight lanes cost what one SHA-NI chain does).
unsigned usefulLanes() {
  if (portableCryptoForced()) return 0;
  const unsigned lanes = fast::derivationLanes();
  if (lanes == 8 && fast::available()) return 0;
  return lanes;
}

bool shaNiChains() { return !portableCryptoForced() && fast::available(); }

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

// From how many derivations on a pass of the lanes pays: sixteen AVX-512 lanes cost
// about as much as twelve derivations in SHA-NI pairs, or eight one by one; eight AVX2
// lanes beat two derivations without SHA-NI.
std::size_t lanesPayFrom(unsigned lanes) {
  if (lanes == 16) return shaNiChains() ? 12 : 8;
  return lanes == 8 ? 2 : 0;
}

}  // namespace

std::size_t derivationsWorthBatching() {
  // Two SHA-NI chains already beat two derivations one by one.
  if (shaNiChains()) return 2;
  return lanesPayFrom(usefulLanes());
}

std::size_t derivationsPerCall() { return std::max<std::size_t>(1, usefulLanes()); }

bool deriveKeys(std::string_view password, std::span<const SaltSpan> salts, std::span<const KeySpan> out) {
  for (const KeySpan key : out) std::fill(key.begin(), key.end(), 0);
  const std::size_t worth = derivationsWorthBatching();
  if (worth == 0 || salts.size() < worth) {
    for (std::size_t i = 0; i < salts.size(); ++i)
      if (!derivekey(password, salts[i], out[i])) return false;
    return true;
  }
  auto wide = platform::utf8ToUtf16LE(password);
  if (!wide) return false;
  Sha256 sha;
  for (std::size_t i = 0; i < salts.size(); ++i)
    sha.digest({salts[i], std::span<const std::uint8_t>(wide->data(), wide->size())}, out[i]);
  const unsigned lanes = usefulLanes();
  std::size_t done = 0;
  // Full groups of lanes; a remainder too small to pay for them goes to the SHA-NI
  // chains, or one by one without them.
  for (; lanes != 0 && salts.size() - done >= lanesPayFrom(lanes) && done < salts.size(); done += lanes) {
    const std::size_t count = std::min<std::size_t>(lanes, salts.size() - done);
    if (lanes == 16) runLanes<16>(out.subspan(done, count));
    else runLanes<8>(out.subspan(done, count));
  }
  if (done < salts.size() && shaNiChains()) {
    std::vector<std::uint8_t*> running;
    for (std::size_t i = done; i < salts.size(); ++i) running.push_back(out[i].data());
    fast::derivationRoundsShaNi(running.data(), running.size(), kShaNiChains, 0, format::kKeyDerivationRounds);
    done = salts.size();
  }
  for (; done < salts.size(); ++done)
    if (!derivekey(password, salts[done], out[done])) return false;
  return true;
}

}  // namespace mirolvanta
