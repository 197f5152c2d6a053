#pragma once
// Reads the plain bytes of a locked file as a stream. Ciphertext is read in 64 KiB
// pieces with pread (the descriptor's position is not used), only whole 16-byte blocks
// are decrypted, and output stops after `plainsize` bytes.
//
// The reader does not judge the password: a wrong one yields `plainsize` wrong bytes.
// The body must hold all floor(plainsize / 16) + 1 blocks, the final zero-filled one
// included: a body that ends earlier is damaged, even when every plain byte could be
// delivered, so a file cut short never reads as complete. Errors are sticky, and read()
// returns the bytes it has before reporting one.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/Failure.h"
#include "platform/SecureBuffer.h"
#include "format/LockedFileHeader.h"

namespace mirolvanta {

class BlockChainCipher;

class LockedFileReader {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // `fd` is borrowed; `header` is the file's header as loaded from `origin`, where the
  // locked file begins (0 for a file of its own, an entry's offset inside a container).
  LockedFileReader(int fd, std::string_view password, const LockedFileHeader& header, off_t origin = 0);
  // With the content key derived ahead: derivekey(password, header.sealeddigest).
  LockedFileReader(int fd, std::span<const std::uint8_t, format::kKeySize> contentKey, const LockedFileHeader& header,
                   off_t origin = 0);
  ~LockedFileReader();
  LockedFileReader(const LockedFileReader&) = delete;
  LockedFileReader& operator=(const LockedFileReader&) = delete;

  // Bytes delivered (at most out.size()), 0 once `plainsize` bytes were delivered,
  // -1 on an error (see failure()).
  [[nodiscard]] ssize_t read(std::span<std::uint8_t> out);

  // From the next read on, the key chain runs ahead on another core (call from the
  // thread that reads).
  void computeKeysAhead();

  // Why reading stopped: a password that is not UTF-8, a read the system refused (with
  // its errno), or a body cut short (DamagedLockedFile). Meaningful once failed().
  [[nodiscard]] const Failure& failure() const { return m_failure; }
  [[nodiscard]] bool failed() const { return m_failed; }
  // Every plain byte delivered and the whole body, final block included, read.
  [[nodiscard]] bool complete() const { return !m_failed && m_remaining == 0 && m_blocksLeft == 0; }
  [[nodiscard]] std::uint64_t produced() const { return m_header.plainsize - m_remaining; }
  [[nodiscard]] const LockedFileHeader& header() const { return m_header; }
  // Offset of the next ciphertext byte to read, from the locked file's start: where the
  // body stopped reading when it failed.
  [[nodiscard]] std::uint64_t bodyOffset() const { return static_cast<std::uint64_t>(m_offset - m_origin); }

 private:
  LockedFileReader(int fd, const LockedFileHeader& header, off_t origin);
  bool refill();
  bool fail(Failure failure);

  int m_fd;
  LockedFileHeader m_header;
  Failure m_failure;
  bool m_failed = false;
  std::unique_ptr<BlockChainCipher> m_cipher;
  platform::SecretBytes m_buffer;  // plain bytes once decrypted
  std::size_t m_pending = 0;       // first undelivered plain byte in m_buffer
  std::size_t m_filled = 0;        // end of decrypted bytes in m_buffer
  std::uint64_t m_remaining;       // plain bytes still to deliver
  std::uint64_t m_blocksLeft;      // body blocks not yet read
  off_t m_origin;                  // where the locked file begins in the descriptor
  off_t m_offset;                  // next ciphertext byte to read
};

}  // namespace mirolvanta
