#pragma once
// The locked-file format, in one place. A locked file is a 172-byte header followed by
// N = floor(plainsize / 16) + 1 body blocks of 16 bytes; all integers little-endian.
//
//   offset size field
//        0    2 magic         0xFF00 (bytes 00 FF)
//        2    2 version       1 written; 0 and 1 read
//        4   32 headersalt    salt of the header key
//       36   32 sealedrandom  random R, AES-256-CBC under the header key
//       68   32 sealeddigest  SHA-256(R), AES-256-CBC under the header key; as stored,
//                             also the salt of the content key
//      100   64 ivblock       bytes 0-15: CBC initial vector; 16-63: filler
//      164    8 plainsize     length of the plain input
//      172  16N body          plain data, zero-filled to N blocks, per-block keyed CBC

#include <cstddef>
#include <cstdint>

namespace mirolvanta::format {

inline constexpr std::uint16_t kMagic = 0xFF00;
inline constexpr std::uint16_t kVersionWritten = 1;
inline constexpr std::uint16_t kHighestVersionRead = 1;

inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kVersionOffset = 2;
inline constexpr std::size_t kHeaderSaltOffset = 4;
inline constexpr std::size_t kSealedRandomOffset = 36;
inline constexpr std::size_t kSealedDigestOffset = 68;
inline constexpr std::size_t kIvBlockOffset = 100;
inline constexpr std::size_t kPlainSizeOffset = 164;
inline constexpr std::size_t kHeaderSize = 172;

inline constexpr std::size_t kSaltSize = 32;
inline constexpr std::size_t kSealedSize = 32;
inline constexpr std::size_t kIvBlockSize = 64;
inline constexpr std::size_t kIvSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kBlockSize = 16;

inline constexpr std::uint32_t kKeyDerivationRounds = 50000;
inline constexpr std::uint8_t kPadKeyXor = 0x36;

// The body's length for a plain input of `plainSize` bytes: always at least one block.
[[nodiscard]] constexpr std::uint64_t bodySize(std::uint64_t plainSize) {
  return (plainSize / kBlockSize + 1) * kBlockSize;
}
[[nodiscard]] constexpr std::uint64_t lockedFileSize(std::uint64_t plainSize) {
  return kHeaderSize + bodySize(plainSize);
}
// Every locked file's length is 12 more than a multiple of 16.
[[nodiscard]] constexpr bool hasLockedFileShape(std::uint64_t fileSize) {
  return fileSize >= kHeaderSize && fileSize % kBlockSize == kHeaderSize % kBlockSize;
}

static_assert(kPlainSizeOffset + 8 == kHeaderSize);
static_assert(kIvBlockOffset + kIvBlockSize == kPlainSizeOffset);
static_assert(lockedFileSize(0) == 188 && lockedFileSize(15) == 188 && lockedFileSize(16) == 204);

}  // namespace mirolvanta::format
