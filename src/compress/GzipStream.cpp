#include "compress/GzipStream.h"
#include "platform/SecureBuffer.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include "platform/ByteOrder.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kOutBufferSize = 64 * 1024;
constexpr std::size_t kInflateBufferSize = 256 * 1024;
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
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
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

// Inflating runs on ISA-L, which reads the gzip header, inflates and checks the
// trailer's CRC-32 and length itself; several members in a row are read one by one.
struct GzipInflater::Impl {
  explicit Impl(ByteSink& sink) : out(sink), buffer(kInflateBufferSize), state(std::make_unique<inflate_state>()) {
    startMember();
  }
  // The state holds the last 32 KiB of plain output (its window).
  ~Impl() { platform::secureWipe(state.get(), sizeof *state); }

  void startMember() {
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
  }

  ByteSink& out;
  platform::SecretBytes buffer;  // plain bytes on their way out
  std::unique_ptr<inflate_state> state;
  Status status = Status::Ok;
  std::uint8_t head[kTimeEnd] = {};
  std::size_t headSeen = 0;  // bytes of the first member's header seen so far, up to MTIME
  bool memberEnded = false;  // the last member's trailer was read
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
  inflate_state& st = *s.state;
  while (done < compressed.size()) {
    const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(compressed.size() - done, UINT32_MAX));
    st.next_in = const_cast<std::uint8_t*>(compressed.data() + done);  // ISA-L does not write through it
    st.avail_in = piece;
    for (;;) {
      if (s.memberEnded) {
        if (st.avail_in == 0) break;
        // More input after a complete member: it must be another gzip member, which
        // ISA-L checks when it reads that member's header.
        std::uint8_t* const next = st.next_in;
        const std::uint32_t left = st.avail_in;
        s.startMember();
        st.next_in = next;
        st.avail_in = left;
        s.memberEnded = false;
      }
      const std::uint32_t inBefore = st.avail_in;
      st.next_out = s.buffer.data();
      st.avail_out = static_cast<std::uint32_t>(s.buffer.size());
      if (isal_inflate(&st) != ISAL_DECOMP_OK) {
        s.status = Status::Damaged;
        return false;
      }
      const std::size_t produced = s.buffer.size() - st.avail_out;
      if (produced > 0) {
        s.plainBytes += produced;
        if (!s.out.write(std::span(s.buffer.data(), produced))) {
          s.status = Status::SinkFailed;
          return false;
        }
      }
      if (st.block_state == ISAL_BLOCK_FINISH) {
        s.memberEnded = true;
        s.anyMember = true;
        continue;
      }
      if (st.avail_out != 0 && st.avail_in == 0) break;  // needs more input
      if (produced == 0 && st.avail_in == inBefore) {
        // Room for output and input left, yet nothing moved: not a stream ISA-L can go on with.
        s.status = Status::Damaged;
        return false;
      }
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
