/*
 * Checks the byte layout of LockedFileHeader: serialize() writes each field in order with integers
 * in little-endian, parse() reads the same bytes back into an equal header, and
 * hasKnownMagicAndVersion() accepts only the expected magic with version 0 or 1.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "TestSupport.h"
#include "format/LockedFileHeader.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

TEST(LockedFileHeader, SerialisesFieldByFieldLittleEndian) {
  LockedFileHeader header;
  header.magic = 0xFF00;
  header.version = 1;
  std::iota(header.headersalt.begin(), header.headersalt.end(), 0x10);
  std::iota(header.sealedrandom.begin(), header.sealedrandom.end(), 0x40);
  std::iota(header.sealeddigest.begin(), header.sealeddigest.end(), 0x70);
  std::iota(header.ivblock.begin(), header.ivblock.end(), 0xA0);
  header.plainsize = 0x0000000123456789ull;  // above 4 GiB: the field is 64 bits wide

  const auto bytes = header.serialize();
  // Magic 0xFF00 comes out low byte first as 00 FF, and version 1 as 01 00.
  Bytes expected = {0x00, 0xFF, 0x01, 0x00};
  for (int i = 0; i < 32; ++i) expected.push_back(static_cast<std::uint8_t>(0x10 + i));
  for (int i = 0; i < 32; ++i) expected.push_back(static_cast<std::uint8_t>(0x40 + i));
  for (int i = 0; i < 32; ++i) expected.push_back(static_cast<std::uint8_t>(0x70 + i));
  for (int i = 0; i < 64; ++i) expected.push_back(static_cast<std::uint8_t>(0xA0 + i));
  // The 64-bit size 0x0000000123456789 comes out low byte first, with the top three bytes zero.
  for (const std::uint8_t b : {0x89, 0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00}) expected.push_back(b);
  // The total is 4 bytes of magic and version, plus three 32-byte fields, plus a 64-byte IV block,
  // plus an 8-byte size: 4 + 96 + 64 + 8 = 172.
  ASSERT_EQ(expected.size(), 172u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(LockedFileHeader::parse(bytes), header);
}

TEST(LockedFileHeader, KnownMagicAndVersions) {
  LockedFileHeader header;
  header.magic = 0xFF00;
  for (const auto& [version, known] : {std::pair{0, true}, {1, true}, {2, false}}) {
    header.version = static_cast<std::uint16_t>(version);
    EXPECT_EQ(header.hasKnownMagicAndVersion(), known) << version;
  }
  header.version = 1;
  // The magic with its two bytes swapped must be refused even with a known version.
  header.magic = 0x00FF;
  EXPECT_FALSE(header.hasKnownMagicAndVersion());
}
