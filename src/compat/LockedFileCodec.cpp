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
#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kCopyBufferSize = 64 * 1024;

// The checks shared by both operations, in the order password, source, destination.
int checkArguments(const char* who, std::string_view password, const std::filesystem::path& source,
                   const std::filesystem::path& destination, AppLog* log) {
  if (password.empty()) {
    writeIfLogged(log, kLogWarn, "[%s] password is null.", who);
    return kCodecNoPassword;
  }
  if (!platform::isValidUtf8(password)) {
    writeIfLogged(log, kLogWarn, "[%s] password is not valid UTF-8.", who);
    return kCodecNoPassword;
  }
  if (source.empty()) {
    writeIfLogged(log, kLogWarn, "[%s] psrc is null.", who);
    return kCodecNoSource;
  }
  if (destination.empty()) {
    writeIfLogged(log, kLogWarn, "[%s] pdst is null.", who);
    return kCodecNoDestination;
  }
  return kCodecOk;
}

mode_t modeOf(int fd) {
  struct stat st = {};
  return ::fstat(fd, &st) == 0 ? st.st_mode : 0600;
}

std::uint64_t sizeOf(int fd) {
  struct stat st = {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

int encryptfile(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log,
                const platform::RandomSource& random) {
  if (const int bad = checkArguments("encryptfile", password, source, destination, log); bad != kCodecOk) return bad;

  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) {
    writeIfLogged(log, kLogWarn, "[encryptfile] open %s failed.", source.c_str());
    return kCodecIoError;
  }
  if (!overwrite && platform::nameExists(destination)) {
    writeIfLogged(log, kLogWarn, "[encryptfile] %s already exist.", destination.c_str());
    (void)platform::makeReadOnly(destination);
    return kCodecExists;
  }
  // Written with the owner's write bit, made read-only below: access is never widened.
  platform::UniqueFd out =
      platform::createForWriting(destination, platform::archiveOnlyMode(modeOf(in.get()) & 0777), overwrite);
  if (!out) {
    writeIfLogged(log, kLogWarn, "[encryptfile] open %s failed.", destination.c_str());
    return kCodecIoError;
  }

  int result = kCodecOk;
  LockedFileWriter writer(out.get());
  if (writer.begin(password, sizeOf(in.get()), random) != LockedFileWriter::Status::Ok) {
    writeIfLogged(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    result = kCodecIoError;
  }
  platform::SecretBytes buffer(kCopyBufferSize);  // plain bytes
  while (result == kCodecOk) {
    const ssize_t got = platform::readFully(in.get(), buffer);
    if (got < 0) {
      writeIfLogged(log, kLogError, "[encryptfile] when read %s, an file io error occurs.", source.c_str());
      result = kCodecIoError;
    } else if (got > 0 && !writer.write(std::span(buffer.data(), static_cast<std::size_t>(got)))) {
      writeIfLogged(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
      result = kCodecIoError;
    } else if (static_cast<std::size_t>(got) < buffer.size()) {
      break;
    }
  }
  if (result == kCodecOk && !writer.finish()) {
    writeIfLogged(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    result = kCodecIoError;
  }
  (void)platform::makeReadOnly(out.get());
  if (!out.close() && result == kCodecOk) {
    writeIfLogged(log, kLogError, "[encryptfile] when write %s, an file io error occurs.", destination.c_str());
    result = kCodecIoError;
  }
  return result;
}

int decryptfile(std::string_view password, const std::filesystem::path& source,
                const std::filesystem::path& destination, bool overwrite, AppLog* log) {
  if (source.empty()) {
    writeIfLogged(log, kLogWarn, "[decryptfile] psrc is null.");
    return kCodecNoSource;
  }
  if (!islockedfile(source)) return kCodecNotLocked;
  (void)platform::makeArchiveOnly(source);
  if (const int bad = checkArguments("decryptfile", password, source, destination, log); bad != kCodecOk) return bad;

  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) {
    writeIfLogged(log, kLogWarn, "[decryptfile] open %s failed.", source.c_str());
    return kCodecIoError;
  }
  if (!overwrite && platform::nameExists(destination)) {
    writeIfLogged(log, kLogWarn, "[decryptfile] %s already exist.", destination.c_str());
    return kCodecExists;
  }
  platform::UniqueFd out =
      platform::createForWriting(destination, platform::archiveOnlyMode(modeOf(in.get()) & 0777), overwrite);
  if (!out) {
    writeIfLogged(log, kLogWarn, "[decryptfile] open %s failed.", destination.c_str());
    return kCodecIoError;
  }
  LockedFileHeader header;
  if (!loadheader(in.get(), source, &header, log)) {
    writeIfLogged(log, kLogWarn, "[decryptfile] load headder failed.");
    return kCodecIoError;
  }

  LockedFileReader reader(in.get(), password, header);
  platform::SecretBytes buffer(kCopyBufferSize);  // plain bytes
  bool writeFailed = false;
  for (;;) {
    const ssize_t got = reader.read(buffer);
    if (got == 0) break;
    if (got < 0) {
      if (reader.status() == LockedFileReader::Status::ReadError)
        writeIfLogged(log, kLogError, "[decryptfile] when read %s, a file io error occurs.", source.c_str());
      break;
    }
    if (!platform::writeFully(out.get(), std::span(buffer.data(), static_cast<std::size_t>(got)))) {
      writeIfLogged(log, kLogError, "[decryptfile] when write %s, a file io error occurs.", destination.c_str());
      writeFailed = true;
      break;
    }
  }
  if (!out.close() && !writeFailed) {
    writeIfLogged(log, kLogError, "[decryptfile] when write %s, a file io error occurs.", destination.c_str());
    writeFailed = true;
  }
  if (writeFailed) return kCodecIoError;
  return reader.complete() ? kCodecOk : kCodecSizeMismatch;
}

}  // namespace mirolvanta
