#pragma once
// Writes a locked file as a stream: the header first, then the body encrypted as plain
// bytes arrive, in pieces of any size. finish() zero-fills the last block and writes
// the true plain length into the header (offset 164), so the length need not be known
// in advance: a compressor can feed the writer directly and no plaintext reaches disk.
// A file whose body fits in the buffer is written once, header and body together, the
// length already in place.
//
// Output goes through one 64 KiB buffer; nothing is allocated per block. Errors are
// sticky: after a failed write every later call fails. The descriptor is borrowed; it
// must be an empty, seekable file positioned at offset 0.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Failure.h"
#include "platform/SecureBuffer.h"
#include "format/LockedFileHeader.h"
#include "platform/RandomSource.h"

namespace mirolvanta {

class BlockChainCipher;
struct PreparedHeader;

class LockedFileWriter {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  explicit LockedFileWriter(int fd);
  ~LockedFileWriter();
  LockedFileWriter(const LockedFileWriter&) = delete;
  LockedFileWriter& operator=(const LockedFileWriter&) = delete;

  // Builds the header (recording `expectedPlainSize` until finish() writes the true
  // length), writes it and derives the content key.
  [[nodiscard]] Status begin(std::string_view password, std::uint64_t expectedPlainSize,
                             const platform::RandomSource& random);
  // The same with a header made ahead (HeaderBatch.h) and its content key.
  [[nodiscard]] Status begin(const PreparedHeader& prepared);
  [[nodiscard]] bool write(std::span<const std::uint8_t> plain);
  // After begin(): for a long body, the key chain runs ahead on another core.
  void computeKeysAhead();
  [[nodiscard]] bool finish();

  // Why the first call that failed did (a password that is not UTF-8, no random bytes,
  // a write the system refused with its errno); meaningful once one has failed.
  [[nodiscard]] const Failure& failure() const { return m_failure; }
  [[nodiscard]] bool failed() const { return m_failed; }
  [[nodiscard]] std::uint64_t plainBytes() const { return m_plainBytes; }
  [[nodiscard]] const LockedFileHeader& header() const { return m_header; }
  // The key of the body, after begin(): what a read-back of the output decodes with.
  [[nodiscard]] std::span<const std::uint8_t, format::kKeySize> contentKey() const { return m_contentKey.span(); }

 private:
  bool flush();
  bool writeHeaderOnce();
  bool fail();
  Status fail(Failure failure);
  void encryptInto(const std::uint8_t* plain, std::size_t blocks);

  int m_fd;
  Failure m_failure;
  bool m_failed = false;
  LockedFileHeader m_header;
  std::unique_ptr<BlockChainCipher> m_cipher;
  platform::SecureArray<format::kKeySize> m_contentKey;
  std::vector<std::uint8_t> m_out;  // encrypted bytes waiting to be written
  std::size_t m_outUsed = 0;
  platform::SecureArray<format::kBlockSize> m_partial;  // plain bytes short of a block
  std::size_t m_partialUsed = 0;
  std::uint64_t m_plainBytes = 0;
  bool m_finished = false;
  bool m_headerWritten = false;
};

}  // namespace mirolvanta
