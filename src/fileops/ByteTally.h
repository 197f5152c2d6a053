#pragma once
// How far a job is, in bytes: the files of its items are counted once when the job
// begins, and every file adds what it reports while it is worked on. Counting bytes
// rather than items keeps a tree, or one large file, from sitting at 0 % until it ends.
// Bytes are those of the inputs on disk (the plain files of a lock, the locked files of
// an unlock); a file that reports nothing counts when its item ends. Safe to use from
// any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mirolvanta {

// Which regular files a job works on, by path; all of them when empty.
using FileFilter = std::function<bool(const std::filesystem::path&)>;

class ByteTally {
 public:
  // Counts the regular files of the items that `filter` takes (links are not followed).
  // The total stays 0 (unknown) until the count is done.
  void count(const std::vector<std::filesystem::path>& items, const FileFilter& filter = {});
  // A file reports `done` of its `total` bytes.
  void fileProgress(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total);
  // Every byte of the item counts as done now, whatever its files reported.
  void itemFinished(const std::filesystem::path& item);

  [[nodiscard]] std::uint64_t done() const { return m_done.load(); }
  [[nodiscard]] std::uint64_t total() const { return m_total.load(); }
  // The regular files counted; 0 until the count is done.
  [[nodiscard]] std::uint64_t files() const { return m_files.load(); }

 private:
  void add(std::uint64_t bytes);

  std::atomic<std::uint64_t> m_done{0};
  std::atomic<std::uint64_t> m_total{0};
  std::atomic<std::uint64_t> m_files{0};
  std::mutex m_mutex;
  std::map<std::string, std::uint64_t> m_itemBytes;  // per item, from the count
  std::map<std::string, std::uint64_t> m_fileDone;   // files in hand: bytes reported so far
  // The files that ended last (more than the workers that run at once), so that a second
  // report of an end is not counted again; older ones are forgotten, so memory stays
  // bounded whatever the tree.
  static constexpr std::size_t kRecentlyEnded = 64;
  std::deque<std::string> m_recentlyEnded;
  std::uint64_t m_finished = 0;  // bytes of the items that have ended
};

// The regular files under `path` (the file itself for a file) and their bytes; links are
// not followed, unreadable folders count as empty.
struct FilesUnder {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};
[[nodiscard]] FilesUnder filesUnder(const std::filesystem::path& path, const FileFilter& filter = {});
[[nodiscard]] std::uint64_t bytesUnder(const std::filesystem::path& path);

}  // namespace mirolvanta
