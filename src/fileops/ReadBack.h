#pragma once
// Reading an output back before anything is removed for it. Once an output is complete
// and flushed, and before it takes its name and its input goes, it is read again through
// its descriptor and must give exactly what went in: a locked output its header byte for
// byte and, decoded with the key its writer used (no second key derivation), the length
// and CRC-32 of the plain bytes read from the input; a plain output the digest made while
// it was decoded; a container every entry as packed. Where two parts of the program
// disagree (a writer that takes what its reader refuses, a byte turned on the way), the
// input stays and the item fails.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "compress/PlainDigest.h"
#include "format/LockedFileFormat.h"
#include "format/LockedFileHeader.h"
#include "platform/Failure.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

// A check of a complete, flushed output, given its descriptor.
using ReadBack = std::function<Status(int fd)>;

// Runs `check` on `fd` (nothing when it is empty); the test seam may turn a byte of the
// output first (platform::faults::beforeReadBack).
[[nodiscard]] Status runReadBack(const ReadBack& check, int fd);

// Flushes `fd` to the device (platform::syncToDevice) while `check` reads it back on a
// thread of its own. What the check reads is the file system's copy either way (the
// flush changes no byte of it), and the flush's wait on the disk hides most of what the
// check costs. `flushed` false: the flush failed, with errno in `flushError`.
struct FlushAndCheck {
  bool flushed = false;
  int flushError = 0;
  Status checked;
};
// Whether the output on `fd` must be read back only once it is flushed: a FUSE file
// system may hold written bytes in its own process until the flush, and give back the
// old ones meanwhile.
[[nodiscard]] bool readBackAfterFlush(int fd);

[[nodiscard]] FlushAndCheck flushWhileReadingBack(int fd, const ReadBack& check);

// What one locked file written into an output must read back as.
struct ExpectedLocked {
  off_t origin = 0;  // where it begins in the output
  LockedFileHeader::Bytes header{};
  platform::SecureArray<format::kKeySize> contentKey;
  PlainDigest plain;
};

// The item fails with `words` ("the locked copy did not read back correctly; ...").
[[nodiscard]] Failure readBackMismatch(const std::filesystem::path& item, const std::string& words);

// The output is `outputSize` bytes long and the locked files `expected` stand in it as
// written; `words` tell a mismatch.
[[nodiscard]] Status readBackLocked(int fd, std::uint64_t outputSize, const std::vector<ExpectedLocked>& expected,
                                    const std::filesystem::path& item, const std::string& words);
[[nodiscard]] ReadBack lockedReadBack(std::uint64_t outputSize,
                                      std::shared_ptr<const std::vector<ExpectedLocked>> expected,
                                      std::filesystem::path item, std::string words);

// The output holds exactly the plain bytes whose digest is `expected`.
[[nodiscard]] ReadBack plainReadBack(PlainDigest expected, std::filesystem::path item, std::string words);

}  // namespace mirolvanta
