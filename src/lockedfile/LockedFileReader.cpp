/*
 * Decrypts the body of a locked file as a stream. Both public constructors delegate to the private
 * one, which sets up the body geometry, and then build a decrypting cipher. refill reads whole
 * blocks at m_offset into m_buffer and decrypts them in place. read copies out of the window
 * [m_pending, m_filled) and refills when that window is empty. After the last plain byte, read
 * keeps draining body blocks, so a truncated file ends with an error.
 */
#include "lockedfile/LockedFileReader.h"

#include <algorithm>
#include <cerrno>

#include "crypto/BlockChainCipher.h"
#include "crypto/KeyDerivation.h"
#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {

// What both constructors share: the body's geometry from the header.
LockedFileReader::LockedFileReader(int fd, const LockedFileHeader& header, off_t origin)
    : m_fd(fd),
      m_header(header),
      m_buffer(kBufferSize),
      m_remaining(header.plainsize),
      m_blocksLeft(format::bodySize(header.plainsize) / format::kBlockSize),
      m_origin(origin),
      m_offset(origin + static_cast<off_t>(format::kHeaderSize)) {}

LockedFileReader::LockedFileReader(int fd, std::string_view password, const LockedFileHeader& header, off_t origin)
    : LockedFileReader(fd, header, origin) {
  // The content key is derived from the sealed digest, the same salt HeaderBatch uses.
  platform::SecureArray<format::kKeySize> contentKey;
  if (!derivekey(password, m_header.sealeddigest, contentKey.span())) {
    Failure invalid = Failure::of(FailureKind::WrongPassword);
    invalid.message = "the password is not valid UTF-8";
    // m_cipher stays null here; since m_failed is set, read returns -1 before refill could use it.
    fail(std::move(invalid));
    return;
  }
  m_cipher = std::make_unique<BlockChainCipher>(BlockChainCipher::Direction::Decrypt, contentKey.span(), m_header.iv());
}

LockedFileReader::LockedFileReader(int fd, std::span<const std::uint8_t, format::kKeySize> contentKey,
                                   const LockedFileHeader& header, off_t origin)
    : LockedFileReader(fd, header, origin) {
  // The key is taken as given; a wrong one only yields wrong bytes.
  m_cipher = std::make_unique<BlockChainCipher>(BlockChainCipher::Direction::Decrypt, contentKey, m_header.iv());
}

void LockedFileReader::computeKeysAhead() {
  // Does nothing when construction failed and no cipher exists.
  if (m_cipher) m_cipher->computeKeysAhead();
}

LockedFileReader::~LockedFileReader() = default;

bool LockedFileReader::fail(Failure failure) {
  // Keeps the first failure; later ones only keep m_failed set.
  if (!m_failed) m_failure = std::move(failure);
  m_failed = true;
  return false;
}

bool LockedFileReader::refill() {
  // Never asks for more than the body has left: with 10 blocks left, 160 bytes are read even
  // though the buffer holds 64 KiB.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_blocksLeft * format::kBlockSize));
  const ssize_t got = platform::preadFully(m_fd, std::span(m_buffer.data(), want), m_offset);
  if (got < 0) return fail(failureFromErrno({}, "cannot read the locked file"));
  // Only whole ciphertext blocks are decrypted; a cut block at the end is never used.
  const std::size_t blocks = static_cast<std::size_t>(got) / format::kBlockSize;
  // Zero blocks means end of file or fewer than 16 bytes left while the header still promises
  // blocks.
  if (blocks == 0) {
    Failure cut = Failure::of(FailureKind::DamagedLockedFile);
    cut.message = "the locked file is cut short";
    return fail(std::move(cut));
  }
  // Decrypts in place; the window is then reset to the new bytes.
  m_cipher->process(m_buffer.data(), m_buffer.data(), blocks);
  m_offset += static_cast<off_t>(blocks * format::kBlockSize);
  m_blocksLeft -= blocks;
  m_pending = 0;
  m_filled = blocks * format::kBlockSize;
  return true;
}

ssize_t LockedFileReader::read(std::span<std::uint8_t> out) {
  if (m_failed) return -1;
  std::size_t delivered = 0;
  while (delivered < out.size() && m_remaining > 0) {
    // The bytes already copied are returned; the sticky failure makes the next call return -1.
    if (m_pending == m_filled && !refill()) return delivered > 0 ? static_cast<ssize_t>(delivered) : -1;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>({m_filled - m_pending, out.size() - delivered, m_remaining}));
    std::copy_n(m_buffer.data() + m_pending, n, out.data() + delivered);
    m_pending += n;
    delivered += n;
    m_remaining -= n;
  }
  // Everything delivered: the rest of the body (at least the zero-filled last block)
  // must still be there.
  while (m_remaining == 0 && m_blocksLeft > 0) {
    // Reads the remaining blocks only to prove they exist; their bytes are discarded.
    if (!refill()) return delivered > 0 ? static_cast<ssize_t>(delivered) : -1;
  }
  // 0 when the call began with every plain byte delivered and the body fully read.
  return static_cast<ssize_t>(delivered);
}

}  // namespace mirolvanta
