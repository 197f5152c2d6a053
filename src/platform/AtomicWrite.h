#pragma once
// Replaces a whole file so that a crash leaves either the old or the new content: the
// bytes go to a temporary file in the same folder, which is flushed and renamed over
// the target, and the rename is flushed too.

#include <filesystem>
#include <string_view>
#include <sys/types.h>

#include "platform/Failure.h"

namespace mirolvanta::platform {

// An existing target keeps its permission bits; a new one gets `modeForNew`.
// On failure (with the errno of the failed step) the target is untouched, and no
// temporary file is left, except when only the last step, the flush of the folder,
// failed: the new bytes then stand at the target but may not survive a crash, and that
// is a failure too.
[[nodiscard]] Status writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                         mode_t modeForNew);

}  // namespace mirolvanta::platform
