/*
 * Inspects locked files on disk without unlocking them. islockedfile reads only the first four
 * bytes, for the magic and the version, and combines them with the file's size. loadheader reads
 * and parses the whole header at offset 0. checkLockedFile runs the shape test, loads the header,
 * then asks checkHeader, so a wrong password is told apart from a file that is no locked file at
 * all. That path opens the file twice.
 */
#include "lockedfile/LockedFileProbe.h"

#include <sys/stat.h>

#include "lockedfile/HeaderSeal.h"
#include "platform/AppLog.h"
#include "platform/ByteOrder.h"
#include "platform/OpenFile.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

// A failed fstat gives size 0, which is below the minimum length the shape test requires.
std::uint64_t sizeOf(int fd) {
  struct stat st = {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

bool loadheader(int fd, const std::filesystem::path& path, LockedFileHeader* header, AppLog* log) {
  if (header == nullptr || path.empty()) {
    writeIfLogged(log, kLogWarn, "[loadheader] filename or fileheader pointer is null.");
    return false;
  }
  LockedFileHeader::Bytes bytes{};
  // pread at offset 0 leaves the descriptor's position untouched; any short read counts as
  // failure.
  if (platform::preadFully(fd, bytes, 0) != static_cast<ssize_t>(bytes.size())) {
    writeIfLogged(log, kLogWarn, "[loadheader] read file %s failed.", path.c_str());
    return false;
  }
  *header = LockedFileHeader::parse(bytes);
  writeIfLogged(log, kLogInfo, "[loadheader] open file %s success.", path.c_str());
  return true;
}

bool loadheader(const std::filesystem::path& path, LockedFileHeader* header, AppLog* log) {
  if (header == nullptr || path.empty()) {
    writeIfLogged(log, kLogWarn, "[loadheader] filename or fileheader pointer is null.");
    return false;
  }
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd) {
    writeIfLogged(log, kLogWarn, "[loadheader] open file failed.");
    return false;
  }
  return loadheader(fd.get(), path, header, log);
}

bool islockedfile(const std::filesystem::path& path) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  if (!fd) return false;
  std::uint8_t head[4];
  // Also false for a file shorter than four bytes.
  if (platform::preadFully(fd.get(), head, 0) != 4) return false;
  LockedFileHeader header;
  // Only magic and version are filled; the other fields keep their defaults and are not consulted.
  header.magic = platform::loadLE16(head + format::kMagicOffset);
  header.version = platform::loadLE16(head + format::kVersionOffset);
  return header.hasKnownMagicAndVersion() && format::hasLockedFileShape(sizeOf(fd.get()));
}

PasswordVerdict checkLockedFile(const std::filesystem::path& path, std::string_view password) {
  LockedFileHeader header;
  // No log: this probe writes no messages.
  if (!islockedfile(path) || !loadheader(path, &header, nullptr)) return PasswordVerdict::Unreadable;
  return checkHeader(password, header) ? PasswordVerdict::Opens : PasswordVerdict::WrongPassword;
}

}  // namespace mirolvanta
