/*
 * Counts the bytes and regular files under each item of a job, then folds per-file progress
 * reports into one running count of bytes done. count stores the per-item sizes and total under
 * the mutex, fileProgress adds each file's new bytes through add, and itemFinished catches up
 * whole items.
 */
#include "fileops/ByteTally.h"

#include <algorithm>
#include <sys/stat.h>

namespace mirolvanta {

std::uint64_t bytesUnder(const std::filesystem::path& path) { return filesUnder(path).bytes; }

FilesUnder filesUnder(const std::filesystem::path& path, const FileFilter& filter) {
  struct stat st = {};
  // A path lstat cannot read, a symbolic link and a special file all count as nothing.
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode))
    return filter && !filter(path) ? FilesUnder{} : FilesUnder{static_cast<std::uint64_t>(st.st_size), 1};
  if (!S_ISDIR(st.st_mode)) return {};
  FilesUnder under;
  std::error_code error;
  // Denied folders are skipped; any other error ends the walk, returning the totals so far.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code sizeError;
    // is_regular_file follows links, so the is_symlink test keeps links out; a file whose size
    // fails counts without bytes.
    if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError) && (!filter || filter(it->path()))) {
      const std::uintmax_t size = it->file_size(sizeError);
      if (!sizeError) under.bytes += size;
      ++under.files;
    }
  }
  return under;
}

void ByteTally::count(const std::vector<std::filesystem::path>& items, const FileFilter& filter) {
  std::map<std::string, std::uint64_t> bytes;
  std::uint64_t total = 0;
  std::uint64_t files = 0;
  for (const auto& item : items) {
    const FilesUnder under = filesUnder(item, filter);
    bytes[item.native()] = under.bytes;
    total += under.bytes;
    files += under.files;
  }
  std::lock_guard lock(m_mutex);
  m_itemBytes = std::move(bytes);
  m_files = files;
  m_total = std::max<std::uint64_t>(total, 1);  // an empty job is known, and done at once
}

void ByteTally::fileProgress(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(m_mutex);
  // A file may report its end more than once (a last empty read): it counts once.
  if (std::find(m_recentlyEnded.begin(), m_recentlyEnded.end(), file.native()) != m_recentlyEnded.end()) return;
  // done is cumulative: reports of 100, then 250 of 250, add 100 and then 150; a lower report adds
  // nothing.
  std::uint64_t& before = m_fileDone[file.native()];
  if (done > before) add(done - before);
  before = std::max(before, done);
  if (done < total) return;
  m_fileDone.erase(file.native());
  m_recentlyEnded.push_back(file.native());
  if (m_recentlyEnded.size() > kRecentlyEnded) m_recentlyEnded.pop_front();
}

void ByteTally::itemFinished(const std::filesystem::path& item) {
  std::lock_guard lock(m_mutex);
  const auto found = m_itemBytes.find(item.native());
  if (found == m_itemBytes.end()) return;
  // An item absent from count is ignored. An item counted at 1000 bytes, with 600 done in all,
  // lifts m_done to 1000.
  m_finished += found->second;
  // Files of the item that reported less than all (or nothing) are caught up here.
  if (m_done.load() < m_finished) m_done = std::min(m_finished, m_total.load());
}

void ByteTally::add(std::uint64_t bytes) {
  // Caps the sum at the counted total; a total of 0 leaves it uncapped.
  const std::uint64_t total = m_total.load();
  const std::uint64_t next = m_done.load() + bytes;
  m_done = total == 0 ? next : std::min(next, total);
}

}  // namespace mirolvanta
