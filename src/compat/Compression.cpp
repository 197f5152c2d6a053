/*
 * Copies a file through zlib's gzip file functions in 64 KiB pieces. compressfile reads the source
 * with the platform layer and writes through a CGZip opened for writing; decompressfile checks the
 * two magic bytes, reads through a CGZip and writes with writeFully. Each returns success only
 * when its loop and the gzip Close both succeed.
 */
#include "compat/Compression.h"

#include <vector>

#include "compat/GZip.h"
#include "platform/OpenFile.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

// Opens the file on its own, apart from CGZip; a file that cannot be opened or is shorter than two
// bytes counts as not gzip.
bool beginsWithGzipMagic(const std::filesystem::path& path) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  std::uint8_t head[2] = {};
  return fd && platform::readFully(fd.get(), head) == 2 && head[0] == kGzipMagic[0] && head[1] == kGzipMagic[1];
}

}  // namespace

bool compressfile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  platform::UniqueFd in = platform::openRegularForReading(source);
  if (!in) return false;
  zlib::CGZip gzip;
  if (!gzip.Open(destination, zlib::kModeWrite)) return false;

  std::vector<std::uint8_t> buffer(kPieceSize);
  bool result = true;
  for (;;) {
    const ssize_t got = platform::readFully(in.get(), buffer);
    if (got < 0) {
      result = false;
      break;
    }
    if (got > 0 && !gzip.Write(buffer.data(), static_cast<std::size_t>(got))) {
      result = false;
      break;
    }
    // A read shorter than the buffer ends the loop: a source of exactly 64 KiB takes a second pass
    // that reads 0 bytes, writes nothing and stops here.
    if (static_cast<std::size_t>(got) < buffer.size()) break;  // end of file
  }
  return gzip.Close() && result;
}

bool decompressfile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  // zlib passes non-gzip input through unchanged; such input is refused here instead.
  if (!beginsWithGzipMagic(source)) return false;
  zlib::CGZip gzip;
  if (!gzip.Open(source, zlib::kModeRead)) return false;
  platform::UniqueFd out = platform::createForWriting(destination, 0600, true);
  if (!out) return false;

  std::vector<std::uint8_t> buffer(kPieceSize);
  bool result = true;
  for (;;) {
    const int got = gzip.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) {
      result = false;
      break;
    }
    if (got > 0 && !platform::writeFully(out.get(), std::span(buffer.data(), static_cast<std::size_t>(got)))) {
      result = false;
      break;
    }
    if (got == 0) {
      // End of data: a clean end, or a stream cut short (Z_BUF_ERROR) or damaged.
      result = gzip.LastError() == Z_OK && gzip.AtEnd();
      break;
    }
  }
  // Both closes always run, even after a failed loop, and either failing turns the result false.
  result = out.close() && result;
  return gzip.Close() && result;
}

}  // namespace mirolvanta
