#pragma once
// Headers for locked files made many at a time: each exactly as buildheader makes one
// (plainsize 0, the writer fills it in), with the key of the content that follows it.
// Both keys of every header (header key and content key) are derived together
// (KeyDerivationBatch.h), which is where the time of locking a small file goes.

#include <cstddef>
#include <string_view>
#include <vector>

#include "format/LockedFileFormat.h"
#include "format/LockedFileHeader.h"
#include "platform/RandomSource.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

struct PreparedHeader {
  LockedFileHeader header;  // sealed
  platform::SecureArray<format::kKeySize> contentKey;
};

// Appends `count` headers for `password` to `out`. False (nothing appended) when the
// password is not valid UTF-8 or no random bytes could be had.
[[nodiscard]] bool prepareHeaders(std::string_view password, std::size_t count, const platform::RandomSource& random,
                                  std::vector<PreparedHeader>& out);

}  // namespace mirolvanta
