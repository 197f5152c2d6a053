#pragma once
// The kinds of file system the program treats apart, as statfs(2) names them (f_type),
// in one place: FUSE mounts (which may stand for any file system), the Windows families
// (no permission bits; FAT and exFAT also no hard links and folded case), and the ones
// where overwriting in place cannot be known to reach the old blocks (copy-on-write,
// memory, network).

#include <filesystem>

namespace mirolvanta::platform::fstype {

inline constexpr long kFuse = 0x65735546;
inline constexpr long kMsdos = 0x4d44;
inline constexpr long kExfat = 0x2011BAB0;
inline constexpr long kNtfs = 0x5346544e;   // ntfs (the old kernel driver)
inline constexpr long kNtfs3 = 0x7366746e;  // ntfs3
inline constexpr long kBtrfs = 0x9123683E;
inline constexpr long kZfs = 0x2fc12fc1;
inline constexpr long kF2fs = static_cast<long>(0xF2F52010);
inline constexpr long kNilfs = 0x3434;
inline constexpr long kBcachefs = static_cast<long>(0xca451a4e);
// Memory file systems: pages may have gone to swap, where overwriting does not reach.
inline constexpr long kTmpfs = 0x01021994;
inline constexpr long kRamfs = static_cast<long>(0x858458f6);
// Network file systems: the server decides where the bytes land.
inline constexpr long kNfs = 0x6969;
inline constexpr long kSmb2 = static_cast<long>(0xfe534d42);
inline constexpr long kCifs = static_cast<long>(0xff534d42);
inline constexpr long kSmb = 0x517b;
inline constexpr long kCeph = 0x00c36400;
inline constexpr long kV9fs = 0x01021997;
inline constexpr long kAfs = 0x5346414f;

// f_type of the file system holding `fd` or `path`; 0 when it cannot be told.
[[nodiscard]] long of(int fd);
[[nodiscard]] long of(const std::filesystem::path& path);

}  // namespace mirolvanta::platform::fstype
