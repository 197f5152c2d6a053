/*
 * Rebuilds, from a run's recorded file-system calls, every tree that a power cut could leave under
 * a root folder. Recording first snapshots the tree, then record() captures the calls of a run.
 * enumerateStates() walks the calls once and, at each cut, pairs the durable writes with chosen
 * subsets of the unflushed ones, where a per-file fsync or a syncfs moves writes from unflushed to
 * durable. treeAfter() replays the calls before the cut onto the snapshot, and applies only the
 * writes it is given. distinctStates() merges states whose trees look the same, and materialise()
 * builds a state's tree on disk.
 */
#include "PowerCutModel.h"

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace mirolvanta::test::powercut {
namespace fs = std::filesystem;

namespace {

using Kind = Call::Kind;

// The subsets of n unflushed writes tried at one cut, as masks over their positions.
std::vector<std::vector<bool>> subsetsOf(std::size_t n, const Bounds& bounds, std::mt19937& random) {
  std::vector<std::vector<bool>> subsets;
  // At or below the bound, all 2^n masks are tried; with the default bound of 4, that is up to 16.
  if (n <= bounds.allSubsetsUpTo) {
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << n); ++mask) {
      std::vector<bool>& subset = subsets.emplace_back(n);
      for (std::size_t i = 0; i < n; ++i) subset[i] = ((mask >> i) & 1u) != 0;
    }
    return subsets;
  }
  // Above the bound there are 2 + 2n + 2(n − 1) + randomSamples masks. For n = 5 with 4 samples
  // that gives 2 + 10 + 8 + 4 = 24. Repeats are possible here, and the caller's `seen` set drops
  // them.
  subsets.emplace_back(n, false);
  subsets.emplace_back(n, true);
  for (std::size_t i = 0; i < n; ++i) {
    subsets.emplace_back(n, false)[i] = true;  // this one alone
    subsets.emplace_back(n, true)[i] = false;  // all but this one
  }
  // The prefix of length k, and its complement the suffix from k, for k from 1 to n − 1; the empty
  // and full masks were already added above.
  for (std::size_t k = 1; k < n; ++k) {
    std::vector<bool> prefix(n, false);
    std::fill_n(prefix.begin(), k, true);
    subsets.push_back(prefix);
    prefix.flip();  // the suffix from k
    subsets.push_back(std::move(prefix));
  }
  std::bernoulli_distribution coin(0.5);
  for (std::size_t s = 0; s < bounds.randomSamples; ++s) {
    std::vector<bool>& subset = subsets.emplace_back(n);
    for (std::size_t i = 0; i < n; ++i) subset[i] = coin(random);
  }
  return subsets;
}

// Removes `name` and, for a folder, every name below it; returns them by what follows
// `name` ("" for the name itself).
std::map<std::string, std::size_t> takeNames(std::map<std::string, std::size_t>& names, const std::string& name) {
  std::map<std::string, std::size_t> taken;
  // Names with `name` as a prefix sort together from lower_bound, but so do siblings such as "ab",
  // which the next check skips.
  for (auto it = names.lower_bound(name); it != names.end() && it->first.starts_with(name);) {
    const std::string rest = it->first.substr(name.size());
    if (!rest.empty() && rest[0] != '/') {  // "a" is no folder of "ab"
      ++it;
      continue;
    }
    // Keys are "" for `name` itself and "/x..." for the names below it, so the caller can append a
    // key to a new name.
    taken[rest] = it->second;
    it = names.erase(it);
  }
  return taken;
}

}  // namespace

std::string describe(const Call& call) {
  static const char* const kNames[] = {"create", "write", "flush", "link",      "rename", "unlink",
                                       "mkdir",  "rmdir", "chmod", "set times", "syncfs"};
  // Indexed by the kind's value, so this list has to follow the order of Call::Kind.
  std::string text = kNames[static_cast<int>(call.kind)];
  if (call.inode != 0) text += " inode " + std::to_string(call.inode);
  if (call.folder) text += " (folder)";
  if (!call.fdPath.empty()) text += " [" + call.fdPath + "]";
  if (!call.from.empty()) text += " from " + call.from;
  if (!call.path.empty()) text += (call.from.empty() ? " " : " to ") + call.path;
  if (call.kind == Kind::Write)
    text += " at " + std::to_string(call.offset) + ", " + std::to_string(call.bytes.size()) + " bytes";
  return text;
}

std::vector<CrashState> enumerateStates(const std::vector<Call>& calls, const Bounds& bounds) {
  std::mt19937 random(bounds.seed);
  std::vector<CrashState> states;
  // Two cuts that share the same calls other than writes and keep the same writes give the same
  // tree. For example, this happens just before and just after an unflushed write that is then
  // dropped.
  std::set<std::pair<std::size_t, std::vector<std::size_t>>> seen;  // (calls other than writes, writes kept)
  std::vector<std::size_t> durable;
  // A file is its inode number and how many files have had that number before it.
  using File = std::pair<std::uint64_t, std::uint64_t>;
  // Counts the Create and MakeFolder calls for each inode number. When a number is reused, a flush
  // of the new file therefore does not make the old file's unflushed writes durable.
  std::map<std::uint64_t, std::uint64_t> generation;
  const auto fileOf = [&](std::uint64_t inode) { return File{inode, generation[inode]}; };
  std::vector<std::pair<std::size_t, File>> unflushed;  // (call index, file written)
  std::size_t others = 0;
  // The cut runs from 0 up to and including calls.size(). The states for a cut are emitted before
  // call `cut` is looked at, so cut 0 is the untouched tree.
  for (std::size_t cut = 0; cut <= calls.size(); ++cut) {
    for (const std::vector<bool>& subset : subsetsOf(unflushed.size(), bounds, random)) {
      std::vector<std::size_t> kept;
      for (std::size_t i = 0; i < unflushed.size(); ++i)
        if (subset[i]) kept.push_back(unflushed[i].first);
      if (!seen.insert({others, kept}).second) continue;
      CrashState& state = states.emplace_back();
      state.cut = cut;
      // The count is taken before the call at `cut` is added, so it covers only writes made before
      // the cut.
      state.unflushedDropped = unflushed.size() - kept.size();
      state.applied = durable;
      state.applied.insert(state.applied.end(), kept.begin(), kept.end());
      std::sort(state.applied.begin(), state.applied.end());
    }
    // The final cut has no call after it to account for.
    if (cut == calls.size()) break;
    const Call& call = calls[cut];
    if (call.kind == Kind::Write) {
      unflushed.emplace_back(cut, fileOf(call.inode));
      continue;
    }
    ++others;
    // The generation moves on before any later write to this inode is recorded, so those writes
    // belong to the new file.
    if (call.kind == Kind::Create || call.kind == Kind::MakeFolder) ++generation[call.inode];
    if (call.kind == Kind::SyncFileSystem) {
      // Every file of the tree lives on one file system: all earlier writes are on disk.
      for (const auto& write : unflushed) durable.push_back(write.first);
      unflushed.clear();
    }
    if (call.kind == Kind::Flush) {
      const File file = fileOf(call.inode);
      // A flush makes durable only the writes to the same file and generation; writes to other
      // files stay unflushed.
      std::erase_if(unflushed, [&](const auto& write) {
        if (write.second != file) return false;
        durable.push_back(write.first);
        return true;
      });
    }
  }
  return states;
}

// The root is made absolute and normalised so that relativeToRoot can compare recorded paths with
// it lexically.
Recording::Recording(fs::path root) : m_root(fs::absolute(std::move(root)).lexically_normal()) {
  const auto add = [this](const fs::path& path, const struct stat& st) {
    // Only the permission, setuid, setgid and sticky bits (07777) are kept; the file type is kept
    // separately as `folder`.
    Node node{.folder = S_ISDIR(st.st_mode), .mode = st.st_mode & 07777};
    if (S_ISREG(st.st_mode)) node.content = readBytes(path);
    m_before.nodes.push_back(std::move(node));
    // The snapshot's inode numbers map to nodes, so recorded calls that act by descriptor or by
    // inode can find the nodes that existed before the run.
    m_before.inodes[st.st_ino] = m_before.nodes.size() - 1;
    return m_before.nodes.size() - 1;
  };
  struct stat st = {};
  if (::lstat(m_root.c_str(), &st) != 0) throw std::runtime_error("no root " + m_root.string());
  add(m_root, st);
  for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
    // Symlinks and special files are refused, because the tree models only regular files and
    // folders.
    if (::lstat(entry.path().c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
      throw std::runtime_error("the model holds files and folders only: " + entry.path().string());
    m_before.names[entry.path().lexically_relative(m_root).string()] = add(entry.path(), st);
  }
}

// The recorder is installed just before `run` and its calls are taken just after, so only the
// calls `run` makes are kept.
void Recording::record(const std::function<void()>& run) {
  platform::faults::installRecorder();
  run();
  m_calls = platform::faults::takeRecording();
}

bool Recording::relativeToRoot(const std::string& path, std::string& relative) const {
  const fs::path within = fs::path(path).lexically_relative(m_root);
  // A path outside the root, or the root itself, has no name in the tree and is refused.
  if (within.empty() || *within.begin() == ".." || within == ".") return false;
  relative = within.string();
  return true;
}

void Recording::replay(Tree& tree, const Call& call, bool applyWrite) const {
  std::string name;
  const bool named = relativeToRoot(call.path, name);
  // The node a call by descriptor or by name acts on; nodes.size() when unknown.
  const auto target = [&]() -> std::size_t {
    // A call that carries an inode number is resolved by that number first; only a call without
    // one is resolved by its name.
    if (call.inode != 0) {
      const auto it = tree.inodes.find(call.inode);
      return it == tree.inodes.end() ? tree.nodes.size() : it->second;
    }
    const auto it = named ? tree.names.find(name) : tree.names.end();
    return it == tree.names.end() ? tree.nodes.size() : it->second;
  };
  switch (call.kind) {
    case Kind::Create:
    case Kind::MakeFolder: {
      // A file has the bits it was created with (0600 for ours, none for a placeholder).
      tree.nodes.push_back({.folder = call.kind == Kind::MakeFolder,
                            .mode = call.folder || call.kind == Kind::Create ? call.mode : mode_t{0600}});
      tree.inodes[call.inode] = tree.nodes.size() - 1;
      // A file created outside the root still gets a node and an inode entry, so later writes and
      // links to it can find it.
      if (named) tree.names[name] = tree.nodes.size() - 1;
      return;
    }
    case Kind::Write: {
      const std::size_t node = target();
      // A write that did not reach the disk, or whose target is unknown, changes nothing.
      if (!applyWrite || node == tree.nodes.size()) return;
      Bytes& content = tree.nodes[node].content;
      // Growing the content value-initialises the new bytes, so a gap before the write reads as
      // zeros.
      content.resize(std::max<std::size_t>(content.size(), call.offset + call.bytes.size()));
      std::copy(call.bytes.begin(), call.bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(call.offset));
      return;
    }
    case Kind::Link: {
      std::string from;
      std::size_t node = tree.nodes.size();
      // The source of the link is found by descriptor when one is recorded, and otherwise by its
      // old name inside the root.
      if (call.inode != 0) node = target();
      else if (relativeToRoot(call.from, from) && tree.names.contains(from)) node = tree.names[from];
      if (named && node != tree.nodes.size()) tree.names[name] = node;
      return;
    }
    case Kind::Rename: {
      std::string from;
      // A rename whose source lies outside the root leaves the tree as it is.
      if (!relativeToRoot(call.from, from)) return;
      std::map<std::string, std::size_t> moved = takeNames(tree.names, from);
      if (!named) return;           // moved out of the root
      takeNames(tree.names, name);  // what the rename replaced
      // Each key is "" or "/x...", so the moved folder and everything below it get new names under
      // the destination.
      for (auto& [below, node] : moved) tree.names[name + below] = node;
      return;
    }
    case Kind::Unlink:
    case Kind::RemoveFolder:
      // Only the name goes; the node stays, so other hard links to it keep their content.
      if (named) tree.names.erase(name);
      return;
    case Kind::ChangeMode: {
      const std::size_t node = target();
      if (node != tree.nodes.size()) tree.nodes[node].mode = call.mode & 07777;
      return;
    }
    case Kind::SetTimes: {
      const std::size_t node = target();
      // A time of 0 means the call changed nothing that the model keeps.
      if (call.mtime != 0 && node != tree.nodes.size()) tree.nodes[node].mtime = call.mtime;
      return;
    }
    case Kind::Flush:
    case Kind::SyncFileSystem: return;  // no change of names or bytes
  }
}

Recording::Tree Recording::treeAfter(const CrashState& state) const {
  Tree tree = m_before;
  std::vector<bool> applied(m_calls.size(), false);
  // Marks which recorded calls are writes that reached the disk; all other writes before the cut
  // are replayed without their bytes.
  for (const std::size_t index : state.applied) applied[index] = true;
  for (std::size_t i = 0; i < state.cut; ++i) replay(tree, m_calls[i], applied[i]);
  return tree;
}

std::vector<CrashState> Recording::distinctStates(const Bounds& bounds) const {
  std::vector<CrashState> distinct;
  std::set<std::string> seen;
  for (CrashState& state : enumerateStates(m_calls, bounds)) {
    const Tree tree = treeAfter(state);
    std::string key;
    // The key holds every visible name with its kind, its mode, its node index (which shows which
    // names share a file), a hash of its bytes, and its mtime. Nodes with no name add nothing to
    // the key.
    for (const auto& [name, node] : tree.names) {
      const Node& n = tree.nodes[node];
      const std::string_view bytes(reinterpret_cast<const char*>(n.content.data()), n.content.size());
      key += name + '\0' + std::to_string(n.folder) + ' ' + std::to_string(n.mode) + ' ' + std::to_string(node) + ' ' +
             std::to_string(std::hash<std::string_view>{}(bytes)) + ' ' + std::to_string(n.mtime) + '\n';
    }
    // The first state that gives each tree is kept, so the order of the cuts is preserved.
    if (seen.insert(std::move(key)).second) distinct.push_back(std::move(state));
  }
  return distinct;
}

void Recording::materialise(const CrashState& state, const fs::path& target) const {
  const Tree tree = treeAfter(state);

  // Whatever was at `target` before is removed, so the build starts from an empty folder.
  fs::remove_all(target);
  fs::create_directories(target);
  std::map<std::size_t, fs::path> placed;        // a file with more than one name is one file
  // In a std::map, "a" sorts before "a/b", so each folder is created before anything that goes
  // inside it.
  for (const auto& [name, node] : tree.names) {  // a folder sorts before what it holds
    const fs::path path = target / name;
    if (tree.nodes[node].folder) fs::create_directory(path);
    else if (placed.contains(node)) fs::create_hard_link(placed.at(node), path);
    else writeBytes(placed[node] = path, tree.nodes[node].content);
  }
  // Walking backwards sets each folder's permissions after its contents have theirs, so a folder
  // without search or write bits does not block the changes made below it.
  for (auto it = tree.names.rbegin(); it != tree.names.rend(); ++it) {  // folders after what they hold
    const Node& node = tree.nodes[it->second];
    if (node.mtime != 0) {
      const struct timespec times[2] = {{node.mtime, 0}, {node.mtime, 0}};
      ::utimensat(AT_FDCWD, (target / it->first).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    fs::permissions(target / it->first, static_cast<fs::perms>(node.mode));
  }
}

}  // namespace mirolvanta::test::powercut
