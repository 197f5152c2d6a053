#pragma once
// An output written under a temporary name beside its final name, then moved into place.
//
// The temporary file is created exclusively, owner-only, and holds an exclusive flock
// while it lives, so a later run can tell a leftover of a crashed run (no lock) from the
// output of a run still going on. commit() makes the data durable (fsync of the file),
// renames it to the final name without replacing anything, and makes the rename durable
// (fsync of the folder). An output that is not committed is removed on destruction.

#include <filesystem>
#include <optional>
#include <sys/types.h>

#include "platform/RandomSource.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {

class TempOutput {
 public:
  // `item` + maketempname() is the temporary name. Returns nothing (errno set) on failure.
  static std::optional<TempOutput> create(const std::filesystem::path& item, const platform::RandomSource& random);

  TempOutput(TempOutput&& other) noexcept;
  TempOutput& operator=(TempOutput&& other) noexcept;
  ~TempOutput();

  [[nodiscard]] int fd() const { return m_fd.get(); }
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

  // Sets the final permission bits, then fsync, rename without replacing, fsync folder.
  // False with errno set (EEXIST when `target` exists); the temporary file is removed.
  // When only the folder's flush failed, the output stands complete at `target`.
  [[nodiscard]] bool commit(const std::filesystem::path& target, mode_t mode);

 private:
  TempOutput(std::filesystem::path path, platform::UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
  void discard();

  std::filesystem::path m_path;
  platform::UniqueFd m_fd;
  bool m_done = false;
};

// Moves `from` to `to` only when nothing stands at `to` (EEXIST otherwise).
[[nodiscard]] bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the entries of a folder (a creation, rename or removal in it) durable.
bool syncFolder(const std::filesystem::path& folder);

// Removes the temporary files of interrupted runs in `folder`: names of the temporary
// pattern that are regular files no running process holds a lock on. Returns the
// number removed.
std::size_t sweepStaleTemporaries(const std::filesystem::path& folder);

// Whether some running operation holds the lock of this temporary file.
[[nodiscard]] bool temporaryInUse(const std::filesystem::path& file);

}  // namespace mirolvanta
