#pragma once
// Whether a shred could overwrite and then remove an item, asked before the first
// overwrite: a file whose content is destroyed but whose name cannot go (a folder the
// user may not write, another user's file in a sticky folder, an immutable or
// append-only file or folder, a read-only file system) would be lost without being
// removed, and a folder of which one file cannot be overwritten (a program running from
// it) would be shredded only in part. Root passes the permission checks but not the
// attributes.

#include <filesystem>
#include <optional>
#include <string>

namespace mirolvanta {

// Why `item` (a file, or a folder with everything in it) could not be overwritten and
// removed; nothing when it could. For a folder the words name the first entry in the way.
[[nodiscard]] std::optional<std::string> whyNotShreddable(const std::filesystem::path& item);

}  // namespace mirolvanta
