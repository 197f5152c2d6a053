#pragma once
// What names a folder's file system takes. FAT and exFAT (USB sticks, SD cards), and
// NTFS mounted for Windows names, refuse the characters " * / : < > ? \ | and control
// characters, and names that end in a dot or a blank; FAT and exFAT also fold case, so
// that "A.txt" and "a.txt" are one name. A file system that says what it is (statfs) is
// known at once; a FUSE mount, which may stand for any of them, is asked by trying a
// name in the folder.

#include <filesystem>
#include <string_view>

namespace mirolvanta::platform {

struct NameRules {
  bool windowsNames = false;  // refuses the characters and endings above
  bool foldsCase = false;     // names that differ only in case are one
};

[[nodiscard]] NameRules nameRulesOf(const std::filesystem::path& folder);

// Whether a file system with Windows names refuses `name`.
[[nodiscard]] bool refusedByWindowsNames(std::string_view name);

// `name` with ASCII letters in lower case: how a case-folding file system compares it.
[[nodiscard]] std::string foldedCase(std::string_view name);

}  // namespace mirolvanta::platform
