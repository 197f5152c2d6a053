#pragma once
// The states a power cut could leave behind a run, rebuilt from the run's recorded
// file-system calls (platform/FaultInjection.h).
//
// The model is that of a journalling file system in ordered mode (ext4, xfs): changes
// to names and attributes (create, link, rename, unlink, mkdir, rmdir, chmod) reach the
// disk in the order they were made, so a cut keeps a prefix of them; the data of a write
// reaches the disk by the cut only when an fsync of its file, or a syncfs (every file of
// the file system), came between the write and the cut. Of the writes not yet flushed,
// any subset may have reached the disk, in any order. A write that did not reach the
// disk leaves nothing: its file ends at the last byte of a write that did, and a gap
// before such a byte reads as zeros.
//
// Usage: take the tree as it stands (Recording), run the operation under record(),
// enumerate() the states, materialise() each in a scratch folder and check it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

#include "TestSupport.h"
#include "platform/FaultInjection.h"

namespace mirolvanta::test::powercut {

using platform::faults::Call;

// How many subsets of the unflushed writes are tried at one cut. With at most
// `allSubsetsUpTo` unflushed writes every subset is tried; with more: none, all, each
// one alone, all but each one, each prefix and each suffix in the order written, and
// `randomSamples` subsets drawn at random (each write in or out with even odds).
struct Bounds {
  std::size_t allSubsetsUpTo = 4;
  std::size_t randomSamples = 4;
  std::uint32_t seed = 1;
};

// A state a cut could leave: the first `cut` calls were made, and of the writes among
// them exactly those in `applied` (indices into the recording) reached the disk.
struct CrashState {
  std::size_t cut = 0;
  std::vector<std::size_t> applied;
  std::size_t unflushedDropped = 0;  // writes among the first `cut` that did not reach the disk
};

// One line naming a call, for messages.
std::string describe(const Call& call);

// Every distinct state of `calls` within `bounds`, in the order of the cuts.
std::vector<CrashState> enumerateStates(const std::vector<Call>& calls, const Bounds& bounds);

class Recording {
 public:
  // Takes the tree under `root` as it stands; the run must change nothing else that
  // matters (calls outside `root` are left out of the states).
  explicit Recording(std::filesystem::path root);

  // Runs `run` with a recorder installed and keeps its calls.
  void record(const std::function<void()>& run);
  [[nodiscard]] const std::vector<Call>& calls() const { return m_calls; }

  // The states of enumerateStates() that differ in what a user could see after the cut
  // (names, kinds, permission bits, links and bytes under the root): writes to a file
  // that has no name yet, for example, make no state of their own.
  [[nodiscard]] std::vector<CrashState> distinctStates(const Bounds& bounds) const;

  // Builds the tree `state` leaves under `target`, which is made anew.
  void materialise(const CrashState& state, const std::filesystem::path& target) const;

 private:
  struct Node {
    bool folder = false;
    mode_t mode = 0600;
    Bytes content{};
    std::int64_t mtime = 0;  // set by a SetTimes; 0: as written
  };
  struct Tree {
    std::vector<Node> nodes;
    std::map<std::string, std::size_t> names;     // path relative to the root -> node
    std::map<std::uint64_t, std::size_t> inodes;  // inode number -> its current node
  };
  [[nodiscard]] Tree treeAfter(const CrashState& state) const;
  void replay(Tree& tree, const Call& call, bool applyWrite) const;
  [[nodiscard]] bool relativeToRoot(const std::string& path, std::string& relative) const;

  std::filesystem::path m_root;
  Tree m_before;
  std::vector<Call> m_calls;
};

}  // namespace mirolvanta::test::powercut
