/*
 * Turns a file into a locked file under a password and back, and reads or tests the header of an
 * existing one. encryptfile and decryptfile check their arguments, open the source as a regular
 * file, refuse or replace the destination, then copy 64 KiB at a time through LockedFileWriter or
 * LockedFileReader and return a CodecResult. loadheader reads the raw header from offset 0,
 * islockedfile judges from four bytes and the length, and checklockedfile joins them with
 * checkheader. Every message goes through note, so a null log silences them all.
 */
#include "engine/LockedFileCodec.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

#include "engine/AppLog.h"
#include "engine/HeaderSeal.h"
#include "engine/LockedFileReader.h"
#include "engine/LockedFileWriter.h"
#include "platform/ByteOrder.h"
#include "platform/FileMode.h"
#include "platform/OpenFile.h"
#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kCopyBufferSize = 64 * 1024;

// The format arrives as a parameter, not a literal, so the format warnings are switched off around
// the one call; every caller in this file passes a literal.
template <typename... Args>
void note(AppLog* log, int level, const char* format, Args... args) {
  if (log == nullptr) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  log->write(level, format, args...);
#pragma GCC diagnostic pop
}

// The checks shared by both operations, in the order password, source, destination.
int checkArguments(const char* who, std::string_view password, const std::filesystem::path& source,
                   const std::filesystem::path& destination, AppLog* log) {
  if (password.empty()) {
    note(log, kLogWarn, "[%s] password is null.", who);
    return kCodecNoPassword;
  }
  if (!platform::isValidUtf8(password)) {
    note(log, kLogWarn, "[%s] password is not valid UTF-8.", who);
    return kCodecNoPassword;
  }
  // The first failing check decides: an empty password with an empty source returns
  // kCodecNoPassword.
  if (source.empty()) {
    note(log, kLogWarn, "[%s] psrc is null.", who);
    return kCodecNoSource;
  }
  if (destination.empty()) {
    note(log, kLogWarn, "[%s] pdst is null.", who);
    return kCodecNoDestination;
  }
  return kCodecOk;
}

// Falls back to 0600 when fstat fails, so the destination still gets a mode.
mode_t modeOf(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? st.st_mode : 0600;
}

std::uint64_t sizeOf(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

int encryptfile(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log,
                const platform::RandomSource& random) {
  if (const int bad = checkArguments("encryptfile", password, source, destination, log); bad != kCodecOk)
    return bad;

  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) {
    note(log, kLogWarn, "[encryptfile] open %s failed.", source.c_str());
    return kCodecIoError;
  }
  // Tested only after the source has opened, so a missing source gives kCodecIoError even when the
  // destination exists; a refused destination is also made read-only, its result ignored.
  if (!overwrite && platform::nameExists(destination)) {
    note(log, kLogWarn, "[encryptfile] %s already exist.", destination.c_str());
    (void)platform::makeReadOnly(destination);
    return kCodecExists;
  }
  // Written with the owner's write bit, made read-only below: access is never widened.
  platform::UniqueFd out =
      platform::createForWriting(destination, platform::archiveOnlyMode(modeOf(in.get()) & 0777), overwrite);
  if (!out) {
    note(log, kLogWarn, "[encryptfile] open %s failed.", destination.c_str());
    return kCodecIoError;
  }

  int result = kCodecOk;
  LockedFileWriter writer(out.get());
  // The plain size comes from fstat on the open source before any byte is read; if begin fails,
  // the copy is skipped but the destination is still made read-only and closed.
  if (writer.begin(password, sizeOf(in.get()), random) != LockedFileWriter::Status::Ok) {
    note(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    result = kCodecIoError;
  }
  platform::SecretBytes buffer(kCopyBufferSize);  // plain bytes
  // A full buffer means more may follow; a shorter read, zero included, ends the loop once
  // written. A 150 KiB source reads 64, 64 and 22 KiB; a 128 KiB one needs a fourth read returning
  // 0.
  while (result == kCodecOk) {
    const ssize_t got = platform::readFully(in.get(), buffer);
    if (got < 0) {
      note(log, kLogError, "[encryptfile] when read %s, an file io error occurs.", source.c_str());
      result = kCodecIoError;
    } else if (got > 0 && !writer.write(std::span(buffer.data(), static_cast<std::size_t>(got)))) {
      note(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
      result = kCodecIoError;
    } else if (static_cast<std::size_t>(got) < buffer.size()) {
      break;
    }
  }
  if (result == kCodecOk && !writer.finish()) {
    note(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    result = kCodecIoError;
  }
  (void)platform::makeReadOnly(out.get());
  // The destination is made read-only whatever happened; a close failure is logged only when
  // nothing failed before it.
  if (!out.close() && result == kCodecOk) {
    note(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    result = kCodecIoError;
  }
  return result;
}

int decryptfile(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log) {
  if (source.empty()) {
    note(log, kLogWarn, "[decryptfile] psrc is null.");
    return kCodecNoSource;
  }
  // Runs before the password and destination checks, so a source that is not locked returns
  // kCodecNotLocked even with an empty password; the source is made archive-only before anything
  // else can fail.
  if (!islockedfile(source)) return kCodecNotLocked;
  (void)platform::makeArchiveOnly(source);
  if (const int bad = checkArguments("decryptfile", password, source, destination, log); bad != kCodecOk)
    return bad;

  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) {
    note(log, kLogWarn, "[decryptfile] open %s failed.", source.c_str());
    return kCodecIoError;
  }
  if (!overwrite && platform::nameExists(destination)) {
    note(log, kLogWarn, "[decryptfile] %s already exist.", destination.c_str());
    return kCodecExists;
  }
  platform::UniqueFd out =
      platform::createForWriting(destination, platform::archiveOnlyMode(modeOf(in.get()) & 0777), overwrite);
  if (!out) {
    note(log, kLogWarn, "[decryptfile] open %s failed.", destination.c_str());
    return kCodecIoError;
  }
  LockedFileHeader header;
  // Read after the destination was created, so a header that cannot be read leaves that
  // destination in place.
  if (!loadheader(in.get(), source, &header, log)) {
    note(log, kLogWarn, "[decryptfile] load headder failed.");
    return kCodecIoError;
  }

  LockedFileReader reader(in.get(), password, header);
  platform::SecretBytes buffer(kCopyBufferSize);  // plain bytes
  bool writeFailed = false;
  // A count of 0 ends the copy, and so does a negative one, logged only when the reader reports a
  // read error.
  for (;;) {
    const ssize_t got = reader.read(buffer);
    if (got == 0) break;
    if (got < 0) {
      if (reader.status() == LockedFileReader::Status::ReadError)
        note(log, kLogError, "[decryptfile] when read %s, a file io error occurs.", source.c_str());
      break;
    }
    if (!platform::writeFully(out.get(), std::span(buffer.data(), static_cast<std::size_t>(got)))) {
      note(log, kLogError, "[decryptfile] when write %s, a file io error occurs.", destination.c_str());
      writeFailed = true;
      break;
    }
  }
  if (!out.close() && !writeFailed) {
    note(log, kLogError, "[decryptfile] when write %s, a file io error occurs.", destination.c_str());
    writeFailed = true;
  }
  if (writeFailed) return kCodecIoError;
  // With all writes done, the result rests on reader.complete(): a copy that stopped on a negative
  // count gives kCodecSizeMismatch whenever complete() is false.
  return reader.complete() ? kCodecOk : kCodecSizeMismatch;
}

bool loadheader(int fd, const std::filesystem::path& path, LockedFileHeader* header, AppLog* log) {
  if (header == nullptr || path.empty()) {
    note(log, kLogWarn, "[loadheader] filename or fileheader pointer is null.");
    return false;
  }
  LockedFileHeader::Bytes bytes{};
  if (platform::preadFully(fd, bytes, 0) != static_cast<ssize_t>(bytes.size())) {
    note(log, kLogWarn, "[loadheader] read file %s failed.", path.c_str());
    return false;
  }
  *header = LockedFileHeader::parse(bytes);
  note(log, kLogInfo, "[loadheader] open file %s success.", path.c_str());
  return true;
}

bool loadheader(const std::filesystem::path& path, LockedFileHeader* header, AppLog* log) {
  if (header == nullptr || path.empty()) {
    note(log, kLogWarn, "[loadheader] filename or fileheader pointer is null.");
    return false;
  }
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd) {
    note(log, kLogWarn, "[loadheader] open file failed.");
    return false;
  }
  return loadheader(fd.get(), path, header, log);
}

bool islockedfile(const std::filesystem::path& path) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd) return false;
  std::uint8_t head[4];
  if (platform::preadFully(fd.get(), head, 0) != 4) return false;
  LockedFileHeader header;
  // Only magic and version are filled in; the rest of this header keeps its defaults.
  header.magic = platform::loadLE16(head + format::kMagicOffset);
  header.version = platform::loadLE16(head + format::kVersionOffset);
  return header.hasKnownMagicAndVersion() && format::hasLockedFileShape(sizeOf(fd.get()));
}

PasswordVerdict checklockedfile(const std::filesystem::path& path, std::string_view password) {
  LockedFileHeader header;
  // Opens the file twice; a failed shape test or unreadable header is Unreadable, and no log is
  // passed, so nothing is written to one.
  if (!islockedfile(path) || !loadheader(path, &header, nullptr)) return PasswordVerdict::Unreadable;
  return checkheader(password, header) ? PasswordVerdict::Opens : PasswordVerdict::WrongPassword;
}

}  // namespace mirolvanta
