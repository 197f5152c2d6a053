#pragma once
// Reads a locked file's plain bytes on two cores: a decrypting thread reads and decrypts
// while the calling thread takes the plain bytes (inflates and writes them). They meet
// at a small queue of buffers handed over by move, so memory stays a few buffers.
//
// The key chain (one SHA-256 per 16-byte block, each waiting for the one before) is
// the largest part of decrypting. Where the data barely compressed, inflating costs
// little and the chain is the bound: then the chain also moves off the decrypting
// thread, onto one of its own (LockedFileReader::computeKeysAhead). Where it compressed
// well, inflating is the larger part, and the decrypting thread keeps the chain.
// Which case holds is decided once, after a sample at the start, by the consumer.

#include <cstdint>
#include <functional>
#include <span>

namespace mirolvanta {

class LockedFileReader;

struct ReadPipelineConsumer {
  // Takes the next plain bytes; false stops the stream.
  std::function<bool(std::span<const std::uint8_t>)> consume;
  // Asked once, after the sample: whether the data barely compressed.
  std::function<bool()> barelyCompressed;
};

// Feeds `reader`'s plain bytes to `consumer` until the reader ends or the consumer
// stops. Afterwards the reader's failure() tells how it ended. An exception of the
// decrypting thread is thrown here, once that thread has ended.
void readPipelined(LockedFileReader& reader, const ReadPipelineConsumer& consumer);

}  // namespace mirolvanta
