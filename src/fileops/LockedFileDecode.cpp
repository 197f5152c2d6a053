/*
 * Decodes a locked file by passing decrypted body bytes from a LockedFileReader through a gzip
 * inflater into the caller's sink. Both decodeLockedFile overloads build a reader and hand it to
 * decodeWith. decodeWith reads small files with one buffer and large ones through readPipelined,
 * then ranks the possible failures.
 */
#include "fileops/LockedFileDecode.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "compress/GzipStream.h"
#include "fileops/KeysAhead.h"
#include "fileops/OperationContext.h"
#include "lockedfile/HeaderSeal.h"
#include "lockedfile/LockedFileReader.h"
#include "lockedfile/ReadPipeline.h"
#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
// Plain sizes of 1 MiB and above take the pipelined path; smaller ones use the single 64 KiB
// buffer loop.
constexpr std::uint64_t kPipelineThreshold = 1 << 20;

// Words that say roughly where a body went wrong, for a person deciding what to recover.
Failure damagedNear(const std::filesystem::path& path, std::uint64_t bodyOffset) {
  Failure damaged = Failure::of(FailureKind::DamagedLockedFile, path);
  // The reader's body offset when decoding stopped is an upper bound on where the damage begins.
  damaged.message += " (the first damage lies before byte " + std::to_string(bodyOffset) + ")";
  return damaged;
}

Result<std::optional<FileTime>> decodeWith(LockedFileReader& reader, const LockedSource& source, ByteSink& sink,
                                           OperationContext* context, const std::filesystem::path& path) {
  GzipInflater inflater(sink);
  // Progress counts the locked file's bytes read, as a job's byte count does.
  const std::uint64_t fileBytes = source.length;
  // Progress starts at the header size so it covers the whole file: after one 64 KiB chunk it
  // reports header size plus 65536, clamped to the source length.
  std::uint64_t done = format::kHeaderSize;
  bool cancelled = false;
  const auto consume = [&](std::span<const std::uint8_t> bytes) {
    // A cancel returns false to stop reading; the flag makes the result Cancelled instead of
    // damage.
    if (context && context->cancelled()) {
      cancelled = true;
      return false;
    }
    done += bytes.size();
    if (!inflater.write(bytes)) return false;
    if (context) context->progress(path, std::min(done, fileBytes), fileBytes);
    return true;
  };

  if (reader.header().plainsize < kPipelineThreshold) {
    platform::SecretBytes buffer(kChunkSize);
    for (;;) {
      const ssize_t got = reader.read(buffer);
      // A zero or negative read ends the loop; the reader's state afterwards decides whether that
      // was the end, an error or a truncation.
      if (got <= 0 || !consume(std::span(buffer.data(), static_cast<std::size_t>(got)))) break;
    }
  } else {
    // Barely compressed: the inflater gives out little more than it takes in.
    const auto barelyCompressed = [&]() {
      const std::uint64_t taken = done - format::kHeaderSize;
      // Example: with 4000 body bytes taken, this holds while the inflater has produced fewer than
      // 5000 plain bytes.
      return inflater.plainBytes() < taken + taken / 4;
    };
    readPipelined(reader, {consume, barelyCompressed});
  }
  if (cancelled) return Failure::of(FailureKind::Cancelled, path);
  // A reader error carrying an errno is reported before the inflater's status is looked at.
  if (reader.failed() && reader.failure().error != 0) return reader.failure().at(path);
  if (inflater.status() == GzipInflater::Status::SinkFailed)
    return sink.failure() ? *sink.failure() : Failure::fromErrno(EIO, path);
  if (reader.failed()) return reader.failure().at(path);  // cut short
  // Nothing explained the stop, yet the body is incomplete or finish rejects the gzip end (CRC-32
  // or length), so the file is damaged.
  if (!reader.complete() || !inflater.finish()) return damagedNear(path, reader.bodyOffset());
  return inflater.modificationTime();
}

}  // namespace

Result<std::optional<FileTime>> decodeLockedFile(const LockedSource& source, const LockedFileHeader& header,
                                                 std::string_view password, ByteSink& sink, OperationContext* context,
                                                 const std::filesystem::path& path) {
  // The content key may have been derived ahead with those of other files.
  platform::SecureArray<format::kKeySize> keyAhead;
  // When the batch yields a key for this password and sealed digest, the key overload is used and
  // no derivation happens here.
  if (context && context->keysAhead &&
      context->keysAhead->takeContentKey(password, header.sealeddigest, keyAhead.span()))
    return decodeLockedFile(source, header, keyAhead.span(), sink, context, path);
  LockedFileReader reader(source.fd, password, header, source.origin);
  return decodeWith(reader, source, sink, context, path);
}

Result<std::optional<FileTime>> decodeLockedFile(const LockedSource& source, const LockedFileHeader& header,
                                                 std::span<const std::uint8_t, format::kKeySize> contentKey,
                                                 ByteSink& sink, OperationContext* context,
                                                 const std::filesystem::path& path) {
  LockedFileReader reader(source.fd, contentKey, header, source.origin);
  return decodeWith(reader, source, sink, context, path);
}

Result<LockedFileHeader> loadHeaderOf(int fd, const struct stat& st, const std::filesystem::path& path) {
  Failure notLocked = Failure::of(FailureKind::DamagedLockedFile, path);
  notLocked.message = "not a locked file, or a damaged one";
  if (!format::hasLockedFileShape(static_cast<std::uint64_t>(st.st_size))) return notLocked;
  LockedFileHeader::Bytes bytes{};
  const ssize_t got = platform::preadFully(fd, bytes, 0);
  if (got < 0) return failureFromErrno(path, "cannot read the file");
  // A header read that comes up short means the file ended early, so it is not a locked file
  // rather than an I/O error.
  if (got != static_cast<ssize_t>(bytes.size())) return notLocked;
  LockedFileHeader header = LockedFileHeader::parse(bytes);
  if (!header.hasKnownMagicAndVersion()) return notLocked;
  return header;
}

FailureKind causeOfFailure(const LockedFileHeader& header, std::string_view password) {
  return checkHeader(password, header) ? FailureKind::DamagedLockedFile : FailureKind::WrongPassword;
}

Result<PlainDigest> digestOfFile(int fd, const std::filesystem::path& path) {
  PlainDigest digest;
  platform::SecretBytes buffer(kChunkSize);
  for (off_t at = 0;;) {
    const ssize_t got = platform::preadFully(fd, buffer, at);
    if (got < 0) return failureFromErrno(path, "cannot read back the new copy");
    digest.add(std::span(buffer.data(), static_cast<std::size_t>(got)));
    at += got;
    // A read shorter than the buffer marks the end; a file whose size is a multiple of 64 KiB
    // takes one more read of 0 bytes.
    if (static_cast<std::size_t>(got) < buffer.size()) return digest;
  }
}

}  // namespace mirolvanta
