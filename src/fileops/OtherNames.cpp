/*
 * Counts the hard links of regular files through lstat, and finds the files in a set whose inode
 * has more links than names inside that set.
 */
#include "fileops/OtherNames.h"

#include <map>
#include <sys/stat.h>
#include <utility>

namespace mirolvanta {

unsigned otherNamesOf(const std::filesystem::path& path) {
  struct stat st = {};
  // lstat does not follow a symlink, so a symlink counts as 0 other names, as does a failed lstat.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) return 0;
  return static_cast<unsigned>(st.st_nlink - 1);
}

std::vector<std::filesystem::path> filesWithOtherNames(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> found;
  for (const auto& path : paths)
    if (otherNamesOf(path) > 0) found.push_back(path);
  return found;
}

std::vector<std::filesystem::path> reachedFromOutside(const std::vector<std::filesystem::path>& files) {
  struct Seen {
    nlink_t links = 0;
    nlink_t namesInside = 0;
  };
  std::map<std::pair<dev_t, ino_t>, Seen> linked;
  std::vector<std::pair<std::filesystem::path, std::pair<dev_t, ino_t>>> candidates;
  for (const auto& file : files) {
    struct stat st = {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) continue;
    Seen& seen = linked[{st.st_dev, st.st_ino}];
    seen.links = st.st_nlink;
    ++seen.namesInside;
    candidates.emplace_back(file, std::make_pair(st.st_dev, st.st_ino));
  }
  std::vector<std::filesystem::path> outside;
  for (const auto& [file, key] : candidates)
    if (const Seen& seen = linked[key]; seen.links > seen.namesInside) outside.push_back(file);
  return outside;
}

}  // namespace mirolvanta
