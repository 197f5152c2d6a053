#include "compress/ParallelGzipDeflater.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <exception>
#include <thread>
#include <vector>
#include <zlib.h>

#include "platform/ByteOrder.h"
#include "platform/FaultInjection.h"
#include "platform/ScopeExit.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {
namespace {

// The header zlib's gzip writer puts first: no name, no time, this platform's OS byte.
// A modification time, when given, goes into bytes 4-7.
constexpr std::size_t kTimeOffset = 4;
constexpr std::uint8_t kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
// An empty final block (fixed Huffman codes), for an input that ended on a chunk boundary.
constexpr std::uint8_t kEmptyFinalBlock[2] = {0x03, 0x00};
constexpr int kRawWindowBits = -15;
constexpr int kMemLevel = 8;

struct Chunk {
  platform::SecretBytes input;       // plain bytes
  platform::SecretBytes dictionary;  // the 32 KiB of input before this chunk
  std::vector<std::uint8_t> output;
  bool last = false;
  bool ok = false;
  std::uint32_t crc = 0;
};

// Pieces of a chunk that deflate cannot shrink (compressed or encrypted data, media)
// are stored instead: deflating them at the default level costs most of the time of a
// lock and gains nothing. Deflate gains in two ways, and a piece is stored only when
// neither can give more than about half a percent: its bytes must be spread nearly
// evenly (what Huffman coding could gain) and almost none of them may repeat earlier
// bytes within deflate's 32 KiB window (what back-references could gain). A repeat
// further back than the piece's own 64 KiB is out of deflate's reach as well.
constexpr std::size_t kPieceSize = 64 * 1024;
constexpr double kRandomLookingBitsPerByte = 7.95;
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::size_t kMinRepeat = 8;

double bitsPerByte(std::span<const std::uint8_t> piece) {
  std::array<std::uint32_t, 256> counts{};
  for (const std::uint8_t byte : piece) ++counts[byte];
  double bits = 0;
  const double total = static_cast<double>(piece.size());
  for (const std::uint32_t count : counts) {
    if (count == 0) continue;
    const double p = count / total;
    bits -= p * std::log2(p);
  }
  return bits;
}

class IncompressibleTest {
 public:
  bool operator()(std::span<const std::uint8_t> piece) {
    return piece.size() >= 1024 && bitsPerByte(piece) >= kRandomLookingBitsPerByte &&
           repeatedBytes(piece) * 200 < piece.size();
  }

 private:
  static constexpr int kHashBits = 14;
  static constexpr std::size_t kLookupStride = 4;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Bytes in runs of at least 8 that repeat bytes at most 32 KiB before them, found
  // as a fast LZ compressor finds them: one hash table of the last position of each
  // 8-byte sequence.
  std::size_t repeatedBytes(std::span<const std::uint8_t> piece) {
    std::fill(m_last.begin(), m_last.end(), kNone);
    const std::uint8_t* p = piece.data();
    const std::size_t n = piece.size();
    std::size_t repeated = 0;
    for (std::size_t i = 0; i + kMinRepeat <= n;) {
      const std::uint32_t hash = hashAt(p + i);
      const std::uint32_t earlier = m_last[hash];
      m_last[hash] = static_cast<std::uint32_t>(i);
      // Every position goes into the table, but only every fourth looks a repeat up:
      // a repeat long enough to matter is still met at one of them.
      if (i % kLookupStride == 0 && earlier != kNone && i - earlier <= kWindow &&
          std::memcmp(p + earlier, p + i, kMinRepeat) == 0) {
        std::size_t length = kMinRepeat;
        while (i + length < n && p[earlier + length] == p[i + length]) ++length;
        repeated += length;
        for (const std::size_t end = i + length; i < end && i + kMinRepeat <= n; ++i)
          m_last[hashAt(p + i)] = static_cast<std::uint32_t>(i);
        continue;
      }
      ++i;
    }
    return repeated;
  }

  static std::uint32_t hashAt(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return static_cast<std::uint32_t>((word * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
  }

  std::vector<std::uint32_t> m_last = std::vector<std::uint32_t>(std::size_t{1} << kHashBits);
};

void compressChunk(Chunk& chunk) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return;
  if (!chunk.dictionary.empty())
    deflateSetDictionary(&stream, chunk.dictionary.data(), static_cast<uInt>(chunk.dictionary.size()));
  // Room for the worst case, plus a block boundary for every change of level.
  const std::size_t pieces = chunk.input.size() / kPieceSize + 1;
  chunk.output.resize(deflateBound(&stream, static_cast<uLong>(chunk.input.size())) + 16 * pieces + 16);
  stream.next_out = chunk.output.data();
  stream.avail_out = static_cast<uInt>(chunk.output.size());
  IncompressibleTest incompressible;
  int level = Z_DEFAULT_COMPRESSION;
  bool ok = true;
  for (std::size_t offset = 0; ok && offset < chunk.input.size(); offset += kPieceSize) {
    const std::span<const std::uint8_t> piece(chunk.input.data() + offset,
                                              std::min(kPieceSize, chunk.input.size() - offset));
    const int wanted = incompressible(piece) ? Z_NO_COMPRESSION : Z_DEFAULT_COMPRESSION;
    if (wanted != level) {
      ok = deflateParams(&stream, wanted, Z_DEFAULT_STRATEGY) == Z_OK;
      level = wanted;
    }
    stream.next_in = const_cast<Bytef*>(piece.data());
    stream.avail_in = static_cast<uInt>(piece.size());
    ok = ok && deflate(&stream, Z_NO_FLUSH) == Z_OK && stream.avail_in == 0;
  }
  const int result = ok ? deflate(&stream, chunk.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
  chunk.ok = ok && (chunk.last ? result == Z_STREAM_END : result == Z_OK);
  chunk.output.resize(chunk.output.size() - stream.avail_out);
  deflateEnd(&stream);
  chunk.crc = static_cast<std::uint32_t>(crc32(0L, chunk.input.data(), static_cast<uInt>(chunk.input.size())));
}

}  // namespace

struct ParallelGzipDeflater::Impl {
  Impl(ByteSink& sink, unsigned count, std::uint32_t mtime) : out(sink), threads(std::max(1u, count)) {
    std::copy(std::begin(kGzipHeader), std::end(kGzipHeader), header);
    platform::storeLE32(header + kTimeOffset, mtime);
  }

  // Compresses the chunks gathered so far, in parallel, and writes them in order.
  bool flushRound() {
    if (round.empty()) return true;
    // An exception of a worker is kept with its chunk and thrown here, on the thread
    // that owns the item, once every worker has ended.
    std::vector<std::exception_ptr> failures(round.size());
    const auto compressGuarded = [&](std::size_t i) noexcept {
      try {
        platform::faults::throwPoint();
        compressChunk(round[i]);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    };
    std::vector<std::thread> workers;
    const platform::ScopeExit joinWorkers([&]() noexcept {
      for (auto& worker : workers) worker.join();
    });
    workers.reserve(round.size());
    for (std::size_t i = 1; i < round.size(); ++i) workers.emplace_back(compressGuarded, i);
    compressGuarded(0);
    for (auto& worker : workers) worker.join();
    workers.clear();
    for (const auto& failure : failures)
      if (failure) std::rethrow_exception(failure);
    for (auto& chunk : round) {
      if (!chunk.ok || !out.write(chunk.output)) return ok = false;
      crc = crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.input.size()));
      length += chunk.input.size();
    }
    round.clear();
    return true;
  }

  // Closes the chunk being filled and starts the next one with its dictionary.
  bool closeChunk(bool last) {
    Chunk& done = round.back();
    done.last = last;
    platform::SecretBytes tail;
    tail.append(std::span(done.input.end() - static_cast<long>(std::min(done.input.size(), kDictionarySize)),
                          done.input.end()));
    if (round.size() == threads || last) {
      if (!flushRound()) return false;
    }
    if (!last) {
      round.emplace_back();
      round.back().dictionary = std::move(tail);
      round.back().input.reserve(kChunkSize);
    }
    return true;
  }

  ByteSink& out;
  unsigned threads;
  std::uint8_t header[sizeof kGzipHeader];
  std::vector<Chunk> round;
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  std::uint64_t length = 0;
  bool ok = true;
  bool started = false;
  bool finished = false;
};

ParallelGzipDeflater::ParallelGzipDeflater(ByteSink& out, unsigned threads, std::uint32_t mtime)
    : m_impl(std::make_unique<Impl>(out, threads, mtime)) {
  m_impl->round.emplace_back();
  m_impl->round.back().input.reserve(kChunkSize);
}

ParallelGzipDeflater::~ParallelGzipDeflater() = default;

bool ParallelGzipDeflater::write(std::span<const std::uint8_t> plain) {
  Impl& s = *m_impl;
  if (!s.ok || s.finished) return false;
  if (!s.started) {
    s.started = true;
    if (!s.out.write(s.header)) return s.ok = false;
  }
  while (!plain.empty()) {
    Chunk& filling = s.round.back();
    const std::size_t take = std::min(plain.size(), kChunkSize - filling.input.size());
    filling.input.append(plain.first(take));
    plain = plain.subspan(take);
    if (filling.input.size() == kChunkSize && !s.closeChunk(false)) return false;
  }
  return true;
}

bool ParallelGzipDeflater::finish() {
  Impl& s = *m_impl;
  if (!s.ok || s.finished) return false;
  s.finished = true;
  if (!s.started && !s.out.write(s.header)) return s.ok = false;
  if (!s.round.back().input.empty()) {
    // The chunk being filled is the last one: it carries the final block.
    if (!s.closeChunk(true)) return false;
  } else {
    // The input ended on a chunk boundary (or was empty): an empty final block ends it.
    s.round.pop_back();
    if (!s.flushRound() || !s.out.write(kEmptyFinalBlock)) return s.ok = false;
  }
  std::uint8_t trailer[8];
  platform::storeLE32(trailer, s.crc);
  platform::storeLE32(trailer + 4, static_cast<std::uint32_t>(s.length));  // ISIZE: length mod 2^32
  return s.ok = s.out.write(trailer);
}

}  // namespace mirolvanta
