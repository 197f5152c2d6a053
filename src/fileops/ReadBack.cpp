/*
 * Builds and runs checks that read an output back through its descriptor. A locked output is
 * compared by size and headers, then decoded with the writer's content key into a digest; a plain
 * output is digested whole. flushWhileReadingBack runs the check on another thread while this one
 * flushes.
 */
#include "fileops/ReadBack.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <system_error>
#include <sys/stat.h>

#include "fileops/LockedFileDecode.h"
#include "platform/FileSystemType.h"
#include "platform/FaultInjection.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {

Status runReadBack(const ReadBack& check, int fd) {
  if (!check) return {};
  platform::faults::beforeReadBack(fd);
  return check(fd);
}

bool readBackAfterFlush(int fd) { return platform::fstype::of(fd) == platform::fstype::kFuse; }

FlushAndCheck flushWhileReadingBack(int fd, const ReadBack& check) {
  FlushAndCheck result;
  const auto flush = [&] {
    result.flushed = platform::syncToDevice(fd);
    // A failed flush that left errno at 0 is reported as EIO.
    result.flushError = result.flushed ? 0 : (errno != 0 ? errno : EIO);
  };
  if (!check) {
    flush();
    return result;
  }
  std::future<Status> checked;
  try {
    checked = std::async(std::launch::async, [&check, fd] { return runReadBack(check, fd); });
  } catch (const std::system_error&) {  // no thread to be had: one after the other
    flush();
    result.checked = runReadBack(check, fd);
    return result;
  }
  flush();
  // get waits for the check, so the captured reference to `check` stays valid while the check
  // runs.
  result.checked = checked.get();
  return result;
}

Failure readBackMismatch(const std::filesystem::path& item, const std::string& words) {
  Failure failure = Failure::of(FailureKind::ReadBackMismatch, item);
  failure.message = words;
  return failure;
}

Status readBackLocked(int fd, std::uint64_t outputSize, const std::vector<ExpectedLocked>& expected,
                      const std::filesystem::path& item, const std::string& words) {
  struct stat st = {};
  if (::fstat(fd, &st) != 0) return failureFromErrno(item, "cannot read back the new copy");
  if (static_cast<std::uint64_t>(st.st_size) != outputSize) return readBackMismatch(item, words);
  for (const ExpectedLocked& one : expected) {
    LockedFileHeader::Bytes header{};
    const ssize_t got = platform::preadFully(fd, header, one.origin);
    if (got < 0) return failureFromErrno(item, "cannot read back the new copy");
    // A short read, or a header that differs from what was written, fails the item before any
    // decryption.
    if (got != static_cast<ssize_t>(header.size()) || header != one.header) return readBackMismatch(item, words);
    const LockedFileHeader parsed = LockedFileHeader::parse(header);
    const std::uint64_t length = format::kHeaderSize + format::bodySize(parsed.plainsize);
    // The length comes from the parsed plain size; an entry that would run past the end of the
    // file is a mismatch.
    if (static_cast<std::uint64_t>(one.origin) + length > static_cast<std::uint64_t>(st.st_size))
      return readBackMismatch(item, words);
    DigestSink digest;
    const Result<std::optional<FileTime>> decoded =
        decodeLockedFile({fd, one.origin, length}, parsed, one.contentKey.span(), digest, nullptr, item);
    // Only a failure with an errno is reported as its own I/O error; damage or a differing digest
    // gets the mismatch words.
    if (!decoded && decoded.failure().error != 0) return decoded.failure().whileDoing("cannot read back the new copy");
    if (!decoded || !(digest.digest() == one.plain)) return readBackMismatch(item, words);
  }
  return {};
}

ReadBack lockedReadBack(std::uint64_t outputSize, std::shared_ptr<const std::vector<ExpectedLocked>> expected,
                        std::filesystem::path item, std::string words) {
  return [outputSize, expected = std::move(expected), item = std::move(item), words = std::move(words)](int fd) {
    return readBackLocked(fd, outputSize, *expected, item, words);
  };
}

ReadBack plainReadBack(PlainDigest expected, std::filesystem::path item, std::string words) {
  return [expected, item = std::move(item), words = std::move(words)](int fd) -> Status {
    Result<PlainDigest> read = digestOfFile(fd, item);
    if (!read) return read.takeFailure();
    if (!(*read == expected)) return readBackMismatch(item, words);
    return {};
  };
}

}  // namespace mirolvanta
