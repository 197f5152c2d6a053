#pragma once
// Checks a whole folder container without unpacking it: every entry head must parse and
// fit inside its container, every locked entry is checked as a locked file of its own
// (LockedFileCheck.h), and every nested container ("*.dir.mirolvanta" whose content is
// not a locked file) is walked the same way. One record per nesting level on an explicit
// stack: any depth costs no call stack.
//
// The container gets one finding: the worst of its entries' (intact, intact under an
// earlier password, another password, not a locked file, damaged, unreadable), whose
// detail names the first entry that has it by its path inside the container
// ("sub/a.txt.mirolvanta: ...") and says how many more are not intact. A head that does
// not parse gives the container offset where it stands; inside a nested container the
// walk then goes on after that nested container, at the top level it ends there.

#include <cstdint>
#include <filesystem>

#include "fileops/LockedFileCheck.h"

namespace mirolvanta {

class OperationContext;

// The container of `size` bytes open on `fd`. Progress goes by container offset, and
// cancel is the context's; a failure only when the check was cancelled.
[[nodiscard]] Result<Finding> verifyContainer(int fd, std::uint64_t size, const VerifyPasswords& passwords,
                                              OperationContext& context, const std::filesystem::path& path);

}  // namespace mirolvanta
