/*
 * Locks and unlocks files through the locked-file writer and reader. Each operation checks its
 * arguments, opens the source as a regular file, refuses an existing destination unless overwrite
 * is set, and creates the destination with the source's permission bits passed through
 * archiveOnlyMode. It then streams 64 KiB pieces through SecretBytes buffers into the writer, or
 * out of the reader. The internal helpers return a Status, which the public functions turn into an
 * integer code with codecResult; most failures also write a line to the log when one is given.
 */
#include "compat/LockedFileCodec.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

#include "platform/AppLog.h"
#include "lockedfile/HeaderSeal.h"
#include "lockedfile/LockedFileProbe.h"
#include "lockedfile/LockedFileReader.h"
#include "lockedfile/LockedFileWriter.h"
#include "platform/ByteOrder.h"
#include "platform/FileMode.h"
#include "platform/OpenFile.h"
#include "platform/ScopeExit.h"
#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kCopyBufferSize = 64 * 1024;

// The checks shared by both operations, in the order password, source, destination.
Status checkArguments(const char* who, std::string_view password, const std::filesystem::path& source,
                      const std::filesystem::path& destination, AppLog* log) {
  if (password.empty()) {
    writeIfLogged(log, kLogWarn, "[%s] password is null.", who);
    return Failure::of(FailureKind::PasswordMissing);
  }
  // Malformed UTF-8 is reported with the same kind as an empty password, so the two cannot be told
  // apart by the returned code.
  if (!platform::isValidUtf8(password)) {
    writeIfLogged(log, kLogWarn, "[%s] password is not valid UTF-8.", who);
    return Failure::of(FailureKind::PasswordMissing);
  }
  if (source.empty()) {
    writeIfLogged(log, kLogWarn, "[%s] psrc is null.", who);
    return Failure::of(FailureKind::SourceMissing);
  }
  if (destination.empty()) {
    writeIfLogged(log, kLogWarn, "[%s] pdst is null.", who);
    return Failure::of(FailureKind::DestinationMissing);
  }
  return {};
}

// Falls back to 0600 when fstat fails, so the destination is still created owner-only.
mode_t modeOf(int fd) {
  struct stat st = {};
  return ::fstat(fd, &st) == 0 ? st.st_mode : 0600;
}

// Reports 0 when fstat fails; lockInto passes this value to writer.begin as the plain size before
// any byte is copied.
std::uint64_t sizeOf(int fd) {
  struct stat st = {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

Status lockInto(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log,
                const platform::RandomSource& random) {
  // Arguments are checked before anything is opened, so a bad password leaves the file system
  // untouched.
  if (Status bad = checkArguments("encryptfile", password, source, destination, log); !bad) return bad;

  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) {
    writeIfLogged(log, kLogWarn, "[encryptfile] open %s failed.", source.c_str());
    return failureFromErrno(source, "cannot open the file");
  }
  // Checked after the source opened, so a missing source is reported before a name clash.
  if (!overwrite && platform::nameExists(destination)) {
    writeIfLogged(log, kLogWarn, "[encryptfile] %s already exist.", destination.c_str());
    (void)platform::makeReadOnly(destination);
    return Failure::of(FailureKind::NameExists, destination);
  }
  // Written with the owner's write bit, made read-only below: access is never widened.
  platform::UniqueFd out =
      platform::createForWriting(destination, platform::archiveOnlyMode(modeOf(in.get()) & 0777), overwrite);
  if (!out) {
    writeIfLogged(log, kLogWarn, "[encryptfile] open %s failed.", destination.c_str());
    return failureFromErrno(destination, "cannot create the file");
  }
  // Whatever happens below, the destination ends read-only.
  const platform::ScopeExit readOnly([&]() noexcept { (void)platform::makeReadOnly(out.get()); });
  // An error of 0 from the writer becomes EIO, so the returned failure always carries a system
  // error number.
  const auto writeFailed = [&](int error) {
    writeIfLogged(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    return Failure::fromErrno(error ? error : EIO, destination, "cannot write the file");
  };

  LockedFileWriter writer(out.get());
  if (Status begun = writer.begin(password, sizeOf(in.get()), random); !begun) {
    writeIfLogged(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    return begun;
  }
  platform::SecretBytes buffer(kCopyBufferSize);  // plain bytes
  for (;;) {
    const ssize_t got = platform::readFully(in.get(), buffer);
    if (got < 0) {
      writeIfLogged(log, kLogError, "[encryptfile] when read %s, an file io error occurs.", source.c_str());
      return failureFromErrno(source, "cannot read the file");
    }
    if (got > 0 && !writer.write(std::span(buffer.data(), static_cast<std::size_t>(got))))
      return writeFailed(writer.failure().error);
    // A short read means end of file; as in compression, a source of exactly 64 KiB takes one more
    // pass that reads 0 bytes.
    if (static_cast<std::size_t>(got) < buffer.size()) break;
  }
  if (!writer.finish()) return writeFailed(writer.failure().error);
  (void)platform::makeReadOnly(out.get());
  // close can report a write error that was delayed until then, so a failed close counts as a
  // write failure with its errno.
  if (!out.close()) return writeFailed(errno);
  return {};
}

Status unlockInto(std::string_view password, const std::filesystem::path& source,
                  const std::filesystem::path& destination, bool overwrite, AppLog* log) {
  // Here the source is checked before the password, because islockedfile needs a path; an empty
  // path never reaches it.
  if (source.empty()) {
    writeIfLogged(log, kLogWarn, "[decryptfile] psrc is null.");
    return Failure::of(FailureKind::SourceMissing);
  }
  // A file that is not a locked file is refused before its permissions change or the other
  // arguments are checked.
  if (!islockedfile(source)) return Failure::of(FailureKind::NotLockedFile, source);
  (void)platform::makeArchiveOnly(source);
  if (Status bad = checkArguments("decryptfile", password, source, destination, log); !bad) return bad;

  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) {
    writeIfLogged(log, kLogWarn, "[decryptfile] open %s failed.", source.c_str());
    return failureFromErrno(source, "cannot open the file");
  }
  if (!overwrite && platform::nameExists(destination)) {
    writeIfLogged(log, kLogWarn, "[decryptfile] %s already exist.", destination.c_str());
    return Failure::of(FailureKind::NameExists, destination);
  }
  // There is no read-only guard here, unlike lockInto: the decrypted file keeps the bits
  // archiveOnlyMode gives it.
  platform::UniqueFd out =
      platform::createForWriting(destination, platform::archiveOnlyMode(modeOf(in.get()) & 0777), overwrite);
  if (!out) {
    writeIfLogged(log, kLogWarn, "[decryptfile] open %s failed.", destination.c_str());
    return failureFromErrno(destination, "cannot create the file");
  }
  LockedFileHeader header;
  // The header is loaded only after the destination exists; a failure here returns EIO for the
  // source and leaves the empty destination in place.
  if (!loadheader(in.get(), source, &header, log)) {
    writeIfLogged(log, kLogWarn, "[decryptfile] load headder failed.");
    return Failure::fromErrno(EIO, source, "cannot read the header");
  }
  const auto writeFailed = [&](int error) {
    writeIfLogged(log, kLogError, "[decryptfile] when write %s, a file io error occurs.", destination.c_str());
    return Failure::fromErrno(error ? error : EIO, destination, "cannot write the file");
  };

  LockedFileReader reader(in.get(), password, header);
  platform::SecretBytes buffer(kCopyBufferSize);  // plain bytes
  for (;;) {
    // A negative result is split by failure().error: 0 means a format problem, anything else a
    // system read error.
    const ssize_t got = reader.read(buffer);
    if (got == 0) break;
    if (got < 0) {
      if (reader.failure().error == 0) break;  // not a read error: judged by complete() below
      writeIfLogged(log, kLogError, "[decryptfile] when read %s, a file io error occurs.", source.c_str());
      // A read error is logged but not returned; the break hands the outcome to complete() below,
      // which reports it as a damaged file.
      break;
    }
    if (!platform::writeFully(out.get(), std::span(buffer.data(), static_cast<std::size_t>(got))))
      return writeFailed(errno);
  }
  // The destination is closed before completeness is judged, so a close failure is reported ahead
  // of DamagedLockedFile.
  if (!out.close()) return writeFailed(errno);
  if (!reader.complete()) return Failure::of(FailureKind::DamagedLockedFile, source);
  return {};
}

}  // namespace

int encryptfile(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log,
                const platform::RandomSource& random) {
  return codecResult(lockInto(password, source, destination, overwrite, log, random));
}

int decryptfile(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log) {
  return codecResult(unlockInto(password, source, destination, overwrite, log));
}

}  // namespace mirolvanta
