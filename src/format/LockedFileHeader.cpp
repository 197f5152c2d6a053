/*
 * Converts the 172-byte locked-file header to and from its struct, with each field at the offset
 * LockedFileFormat.h sets and the integers little-endian. serialize and parse are exact inverses
 * for every field. Neither checks magic, version or plainsize, so a caller tests
 * hasKnownMagicAndVersion after parse.
 */
#include "format/LockedFileHeader.h"

#include <algorithm>

#include "platform/ByteOrder.h"

namespace mirolvanta {

using namespace format;

LockedFileHeader::Bytes LockedFileHeader::serialize() const {
  // Zero-filled here, but every byte is then overwritten: the fields tile the header from 0 to 172
  // with no gaps (2+2+32+32+32+64+8).
  Bytes out{};
  platform::storeLE16(out.data() + kMagicOffset, magic);
  platform::storeLE16(out.data() + kVersionOffset, version);
  std::copy(headersalt.begin(), headersalt.end(), out.begin() + kHeaderSaltOffset);
  std::copy(sealedrandom.begin(), sealedrandom.end(), out.begin() + kSealedRandomOffset);
  std::copy(sealeddigest.begin(), sealeddigest.end(), out.begin() + kSealedDigestOffset);
  std::copy(ivblock.begin(), ivblock.end(), out.begin() + kIvBlockOffset);
  platform::storeLE64(out.data() + kPlainSizeOffset, plainsize);
  return out;
}

LockedFileHeader LockedFileHeader::parse(std::span<const std::uint8_t, kHeaderSize> bytes) {
  LockedFileHeader header;
  header.magic = platform::loadLE16(bytes.data() + kMagicOffset);
  header.version = platform::loadLE16(bytes.data() + kVersionOffset);
  std::copy_n(bytes.begin() + kHeaderSaltOffset, kSaltSize, header.headersalt.begin());
  std::copy_n(bytes.begin() + kSealedRandomOffset, kSealedSize, header.sealedrandom.begin());
  std::copy_n(bytes.begin() + kSealedDigestOffset, kSealedSize, header.sealeddigest.begin());
  std::copy_n(bytes.begin() + kIvBlockOffset, kIvBlockSize, header.ivblock.begin());
  header.plainsize = platform::loadLE64(bytes.data() + kPlainSizeOffset);
  return header;
}

}  // namespace mirolvanta
