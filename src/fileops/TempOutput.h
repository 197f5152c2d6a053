#pragma once
// An output written beside its final name and moved into place only when complete.
//
// Where the file system has unnamed files (O_TMPFILE: ext4, xfs, btrfs, tmpfs) the output
// has no name at all until commit() links it in: a crash leaves nothing behind, and the
// temporary output adds nothing to the length of any name. Elsewhere (vfat and exfat
// sticks, some network file systems) it is a named file, temporaryName() in the output's
// folder, created exclusively and owner-only, holding an exclusive flock while it lives,
// so that a later run can tell a leftover of a crashed run (no lock) from the output of a
// run still going on.
//
// commit() makes the data durable (fsync of the file), gives it its final name without
// replacing anything, and makes that name durable (fsync of the folder). An output that
// is not committed is removed on destruction.

#include <filesystem>
#include <optional>
#include <sys/types.h>

#include "fileops/ReadBack.h"
#include "platform/Failure.h"
#include "platform/FsCalls.h"
#include "platform/RandomSource.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {

class TempOutput {
 public:
  // An output that will be committed in the folder of `item`; the failure names that folder.
  // Given `ownerOf`, the output takes that file's owner and group where the running user
  // may (root locking a user's file leaves it the user's), before it has any name.
  [[nodiscard]] static Result<TempOutput> create(const std::filesystem::path& item,
                                                 const platform::RandomSource& random,
                                                 const struct stat* ownerOf = nullptr);

  TempOutput(TempOutput&& other) noexcept;
  TempOutput& operator=(TempOutput&& other) noexcept;
  ~TempOutput();

  [[nodiscard]] int fd() const { return m_fd.get(); }
  // Once the output is flushed, on a file system whose bytes are read back only after the
  // flush (ReadBack.h): a named output trades its writing descriptor for a fresh one that
  // reads, and takes its lock over, since some FUSE file systems (fusefat) give the bytes
  // written back only once the writing descriptor is closed. fd() is then that reader.
  void reopenForReadBack();
  // Empty for an unnamed output.
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
  [[nodiscard]] bool isNamed() const { return !m_path.empty(); }

  // Sets the final permission bits, then fsync while the read-back `check` (ReadBack.h)
  // runs beside it, link or rename without replacing, fsync of the folder. On failure (NameExists when
  // `target` exists, the check's own) the output is removed; when only the folder's
  // flush failed, the output stands complete at `target`.
  [[nodiscard]] Status commit(const std::filesystem::path& target, mode_t mode, const ReadBack& check = {});

  // The steps of commit() taken apart, for outputs made durable together (DurableBatch.h):
  // the final permission bits; then, once the data is on the device by other means (one
  // syncfs for many outputs), the move to `target` without replacing. The folder is not
  // flushed. A failed move removes the output.
  [[nodiscard]] Status setMode(mode_t mode);
  [[nodiscard]] Status moveIntoPlace(const std::filesystem::path& target);

  // The one way an output replaces an existing file (a locked file by its verified
  // re-keyed twin): permission bits, fsync, then an atomic rename over `target` (an
  // unnamed output is first given a named temporary name, locked against sweeps), and
  // fsync of the folder. A crash leaves the old file or the new one at `target`, never
  // neither. The read-back `check` runs beside the fsync, before the rename. On failure
  // the output is removed and `target` is untouched.
  [[nodiscard]] Status replace(const std::filesystem::path& target, mode_t mode, const ReadBack& check = {});

 private:
  TempOutput(std::filesystem::path path, platform::UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
  static Result<TempOutput> createIn(const std::filesystem::path& folder, const platform::RandomSource& random);
  static Result<TempOutput> createNamed(const std::filesystem::path& folder, const platform::RandomSource& random);
  [[nodiscard]] bool linkInto(const std::filesystem::path& target);
  [[nodiscard]] Status flushAndCheck(const std::filesystem::path& target, const ReadBack& check);
  Failure failAndDiscard(const std::filesystem::path& target);
  void discard();

  std::filesystem::path m_path;
  platform::UniqueFd m_fd;
  bool m_done = false;
};

// Outputs are named temporary files even where unnamed ones would work: for tests of the
// fallback, and set from the environment (MIROLVANTA_NAMED_TEMPORARIES=1) at start.
void setNamedTemporariesOnly(bool only);
[[nodiscard]] bool namedTemporariesOnly();

// Moves `from` to `to` only when nothing stands at `to` (EEXIST otherwise). Where the
// file system cannot rename without replacing, a hard link does it; where it has no hard
// links either (FAT, exFAT, many FUSE mounts), `to` is first reserved by an exclusive
// creation of an empty placeholder, which the rename then replaces. A crash between the
// two leaves that placeholder beside the complete temporary output and the input: the
// temporary goes in the next sweep, the input is still there, and removePlaceholder()
// lets the next run take the name again.
[[nodiscard]] bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` when it is provably a placeholder an interrupted run left: an empty
// regular file with one link, this user's, marked as placeholders are, and locked by no
// running process. True when removed.
bool removePlaceholder(const std::filesystem::path& path);
// An empty file with one link, marked as placeholders are: no permission bits, or the
// placeholders' date.
[[nodiscard]] bool marksPlaceholder(const struct stat& st);
// Whether something stands at `target`, once such a placeholder is taken away.
[[nodiscard]] bool nameTaken(const std::filesystem::path& target);

// Moves always go by placeholder (with named temporaries), as on a file system without
// RENAME_NOREPLACE and hard links: for tests, and from the environment
// (MIROLVANTA_PLACEHOLDER_MOVES=1) at start.
void setPlaceholderMovesOnly(bool only);
[[nodiscard]] bool placeholderMovesOnly();

// Makes the entries of a folder (a creation, rename or removal in it) durable.
bool syncFolder(const std::filesystem::path& folder);

// Removes the named temporary outputs of interrupted runs in `folder`. A file goes only
// when everything shows it is one of ours: a name temporaryName() made (its check holds),
// a regular file with a single link, owned by this user, and no running process holding
// its lock. A user's file is never taken for one by its name's shape alone. Returns the
// number removed.
std::size_t sweepStaleTemporaries(const std::filesystem::path& folder);

}  // namespace mirolvanta
