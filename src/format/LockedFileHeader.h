#pragma once
// The 172-byte header at the start of every locked file, field by field.

#include <array>
#include <cstdint>
#include <span>

#include "format/LockedFileFormat.h"

namespace mirolvanta {

struct LockedFileHeader {
  std::uint16_t magic = 0;
  std::uint16_t version = 0;
  std::array<std::uint8_t, format::kSaltSize> headersalt{};
  std::array<std::uint8_t, format::kSealedSize> sealedrandom{};
  std::array<std::uint8_t, format::kSealedSize> sealeddigest{};
  std::array<std::uint8_t, format::kIvBlockSize> ivblock{};
  std::uint64_t plainsize = 0;

  using Bytes = std::array<std::uint8_t, format::kHeaderSize>;

  [[nodiscard]] Bytes serialize() const;
  [[nodiscard]] static LockedFileHeader parse(std::span<const std::uint8_t, format::kHeaderSize> bytes);

  // Magic 0xFF00 and a version this program reads.
  [[nodiscard]] bool hasKnownMagicAndVersion() const {
    return magic == format::kMagic && version <= format::kHighestVersionRead;
  }
  [[nodiscard]] std::span<const std::uint8_t, format::kIvSize> iv() const {
    return std::span<const std::uint8_t, format::kIvSize>(ivblock.data(), format::kIvSize);
  }

  bool operator==(const LockedFileHeader&) const = default;
};

}  // namespace mirolvanta
