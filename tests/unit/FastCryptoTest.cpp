#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "crypto/BlockChainCipher.h"
#include "crypto/CryptoBackend.h"
#include "crypto/KeyDerivation.h"
#include "compat/LockedFileCodec.h"
#include "crypto/Sha256.h"
#include "crypto/fast/FastCrypto.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

// The processor's instructions give exactly the bytes of the portable OpenSSL path.
TEST(FastCrypto, MatchesThePortablePathOnRandomInput) {
  if (!fast::available()) GTEST_SKIP() << "this processor lacks SHA-NI or AES-NI";
  std::mt19937_64 rng(2024);
  auto randomBytes = [&](std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
  };
  const std::array<std::uint8_t, 16> zeroIv{};
  for (int round = 0; round < 2000; ++round) {
    const Bytes message = randomBytes(36);
    std::uint8_t digest[32];
    fast::sha256Of36(message.data(), digest);
    const auto expected = Sha256::of(message);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), digest)) << round;

    const Bytes key = randomBytes(32), block = randomBytes(16);
    std::uint8_t encrypted[16], decrypted[16];
    fast::aes256Encrypt(key.data(), block.data(), encrypted);
    Bytes reference = block;  // one block of CBC from a zero vector is the block cipher
    sealHeaderField(std::span<const std::uint8_t, 32>(key.data(), 32), zeroIv, reference, true);
    ASSERT_TRUE(std::equal(reference.begin(), reference.end(), encrypted)) << round;
    fast::aes256Decrypt(key.data(), encrypted, decrypted);
    ASSERT_TRUE(std::equal(block.begin(), block.end(), decrypted)) << round;
  }
}

namespace {
// Forces the portable path while it lives.
struct PortableCrypto {
  PortableCrypto() { forcePortableCrypto(true); }
  ~PortableCrypto() { forcePortableCrypto(false); }
};
}  // namespace

// Whole locked files and key derivations come out the same on both paths, and each
// path reads what the other wrote.
TEST(FastCrypto, BothPathsWriteAndReadTheSameFiles) {
  TempDir dir;
  const Bytes plain = patternBytes(300001);
  writeBytes(dir / "plain", plain);
  const Bytes random = patternBytes(128, 5);
  ASSERT_EQ(encryptfile("pässword", dir / "plain", dir / "fast", false, nullptr, platform::fixedRandom(random)), 0);
  std::array<std::uint8_t, 32> salt{}, fastKey{}, portableKey{};
  salt[3] = 9;
  ASSERT_TRUE(derivekey("pässword", salt, fastKey));
  {
    PortableCrypto portable;
    EXPECT_FALSE(useFastCrypto());
    ASSERT_EQ(encryptfile("pässword", dir / "plain", dir / "portable", false, nullptr, platform::fixedRandom(random)),
              0);
    ASSERT_TRUE(derivekey("pässword", salt, portableKey));
    ASSERT_EQ(decryptfile("pässword", dir / "fast", dir / "fast.back", false, nullptr), 0);
  }
  EXPECT_EQ(readBytes(dir / "fast"), readBytes(dir / "portable"));
  EXPECT_EQ(fastKey, portableKey);
  ASSERT_EQ(decryptfile("pässword", dir / "portable", dir / "portable.back", false, nullptr), 0);
  EXPECT_EQ(readBytes(dir / "fast.back"), plain);
  EXPECT_EQ(readBytes(dir / "portable.back"), plain);
}

// The key chain computed ahead on its own thread gives the same bytes as the chain
// computed block by block, from the first block or from the middle of a body, across
// batch boundaries and in pieces of any size, both ways.
TEST(FastCrypto, KeysComputedAheadMatchTheInlineChain) {
  const Bytes plain = patternBytes(16 * (3 * 2048 + 17), 11);
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 16> iv{};
  key[0] = 1;
  iv[5] = 7;
  const std::size_t pieces[] = {1, 100, 2047, 2, 4000, 100000};
  auto run = [&](BlockChainCipher::Direction direction, const Bytes& in, std::size_t aheadFrom) {
    BlockChainCipher cipher(direction, key, iv);
    Bytes out(in.size());
    std::size_t done = 0;
    for (std::size_t i = 0; done < in.size() / 16; ++i) {
      if (done >= aheadFrom) cipher.computeKeysAhead();
      const std::size_t blocks = std::min(pieces[i % std::size(pieces)], in.size() / 16 - done);
      cipher.process(in.data() + 16 * done, out.data() + 16 * done, blocks);
      done += blocks;
    }
    return out;
  };
  const Bytes expected = run(BlockChainCipher::Direction::Encrypt, plain, SIZE_MAX);
  {
    PortableCrypto portable;
    EXPECT_EQ(run(BlockChainCipher::Direction::Encrypt, plain, SIZE_MAX), expected) << "as the portable path";
  }
  for (const std::size_t aheadFrom : {std::size_t{0}, std::size_t{101}, std::size_t{2150}}) {
    SCOPED_TRACE(aheadFrom);
    EXPECT_EQ(run(BlockChainCipher::Direction::Encrypt, plain, aheadFrom), expected);
    EXPECT_EQ(run(BlockChainCipher::Direction::Decrypt, expected, aheadFrom), plain);
  }
}

// The derivation's rounds on vector lanes and on interleaved SHA-NI chains: every lane
// or chain ends where its own chain of SHA-256(H || LE32(i)) ends, from any first round
// number, each lane width the processor has (AVX2's eight lanes are checked on AVX-512
// processors too).
TEST(FastCrypto, DerivationLanesFollowTheirChainsOneByOne) {
  if (fast::derivationLanes() == 0 && !fast::available()) GTEST_SKIP() << "this processor lacks AVX2 and SHA-NI";
  constexpr std::uint32_t kFirst = 49000, kRounds = 300;
  const auto chain = [](Bytes hash) {
    for (std::uint32_t i = kFirst; i < kFirst + kRounds; ++i) {
      Bytes message = hash;
      for (int b = 0; b < 4; ++b) message.push_back(static_cast<std::uint8_t>(i >> (8 * b)));
      const auto digest = Sha256::of(message);
      hash.assign(digest.begin(), digest.end());
    }
    return hash;
  };
  const auto check = [&](auto& words, std::size_t lanes, auto run) {
    std::vector<Bytes> starts;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      starts.push_back(patternBytes(32, static_cast<int>(lane) + 7));
      for (int j = 0; j < 8; ++j) {
        const std::uint8_t* w = starts.back().data() + 4 * j;
        words[j][lane] = std::uint32_t{w[0]} << 24 | std::uint32_t{w[1]} << 16 | std::uint32_t{w[2]} << 8 | w[3];
      }
    }
    run();
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      Bytes got;
      for (int j = 0; j < 8; ++j)
        for (int b = 3; b >= 0; --b) got.push_back(static_cast<std::uint8_t>(words[j][lane] >> (8 * b)));
      EXPECT_EQ(toHex(got), toHex(chain(starts[lane]))) << lanes << " lanes, lane " << lane;
    }
  };
  if (fast::available()) {
    // SHA-NI chains interleaved: every width, with counts that leave a remainder.
    for (const unsigned width : {1u, 2u, 3u, 4u})
      for (const std::size_t count : {std::size_t{1}, std::size_t{5}, std::size_t{7}}) {
        std::vector<Bytes> hashes, starts;
        std::vector<std::uint8_t*> running;
        for (std::size_t n = 0; n < count; ++n) starts.push_back(patternBytes(32, static_cast<int>(n) + 70));
        hashes = starts;
        for (auto& hash : hashes) running.push_back(hash.data());
        fast::derivationRoundsShaNi(running.data(), count, width, kFirst, kRounds);
        for (std::size_t n = 0; n < count; ++n)
          EXPECT_EQ(toHex(hashes[n]), toHex(chain(starts[n]))) << "width " << width << ", chain " << n << " of " << count;
      }
  }
  if (fast::derivationLanes() == 0) return;
  std::uint32_t eight[8][8];
  check(eight, 8, [&] { fast::derivationRounds8(eight, kFirst, kRounds); });
  if (fast::derivationLanes() < 16) return;
  std::uint32_t sixteen[8][16];
  check(sixteen, 16, [&] { fast::derivationRounds16(sixteen, kFirst, kRounds); });
}

// Many chain steps at once give the keys of one step after the other, across the
// counter's wrap at 2^32; CBC decryption of many blocks under their own keys gives what
// one block at a time gives, in place or not, for every count around the four it
// works on at once (with the 512-bit instructions where the processor has them).
TEST(FastCrypto, ChainRunsAndBlockRunsMatchOneAtATime) {
  if (!fast::available()) GTEST_SKIP() << "this processor lacks SHA-NI or AES-NI";
  for (const std::uint64_t counter : {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{0xFFFFFFFE}}) {
    Bytes runKey = patternBytes(32, 3), keys(32 * 5);
    fast::sha256Chain(runKey.data(), counter, 5, keys.data());
    Bytes message = patternBytes(32, 3);
    message.resize(36);
    for (std::size_t i = 0; i < 5; ++i) {
      const auto le = static_cast<std::uint32_t>(counter + i);
      for (int b = 0; b < 4; ++b) message[32 + b] = static_cast<std::uint8_t>(le >> (8 * b));
      const auto digest = Sha256::of(message);
      std::copy(digest.begin(), digest.end(), message.begin());
      ASSERT_TRUE(std::equal(digest.begin(), digest.end(), keys.begin() + 32 * i)) << counter << " step " << i;
    }
    EXPECT_TRUE(std::equal(runKey.begin(), runKey.end(), message.begin()));
  }
  // Up to 13 blocks: the 512-bit path's groups of four and the four-block and single
  // steps after them.
  const Bytes keys = patternBytes(32 * 13, 4), cipherText = patternBytes(16 * 13, 5), iv = patternBytes(16, 6);
  for (std::size_t blocks = 1; blocks <= 13; ++blocks) {
    Bytes expected(16 * blocks), chain = iv;
    for (std::size_t b = 0; b < blocks; ++b) {
      fast::aes256Decrypt(keys.data() + 32 * b, cipherText.data() + 16 * b, expected.data() + 16 * b);
      for (int i = 0; i < 16; ++i) expected[16 * b + i] ^= (b == 0 ? iv[i] : cipherText[16 * (b - 1) + i]);
    }
    Bytes out(16 * blocks), inPlace(cipherText.begin(), cipherText.begin() + static_cast<std::ptrdiff_t>(16 * blocks));
    fast::cbcDecryptBlocks(keys.data(), chain.data(), cipherText.data(), out.data(), blocks);
    EXPECT_EQ(out, expected) << blocks;
    EXPECT_EQ(chain, Bytes(cipherText.begin() + static_cast<std::ptrdiff_t>(16 * (blocks - 1)),
                           cipherText.begin() + static_cast<std::ptrdiff_t>(16 * blocks)));
    chain = iv;
    fast::cbcDecryptBlocks(keys.data(), chain.data(), inPlace.data(), inPlace.data(), blocks);
    EXPECT_EQ(inPlace, expected) << blocks << " in place";
  }
}
