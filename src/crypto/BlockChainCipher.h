#pragma once
// The body cipher of a locked file: AES-256-CBC in which every 16-byte block has a key
// of its own. Starting from K0 (derivekey of the password and the stored sealeddigest),
// block i (from 0) is processed with K(i+1) = SHA-256(K(i) || LE32(i)) under a fresh
// key schedule; the CBC chain starts from ivblock bytes 0-15 and runs across blocks.
//
// The object keeps the key chain, the block counter and the CBC vector between calls,
// so a body can be processed in pieces of any whole number of blocks. Key material is
// wiped on destruction. Not thread-safe: one object per stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "format/LockedFileFormat.h"

namespace mirolvanta {

class BlockChainCipher {
 public:
  enum class Direction { Encrypt, Decrypt };

  BlockChainCipher(Direction direction, std::span<const std::uint8_t, format::kKeySize> firstKey,
                   std::span<const std::uint8_t, format::kIvSize> iv);
  ~BlockChainCipher();
  BlockChainCipher(const BlockChainCipher&) = delete;
  BlockChainCipher& operator=(const BlockChainCipher&) = delete;

  // Processes `blocks` whole blocks from `in` to `out` (which may be the same buffer).
  void process(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

  // From now on the key chain runs ahead on a thread of its own (a second core works
  // for this stream). Only where the processor's SHA and AES instructions are used;
  // elsewhere nothing changes. For long bodies: the thread costs a few microseconds.
  void computeKeysAhead();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Whether a body of about `plainSize` bytes is long enough for computeKeysAhead to pay,
// on a machine with a second core.
[[nodiscard]] bool keysAheadPay(std::uint64_t plainSize);

// Plain AES-256-CBC under one key from a fresh vector, as the header's two sealed
// fields use it (each field restarts the chain). `data` is a whole number of blocks.
void sealHeaderField(std::span<const std::uint8_t, format::kKeySize> key,
                     std::span<const std::uint8_t, format::kIvSize> iv, std::span<std::uint8_t> data, bool encrypt);

}  // namespace mirolvanta
