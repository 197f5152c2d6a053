#pragma once
// Where overwriting a file in place cannot reach its old blocks: flash memory (SSDs, USB
// sticks, memory cards), whose controller writes each pass to fresh cells and keeps the
// old ones; copy-on-write file systems (Btrfs, bcachefs, ZFS, F2FS), which write every
// change to new blocks; memory file systems, whose pages may have gone to swap; network
// and FUSE file systems, where a server or a program decides where the bytes land. The
// shred question and its summary say so.

#include <filesystem>

namespace mirolvanta::platform {

enum class OverwriteLimit { None, FlashMemory, CopyOnWrite, Memory, NetworkOrFuse };

// What holds `path` (not following a link at it).
[[nodiscard]] OverwriteLimit overwriteLimitOf(const std::filesystem::path& path);

}  // namespace mirolvanta::platform
