#include "compress/ParallelGzipDeflater.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>
#include <zlib.h>

#include "compress/ChunkDeflate.h"

#include "platform/ByteOrder.h"
#include "platform/FaultInjection.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {
namespace {

// The header zlib's gzip writer puts first: no name, no time, this platform's OS byte.
// A modification time, when given, goes into MTIME and, where MTIME cannot hold it, into
// the extra field that follows.
constexpr std::uint8_t kGzipHeader[gzipheader::kFixedSize] = {0x1F, 0x8B, 0x08, 0x00, 0x00,
                                                              0x00, 0x00, 0x00, 0x00, 0x03};
// An empty final block (fixed Huffman codes): ends a member whose last part was stored.
constexpr std::uint8_t kEmptyFinalBlock[2] = {0x03, 0x00};
// Chunks in flight beyond one per deflating thread: the one being filled and the one
// being written. Memory stays (threads + 2) chunks of input and of output.
constexpr std::size_t kChunksBeyondThreads = 2;

struct Chunk {
  // Plain bytes: a whole chunk's room from the start, `used` of it filled. (Copying in
  // with memcpy: growing a vector with its own allocator goes byte by byte.)
  platform::SecretBytes input{ParallelGzipDeflater::kChunkSize};
  std::size_t used = 0;
  DeflatedChunk deflated;
  std::uint64_t sequence = 0;
  bool ok = false;
  std::exception_ptr failure;  // thrown while deflating, thrown again by the caller
};
using ChunkPtr = std::unique_ptr<Chunk>;

// Frames the deflated parts as gzip members on the output: a header before the first
// part of each member, the member's CRC-32 and length after its final block.
class MemberFraming {
 public:
  MemberFraming(ByteSink& out, const std::optional<FileTime>& time)
      : m_out(out), m_header(std::begin(kGzipHeader), std::end(kGzipHeader)) {
    if (!time) return;
    platform::storeLE32(m_header.data() + gzipheader::kTimeOffset, gzipTimeField(time->seconds));
    const std::vector<std::uint8_t> extra = gzipTimeExtra(*time);
    if (extra.empty()) return;
    m_header[gzipheader::kFlagsOffset] |= gzipheader::kFlagExtra;
    m_header.insert(m_header.end(), extra.begin(), extra.end());
  }

  bool writeParts(const DeflatedChunk& chunk) {
    std::size_t from = 0;
    for (const DeflatePart& part : chunk.parts) {
      if (!m_memberOpen && !m_out.write(m_header)) return false;
      m_memberOpen = m_anyMember = true;
      if (!m_out.write(std::span(chunk.output.data() + from, part.outputEnd - from))) return false;
      from = part.outputEnd;
      m_crc = static_cast<std::uint32_t>(crc32_combine(m_crc, part.crc, static_cast<z_off_t>(part.plainSize)));
      m_length += part.plainSize;
      if (part.endsMember && !endMember()) return false;
    }
    return true;
  }

  // A member left open (its last part stored), or none at all (empty input), ends with
  // an empty final block.
  bool finish() {
    if (!m_memberOpen && m_anyMember) return true;
    if (!m_memberOpen && !m_out.write(m_header)) return false;
    return m_out.write(kEmptyFinalBlock) && endMember();
  }

 private:
  bool endMember() {
    std::uint8_t trailer[8];
    platform::storeLE32(trailer, m_crc);
    platform::storeLE32(trailer + 4, static_cast<std::uint32_t>(m_length));  // ISIZE: length mod 2^32
    m_memberOpen = false;
    m_crc = 0;
    m_length = 0;
    return m_out.write(trailer);
  }

  ByteSink& m_out;
  std::vector<std::uint8_t> m_header;
  bool m_memberOpen = false;
  bool m_anyMember = false;
  std::uint32_t m_crc = 0;     // of the open member
  std::uint64_t m_length = 0;  // of the open member
};

}  // namespace

// Three kinds of thread share the work. The caller fills chunks and hands them on; the
// deflating threads compress them in any order; one writing thread takes them in order
// and writes them to the sink, so the sink's own work (a locked file's key chain and
// cipher) runs while the next chunks are deflated. Used chunks go back to the caller
// to be filled again: a fixed set of chunks bounds the memory.
struct ParallelGzipDeflater::Impl {
  Impl(ByteSink& sink, unsigned count, const std::optional<FileTime>& time, int deflateLevel)
      : framing(sink, time), level(deflateLevel) {
    const unsigned threads = std::max(1u, count);
    const std::size_t chunks = threads + kChunksBeyondThreads;
    deflated.resize(chunks);
    spare.reserve(chunks);  // returning a chunk never allocates
    for (std::size_t i = 0; i < chunks; ++i) spare.push_back(std::make_unique<Chunk>());
    filling = takeSpare();
    for (unsigned i = 0; i < threads; ++i) deflaters.emplace_back(&Impl::deflateLoop, this);
    writing = std::thread(&Impl::writeLoop, this);
  }

  ~Impl() { stop(); }

  // Tells every thread to end and waits for them (they leave the chunks where they are).
  void stop() noexcept {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    for (auto& thread : deflaters)
      if (thread.joinable()) thread.join();
    if (writing.joinable()) writing.join();
  }

  // Caller: hands the filled chunk on and takes an empty one (waits for one to return).
  bool submit(bool last) {
    std::unique_lock lock(mutex);
    if (filling && filling->used > 0) {  // none after a failure
      filling->sequence = submitted++;
      toDeflate.push_back(std::move(filling));
    }
    inputEnded = last;
    changed.notify_all();
    if (last) return true;
    changed.wait(lock, [&] { return failed || !spare.empty(); });
    if (failed) return false;
    filling = takeSpare();
    return true;
  }

  ChunkPtr takeSpare() {
    ChunkPtr chunk = std::move(spare.back());
    spare.pop_back();
    chunk->used = 0;
    return chunk;
  }

  void deflateLoop() noexcept {
    for (;;) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopping || !toDeflate.empty(); });
      if (stopping) return;
      ChunkPtr chunk = std::move(toDeflate.front());
      toDeflate.pop_front();
      lock.unlock();
      try {
        platform::faults::throwPoint();
        chunk->ok = deflateChunk(std::span(chunk->input.data(), chunk->used), level, chunk->deflated);
      } catch (...) {
        chunk->failure = std::current_exception();
      }
      lock.lock();
      ChunkPtr& slot = slotOf(chunk->sequence);
      slot = std::move(chunk);
      changed.notify_all();
    }
  }

  void writeLoop() noexcept {
    for (;;) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stopping || slotOf(written) || (inputEnded && written == submitted); });
      if (stopping || !slotOf(written)) return;
      ChunkPtr chunk = std::move(slotOf(written));
      lock.unlock();
      // An exception (of a deflating thread or of the sink) belongs to the caller's item:
      // it is kept, and the caller throws it at its next call.
      std::exception_ptr thrown = chunk->failure;
      bool good = false;
      try {
        good = !thrown && chunk->ok && framing.writeParts(chunk->deflated);
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      ++written;
      spare.push_back(std::move(chunk));
      if (!good) {
        failed = true;
        failure = thrown;
      }
      changed.notify_all();
      if (failed) return;
    }
  }

  // There are as many slots as chunks, so the chunks between `written` and `submitted` never
  // share one.
  ChunkPtr& slotOf(std::uint64_t sequence) { return deflated[sequence % deflated.size()]; }

  // Caller: false once the stream failed.
  bool failedNow() {
    const std::lock_guard lock(mutex);
    return failed;
  }

  // Caller: waits until every chunk handed on is written.
  bool drain() {
    if (!submit(true)) return false;
    if (writing.joinable()) writing.join();
    return !failed;
  }

  // Caller: throws what a thread threw for this stream.
  void rethrowFailure() {
    const std::lock_guard lock(mutex);
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }

  MemberFraming framing;  // the writing thread's, and the caller's after drain()
  int level;
  ChunkPtr filling;  // the caller's

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ChunkPtr> spare;
  std::deque<ChunkPtr> toDeflate;
  std::vector<ChunkPtr> deflated;  // by sequence, waiting for their turn
  std::uint64_t submitted = 0;
  std::uint64_t written = 0;
  bool inputEnded = false;
  bool stopping = false;
  bool failed = false;
  std::exception_ptr failure;

  std::vector<std::thread> deflaters;
  std::thread writing;
  bool finished = false;
};

ParallelGzipDeflater::ParallelGzipDeflater(ByteSink& out, unsigned threads, std::optional<FileTime> time, int level)
    : m_impl(std::make_unique<Impl>(out, threads, time, level)) {}

ParallelGzipDeflater::~ParallelGzipDeflater() = default;

bool ParallelGzipDeflater::write(std::span<const std::uint8_t> plain) {
  Impl& s = *m_impl;
  if (s.finished || s.failedNow()) {
    s.rethrowFailure();
    return false;
  }
  while (!plain.empty()) {
    Chunk& chunk = *s.filling;
    const std::size_t take = std::min(plain.size(), kChunkSize - chunk.used);
    std::memcpy(chunk.input.data() + chunk.used, plain.data(), take);
    chunk.used += take;
    plain = plain.subspan(take);
    if (chunk.used == kChunkSize && !s.submit(false)) {
      s.rethrowFailure();
      return false;
    }
  }
  return true;
}

bool ParallelGzipDeflater::finish() {
  Impl& s = *m_impl;
  if (s.finished) return false;
  s.finished = true;
  const bool drained = s.drain();
  s.rethrowFailure();
  return drained && s.framing.finish();
}

}  // namespace mirolvanta
