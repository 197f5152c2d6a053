#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "crypto/KeyDerivation.h"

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
