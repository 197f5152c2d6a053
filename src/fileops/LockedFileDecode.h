#pragma once
// Reading a locked file back to its plain bytes, checking everything that can be
// checked: the body must be complete, the decrypted stream must be gzip, and inflating
// must end cleanly with matching CRC-32 and length. Unlock writes what it decodes; the
// read-back checks before a removal and `verify` decode to nowhere.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

#include "compress/ByteSink.h"
#include "compress/GzipHeader.h"
#include "compress/PlainDigest.h"
#include "format/LockedFileFormat.h"
#include "format/LockedFileHeader.h"
#include "platform/Failure.h"

namespace mirolvanta {

class OperationContext;

// Where a locked file stands: a file of its own (origin 0) or an entry inside a
// container (origin its offset, length its size).
struct LockedSource {
  int fd = -1;  // borrowed
  off_t origin = 0;
  std::uint64_t length = 0;
};

// Streams the plain content of the locked file at `source` into `sink`. Large files are
// read on two cores; memory stays a few buffers. With a context, progress and cancel
// are its, and a content key derived ahead with those of other files is used. Gives
// the plain file's time from the gzip header, when it carries one. A failure of the sink is its own
// (a full disk, with errno); one that neither the reader nor the sink explains is a
// DamagedLockedFile, whose words say where the body went wrong, and which the caller
// tells apart from a wrong password with the header's seal.
[[nodiscard]] Result<std::optional<FileTime>> decodeLockedFile(const LockedSource& source,
                                                               const LockedFileHeader& header,
                                                               std::string_view password, ByteSink& sink,
                                                               OperationContext* context,
                                                               const std::filesystem::path& path);
// The same with the content key already at hand (a lock reading back its own output).
[[nodiscard]] Result<std::optional<FileTime>> decodeLockedFile(
    const LockedSource& source, const LockedFileHeader& header,
    std::span<const std::uint8_t, format::kKeySize> contentKey, ByteSink& sink, OperationContext* context,
    const std::filesystem::path& path);

// Reads the header of a whole locked file through its descriptor and applies the shape
// test; a failing medium (with its errno) is told apart from a file that is not a
// locked file.
[[nodiscard]] Result<LockedFileHeader> loadHeaderOf(int fd, const struct stat& st, const std::filesystem::path& path);

// After a failed decode: was it the password (the seal refuses it) or the file?
[[nodiscard]] FailureKind causeOfFailure(const LockedFileHeader& header, std::string_view password);

// The digest of a file's bytes from its start, read through `fd`; an error with errno.
[[nodiscard]] Result<PlainDigest> digestOfFile(int fd, const std::filesystem::path& path);

}  // namespace mirolvanta
