/*
 * Builds and recognises the names the program gives files on disk, and maps between plain, locked,
 * folder and container paths. temporaryName joins kTemporaryPrefix, a 16-digit check that checkOf
 * derives from the random part, a dash, and maketempname's 36-character name. isTemporaryName
 * accepts a name only by recomputing that same check, so the two must keep sharing checkOf and
 * kCheckDomain. Name-length tests ask pathconf for each folder and fall back to 255 bytes.
 */
#include "fileops/FileNames.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/Sha256.h"

namespace mirolvanta {
namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool haslockedsuffix(const std::filesystem::path& path) { return endsWith(path.native(), kLockedSuffix); }
bool hasfoldersuffix(const std::filesystem::path& path) { return endsWith(path.native(), kFolderSuffix); }

bool isfolder(const std::filesystem::path& path) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  return S_ISDIR(st.st_mode);
}

std::string maketempname(const platform::RandomSource& random) {
  std::array<std::uint8_t, 16> guid{};
  if (!random(guid)) throw std::runtime_error("no random bytes for a temporary name");
  // Joins the first four bytes big-endian: bytes 12 34 56 78 give 0x12345678, which prints as
  // "12345678".
  const unsigned long data1 = (static_cast<unsigned long>(guid[0]) << 24) | (guid[1] << 16) | (guid[2] << 8) | guid[3];
  const unsigned data2 = static_cast<unsigned>((guid[4] << 8) | guid[5]);
  const unsigned data3 = static_cast<unsigned>((guid[6] << 8) | guid[7]);
  // 8 + 4 + 4 + 16 hex digits + ".tmp" is 36 characters, and one more byte holds the terminator.
  char name[kTempNameLength + 1];
  std::snprintf(name, sizeof name, "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X.tmp", data1, data2, data3, guid[8],
                guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
  return name;
}

bool isTempName(std::string_view fileName) {
  if (fileName.size() < kTempNameLength || !endsWith(fileName, ".tmp")) return false;
  // Takes the 32 digits ahead of ".tmp" from the end, so any text before them passes.
  const std::string_view digits = fileName.substr(fileName.size() - kTempNameLength, 32);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Digits 12 to 15 are the third group, which %04x prints in lower case; every other digit must
    // be upper case.
    const bool lowerGroup = i >= 12 && i < 16;
    if (!(lowerGroup ? isLowerHex(digits[i]) : isUpperHex(digits[i]))) return false;
  }
  return true;
}

namespace {

constexpr std::size_t kCheckDigits = 16;
constexpr std::string_view kCheckDomain = "mirolvanta temporary output\n";

// Hashes the domain line followed by the random part, so the same random part always yields the
// same check.
std::string checkOf(std::string_view randomPart) {
  std::string input(kCheckDomain);
  input += randomPart;
  const Sha256Digest digest = Sha256::of(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string check;
  // The first 8 digest bytes become 16 lower-case digits, high nibble first: byte 0xA7 gives "a7".
  for (std::size_t i = 0; i < kCheckDigits / 2; ++i) {
    check += kHex[digest[i] >> 4];
    check += kHex[digest[i] & 15];
  }
  return check;
}

}  // namespace

std::string temporaryName(const platform::RandomSource& random) {
  const std::string randomPart = maketempname(random);
  return std::string(kTemporaryPrefix) + checkOf(randomPart) + "-" + randomPart;
}

bool isTemporaryName(std::string_view fileName) {
  // 12 prefix characters + 16 check digits + 1 dash + 36 gives exactly 65.
  const std::size_t length = kTemporaryPrefix.size() + kCheckDigits + 1 + kTempNameLength;
  if (fileName.size() != length || fileName.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  const std::string_view check = fileName.substr(kTemporaryPrefix.size(), kCheckDigits);
  const std::string_view randomPart = fileName.substr(length - kTempNameLength);
  // A name of the right shape whose check does not match the recomputed one is rejected.
  return fileName[kTemporaryPrefix.size() + kCheckDigits] == '-' && isTempName(randomPart) &&
         randomPart.size() == kTempNameLength && checkOf(randomPart) == check;
}

std::filesystem::path lockedPathFor(const std::filesystem::path& plain) {
  return std::filesystem::path(plain.native() + std::string(kLockedSuffix));
}

std::filesystem::path containerPathFor(const std::filesystem::path& folder) {
  return std::filesystem::path(folder.native() + std::string(kFolderSuffix));
}

// Cuts by length only and does not compare the text, so callers first test haslockedsuffix:
// "a.txt.mirolvanta" gives "a.txt".
std::filesystem::path plainPathFor(const std::filesystem::path& locked) {
  const std::string& name = locked.native();
  return std::filesystem::path(name.substr(0, name.size() - kLockedSuffix.size()));
}

std::filesystem::path folderPathFor(const std::filesystem::path& container) {
  const std::string& name = container.native();
  return std::filesystem::path(name.substr(0, name.size() - kFolderSuffix.size()));
}

std::size_t longestNameIn(const std::filesystem::path& folder) {
  // A bare name has an empty parent, which means the current folder; pathconf returns -1 when it
  // has no limit to report.
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

bool nameFits(const std::filesystem::path& path) {
  // Counts the bytes of the last component only, against the limit of the folder that would hold
  // it.
  return path.filename().native().size() <= longestNameIn(path.parent_path());
}

std::filesystem::path withoutTrailingSeparators(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string dotNameReason(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name != "." && name != "..") return {};
  std::error_code error;
  // Resolves "." or ".." to the real folder only to name it in the message; on error, or when
  // there is no final name, the parenthesis is left out.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
  std::string reason = "\"" + name.native() + "\" names a folder only from where you are; name the folder itself";
  if (!error && folder.has_filename()) reason += " (" + folder.native() + ")";
  return reason;
}

}  // namespace mirolvanta
