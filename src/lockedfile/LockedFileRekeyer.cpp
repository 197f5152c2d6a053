/*
 * Streams a file through while changing the password of a locked file. write gathers the first
 * header-size bytes, and decide parses them. The input is either passed on unchanged or, when one
 * of the old passwords opens it, replaced by a new header for the new password. For a rekeyed file
 * each body block is then decrypted, its plain part fed to a gzip inflater that only feeds a
 * digest, re-encrypted under the new content key and sent on. finish confirms that all blocks and
 * plain bytes arrived and that the inflated stream ended. The first failure status sticks.
 */
#include "lockedfile/LockedFileRekeyer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "crypto/BlockChainCipher.h"
#include "compress/GzipStream.h"
#include "lockedfile/HeaderSeal.h"
#include "crypto/KeyDerivation.h"
#include "format/LockedFileHeader.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf16.h"

namespace mirolvanta {

namespace {
// 4096 blocks × 16 bytes = 65536 bytes.
constexpr std::size_t kBufferBlocks = 4096;  // 64 KiB of body at a time
}  // namespace

struct LockedFileRekeyer::Impl {
  Impl(const std::vector<platform::SecretString>& candidates, std::string_view password, ByteSink& sink,
       const platform::RandomSource& source)
      : oldPasswords(candidates), newPassword(password), out(sink), random(source) {
    header.reserve(format::kHeaderSize);
  }

  // The header is complete: decide what happens to this file.
  bool decide() {
    // Runs only once exactly kHeaderSize bytes have been collected.
    const auto parsed =
        LockedFileHeader::parse(std::span<const std::uint8_t, format::kHeaderSize>(header.data(), format::kHeaderSize));
    if (!parsed.hasKnownMagicAndVersion()) return passThrough(Verdict::NotLocked);
    // Candidates are tried in order; the first that opens the header is used.
    for (const auto& candidate : oldPasswords)
      if (checkHeader(candidate, parsed)) return startRekey(candidate, parsed);
    // No old password fits: the new one is tried, only to report whether the file already carries
    // it. The bytes still pass unchanged.
    return passThrough(checkHeader(newPassword, parsed) ? Verdict::NewPassword : Verdict::OtherPassword);
  }

  bool passThrough(Verdict why) {
    verdict = why;
    // The header goes out as received; every later byte goes out unchanged through body().
    return emit(header);
  }

  bool startRekey(std::string_view oldPassword, const LockedFileHeader& old) {
    verdict = Verdict::Rekeyed;
    platform::SecureArray<format::kKeySize> key;
    // The old content key comes from the old sealed digest, as LockedFileReader derives it.
    if (!derivekey(oldPassword, old.sealeddigest, key.span())) return fail(Status::InvalidPassword);
    decrypt = std::make_unique<BlockChainCipher>(BlockChainCipher::Direction::Decrypt, key.span(), old.iv());
    // Checked before buildheader, which returns false both for bad UTF-8 and for missing random
    // bytes. This way only a random failure is reported as NoRandomBytes.
    if (!platform::isValidUtf8(newPassword)) return fail(Status::InvalidPassword);
    LockedFileHeader fresh;
    platform::SecureArray<format::kKeySize> headerKey;
    if (!buildheader(newPassword, old.plainsize, fresh, headerKey.span(), random)) return fail(Status::NoRandomBytes);
    // newKey stays in Impl so that newContentKey() can hand it out afterwards.
    if (!derivekey(newPassword, fresh.sealeddigest, newKey.span())) return fail(Status::InvalidPassword);
    encrypt = std::make_unique<BlockChainCipher>(BlockChainCipher::Direction::Encrypt, newKey.span(), fresh.iv());
    plainLeft = old.plainsize;
    // Same body geometry as LockedFileReader, so the new body is exactly as long as the old one.
    blocksLeft = format::bodySize(old.plainsize) / format::kBlockSize;
    inflater = std::make_unique<GzipInflater>(nowhere);
    buffer.resize(kBufferBlocks * format::kBlockSize);
    // Honors a computeKeysAhead call that came before the header was complete.
    if (keysAhead) startKeysAhead();
    newHeader = fresh.serialize();
    return emit(newHeader);
  }

  void startKeysAhead() {
    // Needs the ciphers to exist and keysAheadPay to be true for this plain size.
    if (decrypt && keysAheadPay(plainLeft)) {
      decrypt->computeKeysAhead();
      encrypt->computeKeysAhead();
    }
  }

  // Decrypts whole blocks, checks the plain part, encrypts them again and sends them on.
  bool rekeyBlocks(const std::uint8_t* in, std::size_t blocks) {
    // More body than the header promises is damage, even when the bytes would decrypt.
    if (blocks > blocksLeft) return fail(Status::Damaged);  // more body than the header says
    while (blocks > 0) {
      const std::size_t now = std::min(blocks, kBufferBlocks);
      const std::size_t bytes = now * format::kBlockSize;
      decrypt->process(in, buffer.data(), now);
      // Only plain bytes reach the inflater. With plainsize 20 and both blocks in one call, bytes
      // is 32 and plain is 20; the 12 fill bytes are skipped and plainLeft becomes 0.
      const std::size_t plain = static_cast<std::size_t>(std::min<std::uint64_t>(plainLeft, bytes));
      if (plain > 0 && !inflater->write(std::span(buffer.data(), plain))) return fail(Status::Damaged);
      plainLeft -= plain;
      // Encrypts in place, so the inflater must already have taken the plain bytes.
      encrypt->process(buffer.data(), buffer.data(), now);
      // As many ciphertext bytes go out as came in.
      if (!emit(std::span(buffer.data(), bytes))) return false;
      in += bytes;
      blocks -= now;
      blocksLeft -= now;
    }
    return true;
  }

  bool body(std::span<const std::uint8_t> bytes) {
    // Files that are not rekeyed pass every body byte as it comes.
    if (verdict != Verdict::Rekeyed) return emit(bytes);
    // Complete the block begun by the last piece first.
    if (partialUsed > 0) {
      const std::size_t take = std::min(bytes.size(), format::kBlockSize - partialUsed);
      // `partial` carries fewer than 16 bytes over from the previous write.
      std::copy_n(bytes.begin(), take, partial.bytes.begin() + static_cast<std::ptrdiff_t>(partialUsed));
      partialUsed += take;
      bytes = bytes.subspan(take);
      // The block is still incomplete; it waits for the next write.
      if (partialUsed < format::kBlockSize) return true;
      partialUsed = 0;
      if (!rekeyBlocks(partial.data(), 1)) return false;
    }
    const std::size_t whole = bytes.size() / format::kBlockSize;
    if (whole > 0 && !rekeyBlocks(bytes.data(), whole)) return false;
    const std::size_t rest = bytes.size() - whole * format::kBlockSize;
    // Keeps the trailing 0–15 bytes for the next write or for finish to reject.
    std::copy_n(bytes.end() - static_cast<std::ptrdiff_t>(rest), rest, partial.bytes.begin());
    partialUsed = rest;
    return true;
  }

  bool emit(std::span<const std::uint8_t> bytes) {
    // Empty spans never reach the sink.
    if (bytes.empty() || out.write(bytes)) return true;
    return fail(Status::SinkFailed);
  }

  bool fail(Status why) {
    // Only the first failure is recorded.
    if (status == Status::Ok) status = why;
    return false;
  }

  const std::vector<platform::SecretString>& oldPasswords;
  std::string_view newPassword;
  ByteSink& out;
  const platform::RandomSource& random;
  DigestSink nowhere;  // the carried stream is inflated to nothing but its digest
  std::vector<std::uint8_t> header;
  LockedFileHeader::Bytes newHeader{};
  platform::SecureArray<format::kKeySize> newKey;
  Verdict verdict = Verdict::Pending;
  Status status = Status::Ok;
  bool keysAhead = false;
  std::unique_ptr<BlockChainCipher> decrypt;
  std::unique_ptr<BlockChainCipher> encrypt;
  std::unique_ptr<GzipInflater> inflater;
  platform::SecretBytes buffer;  // plain bytes between the two ciphers
  platform::SecureArray<format::kBlockSize> partial;
  std::size_t partialUsed = 0;
  std::uint64_t plainLeft = 0;
  std::uint64_t blocksLeft = 0;
};

LockedFileRekeyer::LockedFileRekeyer(const std::vector<platform::SecretString>& oldPasswords,
                                     std::string_view newPassword, ByteSink& out, const platform::RandomSource& random)
    : m_impl(std::make_unique<Impl>(oldPasswords, newPassword, out, random)) {}

LockedFileRekeyer::~LockedFileRekeyer() = default;

bool LockedFileRekeyer::write(std::span<const std::uint8_t> bytes) {
  Impl& s = *m_impl;
  // Once a failure is recorded, every later write is refused.
  if (s.status != Status::Ok) return false;
  if (s.verdict == Verdict::Pending) {
    // Takes only what the header still lacks: with 100 bytes collected and a 500-byte write, 72
    // complete the header and 428 go on to body().
    const std::size_t take = std::min(bytes.size(), format::kHeaderSize - s.header.size());
    s.header.insert(s.header.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (s.header.size() < format::kHeaderSize) return true;
    // The rest of the same write is body; the verdict is no longer Pending.
    if (!s.decide()) return false;
  }
  return s.body(bytes);
}

LockedFileRekeyer::Status LockedFileRekeyer::finish() {
  Impl& s = *m_impl;
  if (s.status != Status::Ok) return s.status;
  if (s.verdict == Verdict::Pending) {
    // Shorter than a header: not a locked file, passed through as it is.
    s.verdict = Verdict::NotLocked;
    if (!s.emit(s.header)) return s.status;
    return Status::Ok;
  }
  if (s.verdict != Verdict::Rekeyed) return Status::Ok;
  // Damaged when blocks are missing, a partial block is left, plain bytes were not all seen, or
  // the inflater finds the stream incomplete.
  if (s.blocksLeft != 0 || s.partialUsed != 0 || s.plainLeft != 0 || !s.inflater->finish()) s.status = Status::Damaged;
  return s.status;
}

LockedFileRekeyer::Verdict LockedFileRekeyer::verdict() const { return m_impl->verdict; }
LockedFileRekeyer::Status LockedFileRekeyer::status() const { return m_impl->status; }
const LockedFileHeader::Bytes& LockedFileRekeyer::newHeader() const { return m_impl->newHeader; }
// Filled only by startRekey; meaningful only when the verdict is Rekeyed.
std::span<const std::uint8_t, format::kKeySize> LockedFileRekeyer::newContentKey() const {
  return m_impl->newKey.span();
}
// Digest of the inflated plain stream, fed only for rekeyed files.
const PlainDigest& LockedFileRekeyer::plainDigest() const { return m_impl->nowhere.digest(); }

void LockedFileRekeyer::computeKeysAhead() {
  m_impl->keysAhead = true;
  // Works before or after the header: without ciphers this does nothing, and startRekey calls
  // startKeysAhead again.
  m_impl->startKeysAhead();
}

}  // namespace mirolvanta
