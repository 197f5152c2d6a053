/*
 * Verifies one locked file through checks of increasing depth, each able to stop with a Finding.
 * First the length must have a locked file's shape, then the header's first bytes must match, then
 * the length must be exactly what plainsize gives, and finally the password seal and a full decode
 * into a NullSink are tried. verifyLockedFile tries the current password's seal first, then each
 * differing earlier one. Only when no seal accepts any password does it go to decodeDespiteSeal,
 * which decodes anyway to tell a damaged seal from another password. holdsLockedFile reuses the
 * structural checks with no password.
 */
#include "fileops/LockedFileCheck.h"

#include <optional>
#include <variant>

#include "compress/ByteSink.h"
#include "format/LockedFileFormat.h"
#include "lockedfile/HeaderSeal.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

// The header at `origin`; a Finding instead when there is no locked file's header there.
std::variant<LockedFileHeader, Finding> headerAt(const LockedSource& source, const std::filesystem::path& path) {
  if (!format::hasLockedFileShape(source.length))
    return Finding{Verdict::NotLocked, "not a locked file (wrong length)"};
  LockedFileHeader::Bytes bytes{};
  const ssize_t got = platform::preadFully(source.fd, bytes, source.origin);
  // A read error leaves the file unchecked rather than judged; a short read falls through to the
  // wrong-first-bytes finding below.
  if (got < 0) return Finding{Verdict::Unchecked, failureFromErrno(path, "cannot read the file").message};
  const LockedFileHeader header = LockedFileHeader::parse(bytes);
  if (got != static_cast<ssize_t>(bytes.size()) || !header.hasKnownMagicAndVersion())
    return Finding{Verdict::NotLocked, "not a locked file (wrong first bytes)"};
  return header;
}

// A locked file's length follows from its header; a body of another length is damaged
// even where every byte it holds decodes.
std::optional<Finding> lengthProblem(const LockedSource& source, const LockedFileHeader& header) {
  const std::uint64_t expected = format::lockedFileSize(header.plainsize);
  if (source.length < expected) return Finding{Verdict::Damaged, "the locked file is cut short"};
  // For example, a file 12 bytes longer than the size its plainsize gives is reported as "12 bytes
  // longer".
  if (source.length > expected)
    return Finding{Verdict::Damaged, "the locked file is " + std::to_string(source.length - expected) +
                                         " bytes longer than its header says"};
  return std::nullopt;
}

// Decodes the body under `password`: `intact` when it comes out whole.
Result<Finding> decodeAs(const LockedSource& source, const LockedFileHeader& header, std::string_view password,
                         Verdict intact, OperationContext* context, const std::filesystem::path& path) {
  NullSink nowhere;
  const Result<std::optional<FileTime>> decoded = decodeLockedFile(source, header, password, nowhere, context, path);
  if (decoded) return Finding{intact, {}};
  const Failure& failure = decoded.failure();
  // Cancel is passed on as a failure, the only failure verifyLockedFile returns; it is not a
  // verdict.
  if (failure.kind == FailureKind::Cancelled) return failure;
  // A failure carrying an errno is an I/O problem, so the file stays unchecked; one without an
  // errno means the content itself did not decode.
  if (failure.error != 0) return Finding{Verdict::Unchecked, failure.message};
  return Finding{Verdict::Damaged, failure.message};
}

// No seal accepts any of the passwords. A body that decodes under one of them shows the
// password right and the seal damaged; one that does not is under another password.
Result<Finding> decodeDespiteSeal(const LockedSource& source, const LockedFileHeader& header,
                                  const VerifyPasswords& passwords, OperationContext* context,
                                  const std::filesystem::path& path) {
  // The current password goes first, then each earlier one that differs from it.
  std::vector<std::string_view> tried{passwords.current};
  for (const auto& earlier : passwords.earlier)
    if (earlier != passwords.current) tried.push_back(earlier.view());
  for (const std::string_view password : tried) {
    Result<Finding> found = decodeAs(source, header, password, Verdict::Intact, context, path);
    if (!found) return found;
    // The body decodes under a password whose seal was just refused, so the seal is at fault, not
    // the password.
    if (found->verdict == Verdict::Intact)
      return Finding{Verdict::Damaged, "damaged header: its password check fails, but the content opens"};
    // An unreadable file ends the search as unchecked; a Damaged decode moves on to the next
    // password.
    if (found->verdict == Verdict::Unchecked) return found;
  }
  // No password decodes the body; damage to what the seal and body share would look the same.
  return Finding{Verdict::OtherPassword, "locked with another password"};
}

}  // namespace

Result<Finding> verifyLockedFile(const LockedSource& source, const VerifyPasswords& passwords,
                                 OperationContext* context, const std::filesystem::path& path) {
  auto read = headerAt(source, path);
  if (const Finding* notAHeader = std::get_if<Finding>(&read)) return *notAHeader;
  const LockedFileHeader& header = std::get<LockedFileHeader>(read);
  if (auto problem = lengthProblem(source, header)) return *problem;
  if (checkHeader(passwords.current, header))
    return decodeAs(source, header, passwords.current, Verdict::Intact, context, path);
  // The first differing earlier password whose seal fits decides the result, as IntactOldPassword
  // when the body decodes.
  for (const auto& earlier : passwords.earlier)
    if (earlier != passwords.current && checkHeader(earlier.view(), header))
      return decodeAs(source, header, earlier.view(), Verdict::IntactOldPassword, context, path);
  return decodeDespiteSeal(source, header, passwords, context, path);
}

bool holdsLockedFile(int fd, off_t origin, std::uint64_t length) {
  const LockedSource source{fd, origin, length};
  // The empty path would only name the file in a read-error message, which is discarded here.
  const auto read = headerAt(source, {});
  const auto* header = std::get_if<LockedFileHeader>(&read);
  // True only for a readable header of known magic and version whose plainsize gives exactly
  // `length`; no password is checked.
  return header != nullptr && !lengthProblem(source, *header);
}

}  // namespace mirolvanta
