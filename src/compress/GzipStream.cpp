#include "compress/GzipStream.h"
#include "platform/SecureBuffer.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>
#include <zlib.h>

#include "platform/ByteOrder.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kOutBufferSize = 64 * 1024;
constexpr int kGzipWindowBits = 15 + 16;  // 15-bit window, gzip wrapper only
constexpr int kMemLevel = 8;
constexpr std::size_t kTimeOffset = 4;  // MTIME: header bytes 4-7
constexpr std::size_t kTimeEnd = 8;

}  // namespace

std::uint32_t gzipTimeField(std::int64_t secondsSince1970) {
  return secondsSince1970 > 0 && secondsSince1970 <= INT64_C(0xFFFFFFFF) ? static_cast<std::uint32_t>(secondsSince1970)
                                                                         : 0;
}

struct GzipDeflater::Impl {
  Impl(ByteSink& sink, std::uint32_t time) : out(sink), buffer(kOutBufferSize) {
    platform::storeLE32(timeField, time);
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib: deflateInit2 failed");
  }
  ~Impl() { deflateEnd(&stream); }

  bool run(int flush) {
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      const int result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) return ok = false;
      const std::size_t produced = buffer.size() - stream.avail_out;
      stampTime(stream.total_out - produced, produced);
      if (produced > 0 && !out.write(std::span(buffer.data(), produced))) return ok = false;
      if (result == Z_STREAM_END) return true;
    } while (stream.avail_out == 0 || (flush == Z_FINISH));
    return true;
  }

  // zlib writes MTIME 0; the time is put into the header bytes as they pass, so that
  // every other byte stays exactly what zlib writes (deflateSetHeader would also set
  // the OS byte and the flags from its own record).
  void stampTime(uLong offset, std::size_t produced) {
    for (std::size_t i = 0; i < produced && offset + i < kTimeEnd; ++i)
      if (offset + i >= kTimeOffset) buffer[i] = timeField[offset + i - kTimeOffset];
  }

  ByteSink& out;
  z_stream stream{};
  std::vector<std::uint8_t> buffer;
  std::uint8_t timeField[4] = {};
  bool ok = true;
  bool finished = false;
};

GzipDeflater::GzipDeflater(ByteSink& out, std::uint32_t mtime) : m_impl(std::make_unique<Impl>(out, mtime)) {}
GzipDeflater::~GzipDeflater() = default;

bool GzipDeflater::write(std::span<const std::uint8_t> plain) {
  Impl& s = *m_impl;
  if (!s.ok || s.finished) return false;
  std::size_t done = 0;
  while (done < plain.size()) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(plain.size() - done, UINT_MAX));
    s.stream.next_in = const_cast<Bytef*>(plain.data() + done);  // zlib does not write through it
    s.stream.avail_in = piece;
    if (!s.run(Z_NO_FLUSH)) return false;
    done += piece;
  }
  return true;
}

bool GzipDeflater::finish() {
  Impl& s = *m_impl;
  if (!s.ok || s.finished) return false;
  s.finished = true;
  s.stream.next_in = nullptr;
  s.stream.avail_in = 0;
  return s.run(Z_FINISH);
}

struct GzipInflater::Impl {
  explicit Impl(ByteSink& sink) : out(sink), buffer(kOutBufferSize) {
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) throw std::runtime_error("zlib: inflateInit2 failed");
  }
  ~Impl() { inflateEnd(&stream); }

  ByteSink& out;
  z_stream stream{};
  platform::SecretBytes buffer;  // plain bytes on their way out
  Status status = Status::Ok;
  std::uint8_t head[kTimeEnd] = {};
  std::size_t headSeen = 0;   // bytes of the first member's header seen so far, up to MTIME
  bool memberEnded = false;   // the last member's trailer was read
  bool anyMember = false;
  std::uint64_t plainBytes = 0;
};

GzipInflater::GzipInflater(ByteSink& out) : m_impl(std::make_unique<Impl>(out)) {}
GzipInflater::~GzipInflater() = default;

GzipInflater::Status GzipInflater::status() const { return m_impl->status; }
std::uint64_t GzipInflater::plainBytes() const { return m_impl->plainBytes; }
std::uint32_t GzipInflater::modificationTime() const {
  return m_impl->headSeen == kTimeEnd ? platform::loadLE32(m_impl->head + kTimeOffset) : 0;
}

bool GzipInflater::write(std::span<const std::uint8_t> compressed) {
  Impl& s = *m_impl;
  if (s.status != Status::Ok) return false;
  // The magic is checked by hand so that foreign input is told apart from damage; the
  // header bytes up to MTIME are kept for modificationTime() (inflate checks the rest).
  for (std::size_t i = 0; s.headSeen < kTimeEnd && i < compressed.size(); ++i) {
    if (s.headSeen < 2 && compressed[i] != kGzipMagic[s.headSeen]) {
      s.status = Status::NotGzip;
      return false;
    }
    s.head[s.headSeen++] = compressed[i];
  }
  std::size_t done = 0;
  while (done < compressed.size()) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(compressed.size() - done, UINT_MAX));
    s.stream.next_in = const_cast<Bytef*>(compressed.data() + done);
    s.stream.avail_in = piece;
    for (;;) {
      if (s.memberEnded) {
        if (s.stream.avail_in == 0) break;
        // More input after a complete member: it must be another gzip member, which
        // inflate checks when it reads that member's header.
        if (inflateReset(&s.stream) != Z_OK) {
          s.status = Status::Damaged;
          return false;
        }
        s.memberEnded = false;
      }
      s.stream.next_out = s.buffer.data();
      s.stream.avail_out = static_cast<uInt>(s.buffer.size());
      const int result = inflate(&s.stream, Z_NO_FLUSH);
      const std::size_t produced = s.buffer.size() - s.stream.avail_out;
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        s.status = Status::Damaged;
        return false;
      }
      if (produced > 0) {
        s.plainBytes += produced;
        if (!s.out.write(std::span(s.buffer.data(), produced))) {
          s.status = Status::SinkFailed;
          return false;
        }
      }
      if (result == Z_STREAM_END) {
        s.memberEnded = true;
        s.anyMember = true;
        continue;
      }
      if (s.stream.avail_in == 0 && s.stream.avail_out != 0) break;  // needs more input
      if (result == Z_BUF_ERROR && produced == 0) break;
    }
    done += piece;
  }
  return true;
}

bool GzipInflater::finish() {
  Impl& s = *m_impl;
  if (s.status != Status::Ok) return false;
  if (s.headSeen < 2) {
    s.status = Status::NotGzip;
    return false;
  }
  if (!s.memberEnded || !s.anyMember) {
    s.status = Status::Damaged;
    return false;
  }
  return true;
}

}  // namespace mirolvanta
