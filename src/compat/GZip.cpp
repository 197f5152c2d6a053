#include "compat/GZip.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace mirolvanta::zlib {

namespace {
// zlib's own buffers; larger than its 8 KiB default so big files move faster. The
// bytes written do not depend on it.
constexpr unsigned kLibraryBufferSize = 64 * 1024;
// ReadAll collects the rest of the stream in pieces of the compressed length, bounded
// so that a large file does not ask for one huge allocation per piece.
constexpr std::int64_t kMaxReadAllPiece = 1 << 20;
}  // namespace

CZipper::~CZipper() = default;

bool CZipper::SetMode(int mode) {
  m_intMode = mode;
  return true;
}

CGZip::~CGZip() { Close(); }

bool CGZip::Open(const std::filesystem::path& path, int mode) {
  if (IsOpen()) return false;
  gzFile handle = nullptr;
  if (mode == kModeWrite) {
    handle = gzopen(path.c_str(), "wb");
  } else if (mode == kModeRead) {
    struct stat st = {};
    if (::access(path.c_str(), W_OK) == 0 && ::stat(path.c_str(), &st) == 0) {
      m_intCompressedLength = st.st_size;
      handle = gzopen(path.c_str(), "rb");
    }
  }
  m_file.reset(handle);
  if (handle != nullptr) gzbuffer(handle, kLibraryBufferSize);
  SetMode(handle != nullptr ? mode : kModeClosed);
  if (handle != nullptr && mode == kModeWrite) ApplyParams();
  return handle != nullptr;
}

bool CGZip::AtEnd() const { return !IsOpen() || gzeof(m_file.get()) != 0; }

bool CGZip::Close() {
  if (!IsOpen()) return false;
  // gzclose flushes and, when writing, appends the CRC-32 and length trailer.
  const int result = gzclose(m_file.release());
  return result == Z_OK;
}

bool CGZip::IsOpen() const { return m_file != nullptr; }

bool CGZip::Write(const void* bytes, std::size_t count) {
  if (!IsOpen() || m_intMode != kModeWrite) return false;
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX));
    if (gzwrite(m_file.get(), data, piece) != static_cast<int>(piece)) return false;
    data += piece;
    count -= piece;
  }
  return true;
}

bool CGZip::WriteText(std::string_view text) { return Write(text.data(), text.size()); }

int CGZip::Read(void* buffer, unsigned capacity) {
  if (!IsOpen() || m_intMode != kModeRead) return 0;
  return gzread(m_file.get(), buffer, std::min<unsigned>(capacity, INT_MAX));
}

bool CGZip::ReadAll(std::vector<std::uint8_t>& out) {
  out.clear();
  if (!IsOpen() || m_intMode != kModeRead || m_intCompressedLength == 0) return false;
  const auto piece = static_cast<unsigned>(std::min(m_intCompressedLength, kMaxReadAllPiece));
  for (;;) {
    const std::size_t used = out.size();
    out.resize(used + piece);
    const int got = Read(out.data() + used, piece);
    if (got < 0 || (got == 0 && LastError() != Z_OK)) {
      out.clear();
      out.shrink_to_fit();
      return false;
    }
    out.resize(used + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  return !out.empty();
}

bool CGZip::ApplyParams() {
  if (!IsOpen() || m_intMode != kModeWrite) return false;
  return gzsetparams(m_file.get(), m_intLevel, m_intStrategy) == Z_OK;
}

int CGZip::LastError() const {
  if (!IsOpen()) return Z_OK;
  int error = Z_OK;
  gzerror(m_file.get(), &error);
  return error;
}

}  // namespace mirolvanta::zlib
