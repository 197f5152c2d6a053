#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "crypto/CryptoBackend.h"
#include "crypto/KeyDerivation.h"
#include "crypto/KeyDerivationBatch.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

// Vectors made by the independent reference implementation (fixtures/codec): an ASCII
// password, a non-ASCII one and one with a character outside the BMP.
TEST(KeyDerivation, MatchesTheReferenceVectors) {
  std::ifstream in(fixture("codec/derivekey.txt"));
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    std::istringstream fields(line);
    std::string passwordHex, saltHex, keyHex, padHex;
    fields >> passwordHex >> saltHex >> keyHex >> padHex;
    const Bytes password = fromHex(passwordHex);
    const Bytes salt = fromHex(saltHex);
    Bytes key(32), padded(32);
    ASSERT_TRUE(derivekey(std::string(password.begin(), password.end()),
                          std::span<const std::uint8_t, 32>(salt.data(), 32), std::span<std::uint8_t, 32>(key)));
    EXPECT_EQ(toHex(key), keyHex) << line;
    padkey(std::span<const std::uint8_t, 32>(key.data(), 32), std::span<std::uint8_t, 32>(padded));
    EXPECT_EQ(toHex(padded), padHex) << line;
  }
  EXPECT_EQ(count, 3);
}

TEST(KeyDerivation, RefusesAPasswordThatIsNotUtf8) {
  const std::array<std::uint8_t, 32> salt{};
  std::array<std::uint8_t, 32> key;
  key.fill(0xAA);
  EXPECT_FALSE(derivekey("caf\xE9", salt, key));
  EXPECT_EQ(key, (std::array<std::uint8_t, 32>{}));
}

// Many derivations at once give derivekey's keys, however many there are (full groups
// of lanes, a remainder for the lanes or for the SHA-NI pairs, an odd one left, too few
// to use the lanes) and on either path.
TEST(KeyDerivation, ManyAtOnceGiveTheKeysOfOneAtATime) {
  const std::string password = "p\xC3\xA4ss \xF0\x9F\x94\x91";  // non-ASCII, one character outside the BMP
  for (const bool portable : {false, true}) {
    forcePortableCrypto(portable);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{8}, std::size_t{13},
          std::size_t{16}, std::size_t{21}, std::size_t{28}}) {
      SCOPED_TRACE(testing::Message() << count << (portable ? " portable" : ""));
      std::vector<Bytes> salts, keys(count, Bytes(32));
      std::vector<SaltSpan> saltSpans;
      std::vector<KeySpan> keySpans;
      for (std::size_t i = 0; i < count; ++i) {
        salts.push_back(patternBytes(32, static_cast<int>(i) + 40));
        saltSpans.emplace_back(salts.back().data(), 32);
        keySpans.emplace_back(keys[i].data(), 32);
      }
      ASSERT_TRUE(deriveKeys(password, saltSpans, keySpans));
      for (std::size_t i = 0; i < count; ++i) {
        Bytes expected(32);
        ASSERT_TRUE(derivekey(password, saltSpans[i], std::span<std::uint8_t, 32>(expected)));
        EXPECT_EQ(keys[i], expected) << "key " << i;
      }
    }
  }
  forcePortableCrypto(false);
  std::vector<std::array<std::uint8_t, 32>> salts(16), keys(16);
  for (auto& key : keys) key.fill(0xAA);
  const std::vector<SaltSpan> saltSpans(salts.begin(), salts.end());
  const std::vector<KeySpan> keySpans(keys.begin(), keys.end());
  EXPECT_FALSE(deriveKeys("caf\xE9", saltSpans, keySpans));
  for (const auto& key : keys) EXPECT_EQ(key, (std::array<std::uint8_t, 32>{}));
}
