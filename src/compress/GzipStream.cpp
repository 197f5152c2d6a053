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

}  // namespace

struct GzipDeflater::Impl {
  Impl(ByteSink& sink, const std::optional<FileTime>& time) : out(sink), buffer(kOutBufferSize) {
    if (time) {
      platform::storeLE32(timeField, gzipTimeField(time->seconds));
      extra = gzipTimeExtra(*time);
    }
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
      if (!pass(stream.total_out - produced, produced)) return ok = false;
      if (result == Z_STREAM_END) return true;
    } while (stream.avail_out == 0 || (flush == Z_FINISH));
    return true;
  }

  // zlib writes no time; the time is put into the header as its bytes pass, so that
  // every other byte stays exactly what zlib writes (deflateSetHeader would also set
  // the OS byte and the flags from its own record). `offset` is where the produced
  // bytes stand in zlib's output.
  bool pass(uLong offset, std::size_t produced) {
    using namespace gzipheader;
    std::size_t headBytes = 0;  // of the fixed header, in this piece
    for (; headBytes < produced && offset + headBytes < kFixedSize; ++headBytes) {
      const uLong at = offset + headBytes;
      if (at >= kTimeOffset && at < kTimeOffset + sizeof timeField) buffer[headBytes] = timeField[at - kTimeOffset];
      if (at == kFlagsOffset && !extra.empty()) buffer[headBytes] |= kFlagExtra;
    }
    if (produced == 0) return true;
    if (extra.empty() || headBytes == 0 || offset + headBytes != kFixedSize)
      return out.write(std::span(buffer.data(), produced));
    // The extra field goes right after the fixed header.
    return out.write(std::span(buffer.data(), headBytes)) && out.write(extra) &&
           (headBytes == produced || out.write(std::span(buffer.data() + headBytes, produced - headBytes)));
  }

  ByteSink& out;
  z_stream stream{};
  std::vector<std::uint8_t> buffer;
  std::uint8_t timeField[4] = {};
  std::vector<std::uint8_t> extra;  // XLEN and the time subfield, when MTIME is not enough
  bool ok = true;
  bool finished = false;
};

GzipDeflater::GzipDeflater(ByteSink& out, std::optional<FileTime> time) : m_impl(std::make_unique<Impl>(out, time)) {}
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

// Each member's header is read here (ISA-L's own header reader loses track of an extra
// field cut between two calls); ISA-L inflates the body and checks the trailer's CRC-32
// and length. Several members in a row are read one by one.
struct GzipInflater::Impl {
  explicit Impl(ByteSink& sink) : out(sink), buffer(kInflateBufferSize), state(std::make_unique<inflate_state>()) {}
  // The state holds the last 32 KiB of plain output (its window).
  ~Impl() { platform::secureWipe(state.get(), sizeof *state); }

  void startBody() {
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP_NO_HDR_VER;
    inBody = true;
  }

  // Reads header bytes from `input`; gives how many it used, or nothing on a refusal
  // (status set).
  std::optional<std::size_t> readHeader(std::span<const std::uint8_t> input) {
    const std::size_t used = header.feed(input);
    switch (header.state()) {
      case GzipHeaderReader::State::Reading: return used;
      case GzipHeaderReader::State::Complete:
        if (!anyMember) firstTime = header.time();
        startBody();
        return used;
      case GzipHeaderReader::State::NotGzip:
        // Foreign input is told apart from damage: only a first member can be foreign.
        status = anyMember ? Status::Damaged : Status::NotGzip;
        return std::nullopt;
      case GzipHeaderReader::State::Invalid: status = Status::Damaged; return std::nullopt;
    }
    return std::nullopt;
  }

  // Inflates from `input` until it is used up or the member ends; gives how many bytes
  // it used, or nothing on a failure (status set).
  std::optional<std::size_t> inflateBody(std::span<const std::uint8_t> input) {
    inflate_state& st = *state;
    st.next_in = const_cast<std::uint8_t*>(input.data());  // ISA-L does not write through it
    st.avail_in = static_cast<std::uint32_t>(input.size());
    for (;;) {
      const std::uint32_t inBefore = st.avail_in;
      st.next_out = buffer.data();
      st.avail_out = static_cast<std::uint32_t>(buffer.size());
      if (isal_inflate(&st) != ISAL_DECOMP_OK) {
        status = Status::Damaged;
        return std::nullopt;
      }
      const std::size_t produced = buffer.size() - st.avail_out;
      if (produced > 0) {
        plainBytes += produced;
        if (!out.write(std::span(buffer.data(), produced))) {
          status = Status::SinkFailed;
          return std::nullopt;
        }
      }
      if (st.block_state == ISAL_BLOCK_FINISH) {
        inBody = false;
        anyMember = true;
        header.reset();
        break;
      }
      if (st.avail_out != 0 && st.avail_in == 0) break;  // needs more input
      if (produced == 0 && st.avail_in == inBefore) {
        // Room for output and input left, yet nothing moved: not a stream ISA-L can go on with.
        status = Status::Damaged;
        return std::nullopt;
      }
    }
    return input.size() - st.avail_in;
  }

  ByteSink& out;
  platform::SecretBytes buffer;  // plain bytes on their way out
  std::unique_ptr<inflate_state> state;
  Status status = Status::Ok;
  GzipHeaderReader header;  // of the member being read
  std::optional<FileTime> firstTime;
  bool inBody = false;
  bool anyMember = false;  // a whole member, trailer included, was read
  std::uint64_t plainBytes = 0;
};

GzipInflater::GzipInflater(ByteSink& out) : m_impl(std::make_unique<Impl>(out)) {}
GzipInflater::~GzipInflater() = default;

GzipInflater::Status GzipInflater::status() const { return m_impl->status; }
std::uint64_t GzipInflater::plainBytes() const { return m_impl->plainBytes; }
std::optional<FileTime> GzipInflater::modificationTime() const { return m_impl->firstTime; }

bool GzipInflater::write(std::span<const std::uint8_t> compressed) {
  Impl& s = *m_impl;
  if (s.status != Status::Ok) return false;
  while (!compressed.empty()) {
    const std::span piece = compressed.first(std::min<std::size_t>(compressed.size(), UINT32_MAX));
    const std::optional<std::size_t> used = s.inBody ? s.inflateBody(piece) : s.readHeader(piece);
    if (!used) return false;
    compressed = compressed.subspan(*used);
  }
  return true;
}

bool GzipInflater::finish() {
  Impl& s = *m_impl;
  if (s.status != Status::Ok) return false;
  // Fewer bytes than the magic: nothing that could be gzip.
  if (!s.anyMember && s.header.fixedSeen() < sizeof kGzipMagic) {
    s.status = Status::NotGzip;
    return false;
  }
  // The input must end right after a member's trailer.
  if (s.inBody || s.header.fixedSeen() > 0) {
    s.status = Status::Damaged;
    return false;
  }
  return true;
}

}  // namespace mirolvanta
