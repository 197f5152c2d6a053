#pragma once
// The application's settings: named string values in config.xml in the user's
// configuration folder ($XDG_CONFIG_HOME, default ~/.config, subfolder Mirolvanta).
//
// Nothing is cached: every call loads the whole file into a fresh TarnTree and a change
// writes the whole tree back, scrambled unless the program runs from a USB drive. The
// file is <root Ver="1.0"> with one child per key carrying the value in "val",
// children in byte order of their names. It is replaced atomically, kept 0600 in a
// 0700 folder, and changes from several processes are serialised by an advisory lock,
// so no change is lost. Failures are traced; a change also tells its caller whether it
// was written, so that no front end reports a lost setting as saved.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Failure.h"

namespace mirolvanta {

inline constexpr const char* kConfigFileName = "config.xml";
inline constexpr const char* kConfigFolderName = "Mirolvanta";
inline constexpr const char* kFixedDrivePassPhrase = "fetchsystemserialno";

// A change that fails leaves the file as it was, except where only the final flush of
// the folder failed (the new content then stands, but may not survive a crash). Its
// failure names the file, the errno of the failed write (0 when the settings could not
// be read or built) and says "cannot write FILE: REASON".

// Creates an empty settings file (root only) when none can be opened. Fails when there
// is none and none can be written.
Status EnsureConfigFile();
// Whether the settings can be read: no file is fine (nothing is set up yet), but a file
// that exists and cannot be opened or parsed (cut short, empty, unreadable) fails,
// naming the file and what to do. It never means "no password".
Status CheckConfigReadable();
// Moves an unreadable settings file aside, to "config.xml.damaged" (or with a number
// added where that name is taken), so that a new set-up starts afresh and the old file
// can still be restored by hand; gives the name it now has.
Result<std::filesystem::path> SetAsideDamagedConfig();
// The value of a key; "" when the file, the key or its value is missing.
[[nodiscard]] std::string GetConfigValue(const std::string& key);
// Sets one value, or several with one replacement of the file (all of them or none).
// A key holding the path separator "," names no value and fails the whole change.
Status SetConfigValue(const std::string& key, const std::string& value);
Status SetConfigValues(const std::vector<std::pair<std::string, std::string>>& values);

// The path of `fileName` in the settings folder, which is created (0700) as needed.
[[nodiscard]] std::filesystem::path ConfigFilePath(const std::string& fileName);
// "" when the program runs from a USB drive, else "fetchsystemserialno".
[[nodiscard]] std::string ConfigPassPhrase();

}  // namespace mirolvanta
