#pragma once
// Where overwriting a file in place cannot reach its old blocks: flash memory (SSDs, USB
// sticks, memory cards), whose controller writes each pass to fresh cells and keeps the
// old ones, and copy-on-write file systems (Btrfs, ZFS, F2FS), which write every change
// to new blocks. The shred question says so before anything is destroyed.

#include <filesystem>

namespace mirolvanta::platform {

enum class OverwriteLimit { None, FlashMemory, CopyOnWrite };

// What holds `path` (not following a link at it). None where it cannot be told (FUSE and
// network mounts).
[[nodiscard]] OverwriteLimit overwriteLimitOf(const std::filesystem::path& path);

}  // namespace mirolvanta::platform
