#include "lockedfile/LockedFileWriter.h"

#include <algorithm>
#include <cerrno>

#include "crypto/BlockChainCipher.h"
#include "lockedfile/HeaderBatch.h"
#include "lockedfile/HeaderSeal.h"
#include "platform/ByteOrder.h"
#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"

namespace mirolvanta {

LockedFileWriter::LockedFileWriter(int fd) : m_fd(fd), m_out(kBufferSize) {}

LockedFileWriter::~LockedFileWriter() = default;

// A write the system refused: errno tells why.
bool LockedFileWriter::fail() {
  (void)fail(failureFromErrno({}, "cannot write the locked file"));
  return false;
}

Status LockedFileWriter::fail(Failure failure) {
  if (!m_failed) m_failure = std::move(failure);  // the first reason is the one that counts
  m_failed = true;
  return m_failure;
}

Status LockedFileWriter::begin(std::string_view password, std::uint64_t expectedPlainSize,
                               const platform::RandomSource& random) {
  const auto invalidPassword = [] {
    Failure failure = Failure::of(FailureKind::WrongPassword);
    failure.message = "the password is not valid UTF-8";
    return failure;
  };
  platform::SecureArray<format::kKeySize> headerKey;
  if (!platform::isValidUtf8(password)) return fail(invalidPassword());
  if (!buildheader(password, expectedPlainSize, m_header, headerKey.span(), random))
    return fail(Failure::fromErrno(EIO, {}, "cannot draw random bytes"));
  if (!derivekey(password, m_header.sealeddigest, m_contentKey.span())) return fail(invalidPassword());
  m_cipher =
      std::make_unique<BlockChainCipher>(BlockChainCipher::Direction::Encrypt, m_contentKey.span(), m_header.iv());
  return {};
}

Status LockedFileWriter::begin(const PreparedHeader& prepared) {
  m_header = prepared.header;
  std::copy_n(prepared.contentKey.data(), format::kKeySize, m_contentKey.data());
  m_cipher = std::make_unique<BlockChainCipher>(BlockChainCipher::Direction::Encrypt, prepared.contentKey.span(),
                                                m_header.iv());
  return {};
}

void LockedFileWriter::computeKeysAhead() {
  if (m_cipher) m_cipher->computeKeysAhead();
}

void LockedFileWriter::encryptInto(const std::uint8_t* plain, std::size_t blocks) {
  m_cipher->process(plain, m_out.data() + m_outUsed, blocks);
  m_outUsed += blocks * format::kBlockSize;
}

// The header goes out with the first bytes of the body, not before: a body that fits in
// one buffer is then written in one pass with its final header, and the file is never
// written over (some FUSE file systems, fusefat among them, damage a small file that is).
bool LockedFileWriter::writeHeaderOnce() {
  if (m_headerWritten) return true;
  if (!platform::writeFully(m_fd, m_header.serialize())) return fail();
  m_headerWritten = true;
  return true;
}

bool LockedFileWriter::flush() {
  if (!writeHeaderOnce()) return false;
  if (m_outUsed == 0) return true;
  if (!platform::writeFully(m_fd, std::span(m_out.data(), m_outUsed))) return fail();
  m_outUsed = 0;
  return true;
}

bool LockedFileWriter::write(std::span<const std::uint8_t> plain) {
  if (m_failed || !m_cipher || m_finished) return false;
  m_plainBytes += plain.size();
  const std::uint8_t* in = plain.data();
  std::size_t left = plain.size();

  if (m_partialUsed > 0) {
    const std::size_t take = std::min(left, format::kBlockSize - m_partialUsed);
    std::copy_n(in, take, m_partial.data() + m_partialUsed);
    m_partialUsed += take;
    in += take;
    left -= take;
    if (m_partialUsed < format::kBlockSize) return true;
    if (m_outUsed == m_out.size() && !flush()) return false;
    encryptInto(m_partial.data(), 1);
    m_partialUsed = 0;
  }
  while (left >= format::kBlockSize) {
    if (m_outUsed == m_out.size() && !flush()) return false;
    const std::size_t room = (m_out.size() - m_outUsed) / format::kBlockSize;
    const std::size_t blocks = std::min(room, left / format::kBlockSize);
    encryptInto(in, blocks);
    in += blocks * format::kBlockSize;
    left -= blocks * format::kBlockSize;
  }
  std::copy_n(in, left, m_partial.data());
  m_partialUsed = left;
  return true;
}

bool LockedFileWriter::finish() {
  if (m_failed || !m_cipher || m_finished) return false;
  m_finished = true;
  // The last block is zero-filled; a length that is a multiple of 16 gets a whole
  // block of zeros, so the body always holds floor(length / 16) + 1 blocks.
  std::fill(m_partial.data() + m_partialUsed, m_partial.data() + format::kBlockSize, 0);
  if (m_outUsed == m_out.size() && !flush()) return false;
  encryptInto(m_partial.data(), 1);
  m_partialUsed = 0;
  m_header.plainsize = m_plainBytes;
  if (!m_headerWritten) return flush();  // the whole file in one pass, its header complete
  if (!flush()) return false;
  std::uint8_t size[8];
  platform::storeLE64(size, m_plainBytes);
  if (!platform::pwriteFully(m_fd, size, format::kPlainSizeOffset)) return fail();
  return true;
}

}  // namespace mirolvanta
