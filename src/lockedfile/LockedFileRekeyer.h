#pragma once
// Moves one locked file from the password it was locked with to another, as a stream of
// its bytes, without decompressing it to anywhere and without plaintext leaving memory.
//
// The bytes of the locked file (header first) are written in pieces of any size. Once
// the 172-byte header is in, its seal tells under which of the candidate passwords it
// was locked. Under one of them, the body is decrypted under that password's key chain
// and encrypted under the new password's, behind a fresh header (new salts, new random,
// new vector) with the same plainsize: the re-keyed file has exactly the old one's
// length. Meanwhile the compressed stream it carries is inflated to nowhere, so that
// finish() can vouch for it (gzip signature, deflate data, CRC-32, length): a file is
// never re-keyed into garbage. Under none of them, the bytes pass through unchanged.
//
// Output goes to `out` in order; nothing of the old header is written before the verdict.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compress/ByteSink.h"
#include "compress/PlainDigest.h"
#include "format/LockedFileFormat.h"
#include "format/LockedFileHeader.h"
#include "platform/RandomSource.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

class LockedFileRekeyer : public ByteSink {
 public:
  enum class Verdict {
    Pending,        // the header is not complete yet
    Rekeyed,        // opened under a candidate; being (or was) re-keyed
    NewPassword,    // already locked with the new password: passes through
    OtherPassword,  // none of the passwords opens it: passes through
    NotLocked,      // no locked-file header: passes through
  };
  enum class Status { Ok, Damaged, InvalidPassword, NoRandomBytes, SinkFailed };

  // The candidates and the new password are borrowed and must outlive the object.
  LockedFileRekeyer(const std::vector<platform::SecretString>& oldPasswords, std::string_view newPassword,
                    ByteSink& out, const platform::RandomSource& random);
  ~LockedFileRekeyer() override;
  LockedFileRekeyer(const LockedFileRekeyer&) = delete;
  LockedFileRekeyer& operator=(const LockedFileRekeyer&) = delete;

  [[nodiscard]] bool write(std::span<const std::uint8_t> bytes) override;
  // Ok when a re-keyed body was complete and its stream sound, or when the bytes only
  // passed through; Damaged for a re-keyed file whose body was cut or too long, or whose
  // compressed stream is not sound.
  [[nodiscard]] Status finish();

  [[nodiscard]] Verdict verdict() const;
  [[nodiscard]] Status status() const;
  // Once re-keyed: the new header as written, the new body's key, and the length and
  // CRC-32 of the plain bytes the carried stream inflated to. What a read-back of the
  // re-keyed file compares with, without deriving the new key again.
  [[nodiscard]] const LockedFileHeader::Bytes& newHeader() const;
  [[nodiscard]] std::span<const std::uint8_t, format::kKeySize> newContentKey() const;
  [[nodiscard]] const PlainDigest& plainDigest() const;
  // For long bodies: both key chains run ahead on cores of their own.
  void computeKeysAhead();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace mirolvanta
