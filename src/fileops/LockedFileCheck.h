#pragma once
// Checks one locked file, standing in a file of its own or as a container entry, by
// decoding it to nowhere: its length must be a locked file's, its header must begin as
// one does, its length must be exactly the one its header's plainsize gives, and its
// body must decode whole (gzip stream, CRC-32 and length) under a password whose seal
// the header accepts. Nothing is written.
//
// A header whose seal no password accepts is "another password", unless the body still
// decodes under one of them: then only the seal is damaged. Damage to what the seal and
// the body share (sealeddigest, the content key's salt, and the initial vector) cannot be
// told from another password.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/LockedFileDecode.h"
#include "fileops/Verdicts.h"
#include "platform/Failure.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

class OperationContext;

// The password of the check, and earlier ones items may still be locked under.
struct VerifyPasswords {
  std::string_view current;
  const std::vector<platform::SecretString>& earlier;
};

// What the check of one item found.
struct Finding {
  Verdict verdict = Verdict::Intact;
  std::string detail;  // as in ItemVerdict
};

// The locked file at `source`; `path` names it in progress and words. With a context,
// progress and cancel are its. A failure only when the check was cancelled.
[[nodiscard]] Result<Finding> verifyLockedFile(const LockedSource& source, const VerifyPasswords& passwords,
                                               OperationContext* context, const std::filesystem::path& path);

// Whether a locked file of exactly `length` bytes stands at `origin`: its length, its
// first bytes and its header's plainsize agree. False when it cannot be read.
[[nodiscard]] bool holdsLockedFile(int fd, off_t origin, std::uint64_t length);

}  // namespace mirolvanta
