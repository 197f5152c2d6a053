#include "compress/ParallelGzipDeflater.h"

#include <algorithm>
#include <span>
#include <exception>
#include <thread>
#include <vector>
#include <zlib.h>

#include "compress/ChunkDeflate.h"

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
// An empty final block (fixed Huffman codes): ends a member whose last part was stored.
constexpr std::uint8_t kEmptyFinalBlock[2] = {0x03, 0x00};

struct Chunk {
  platform::SecretBytes input;  // plain bytes
  DeflatedChunk deflated;
  bool ok = false;
};

}  // namespace

struct ParallelGzipDeflater::Impl {
  Impl(ByteSink& sink, unsigned count, std::uint32_t mtime, int deflateLevel)
      : out(sink), threads(std::max(1u, count)), level(deflateLevel) {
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
        round[i].ok = deflateChunk(round[i].input, level, round[i].deflated);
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
    for (auto& chunk : round)
      if (!chunk.ok || !writeParts(chunk.deflated)) return ok = false;
    round.clear();
    return true;
  }

  // Writes a chunk's parts in order: a member header before the first part of each
  // member, the member's CRC-32 and length after its final block.
  bool writeParts(const DeflatedChunk& chunk) {
    std::size_t from = 0;
    for (const DeflatePart& part : chunk.parts) {
      if (!memberOpen && !out.write(header)) return false;
      memberOpen = anyMember = true;
      if (!out.write(std::span(chunk.output.data() + from, part.outputEnd - from))) return false;
      from = part.outputEnd;
      crc = static_cast<std::uint32_t>(crc32_combine(crc, part.crc, static_cast<z_off_t>(part.plainSize)));
      length += part.plainSize;
      if (part.endsMember && !endMember()) return false;
    }
    return true;
  }

  bool endMember() {
    std::uint8_t trailer[8];
    platform::storeLE32(trailer, crc);
    platform::storeLE32(trailer + 4, static_cast<std::uint32_t>(length));  // ISIZE: length mod 2^32
    memberOpen = false;
    crc = 0;
    length = 0;
    return out.write(trailer);
  }

  // Closes the chunk being filled and starts the next one.
  bool closeChunk(bool last) {
    if (round.size() == threads || last) {
      if (!flushRound()) return false;
    }
    if (!last) {
      round.emplace_back();
      round.back().input.reserve(kChunkSize);
    }
    return true;
  }

  ByteSink& out;
  unsigned threads;
  int level;
  std::uint8_t header[sizeof kGzipHeader];
  std::vector<Chunk> round;
  bool memberOpen = false;
  bool anyMember = false;
  std::uint32_t crc = 0;     // of the open member
  std::uint64_t length = 0;  // of the open member
  bool ok = true;
  bool finished = false;
};

ParallelGzipDeflater::ParallelGzipDeflater(ByteSink& out, unsigned threads, std::uint32_t mtime, int level)
    : m_impl(std::make_unique<Impl>(out, threads, mtime, level)) {
  m_impl->round.emplace_back();
  m_impl->round.back().input.reserve(kChunkSize);
}

ParallelGzipDeflater::~ParallelGzipDeflater() = default;

bool ParallelGzipDeflater::write(std::span<const std::uint8_t> plain) {
  Impl& s = *m_impl;
  if (!s.ok || s.finished) return false;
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
  if (!s.round.back().input.empty()) {
    if (!s.closeChunk(true)) return false;
  } else {
    s.round.pop_back();
    if (!s.flushRound()) return false;
  }
  // A member left open (its last part stored), or none at all (empty input), ends with
  // an empty final block.
  if (s.memberOpen || !s.anyMember) {
    if ((!s.memberOpen && !s.out.write(s.header)) || !s.out.write(kEmptyFinalBlock)) return s.ok = false;
    if (!s.endMember()) return s.ok = false;
  }
  return true;
}

}  // namespace mirolvanta
