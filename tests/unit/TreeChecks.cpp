/*
 * Checks a tree left by a lock, unlock or re-key run against the untouched originals, adding one
 * message line per problem. The constructor samples byte pieces of the original files for the
 * plaintext search. checkFolder walks source and output in step, recursing into subfolders and
 * passing down whether an enclosing container already proved whole. Container and locked-file
 * proofs are costly, so both are cached in m_known by password, source path and item digest;
 * containerHolds reuses the scratch folder and wipes it at each uncached call.
 */
#include "TreeChecks.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "crypto/Sha256.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/TempOutput.h"

namespace mirolvanta::test {
namespace fs = std::filesystem;

namespace {

// Each piece is 32 bytes, so files shorter than four pieces (128 bytes) yield none.
constexpr std::size_t kPieceSize = 32;

// Kept answers are known by the item's digest: a run may meet thousands of containers.
std::string keyOf(const std::string& password, const fs::path& source, const fs::path& item) {
  // The whole item is read and hashed, so different content at the same name gets a different key
  // rather than a stale answer.
  const Sha256Digest digest = Sha256::of(readBytes(item));
  // The NUL separators keep the three fields from running together into one string.
  return password + '\0' + source.string() + '\0' + std::string(digest.begin(), digest.end());
}

}  // namespace

StateChecker::StateChecker(fs::path original, fs::path scratch, bool temporariesAllowed)
    : m_original(std::move(original)), m_scratch(std::move(scratch)), m_temporariesAllowed(temporariesAllowed) {
  for (const auto& entry : fs::recursive_directory_iterator(m_original)) {
    if (!entry.is_regular_file()) continue;
    const Bytes bytes = readBytes(entry.path());
    // A run of one byte compresses to nothing; a piece of it would prove nothing.
    if (bytes.size() < 4 * kPieceSize || std::count(bytes.begin(), bytes.end(), bytes[0]) * 2 > std::ssize(bytes))
      continue;
    // Three pieces per file: start, middle and end. For a 1000-byte file they begin at 0, 500 and
    // 968, and the last always ends at the file's end.
    for (const std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - kPieceSize})
      m_pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + kPieceSize));
  }
}

bool StateChecker::containerHolds(const fs::path& container, const fs::path& source, const std::string& password) {
  const std::string key = keyOf(password, source, container);
  if (const auto it = m_known.find(key); it != m_known.end()) return it->second;
  // Emptying the scratch folder stops leftovers of the previous container from counting toward
  // this one.
  fs::remove_all(m_scratch);
  fs::create_directories(m_scratch);
  const fs::path copy = m_scratch / container.filename();
  // Unlocking works on a copy, so the check itself never alters the tree under check.
  fs::copy_file(container, copy);
  // Holds only if the copy unlocks, the unpacked folder matches the source snapshot, and the
  // scratch folder then holds that folder alone: the copy's name must be gone and nothing extra
  // written.
  const bool holds = unlockpath(copy, password) && snapshot(folderPathFor(copy)) == snapshot(source) &&
                     namesIn(m_scratch) == std::vector<std::string>{folderPathFor(copy).filename().string()};
  // Failing answers are cached too, so each content is tried once per password and source.
  return m_known[key] = holds;
}

bool StateChecker::lockedHolds(const fs::path& locked, const fs::path& source, const std::string& password) {
  const std::string key = keyOf(password, source, locked);
  if (const auto it = m_known.find(key); it != m_known.end()) return it->second;
  return m_known[key] = lockedFileHolds(locked, password, source);
}

namespace {
// A placeholder an interrupted move left at an output's name holds nothing and stands for
// nothing: the next run takes it away.
bool standsThere(const fs::path& path) {
  struct stat st = {};
  // lstat does not follow links, so a symbolic link at the name stands even when its target is
  // missing.
  return ::lstat(path.c_str(), &st) == 0 && !marksPlaceholder(st);
}
}  // namespace

void StateChecker::checkFolder(const fs::path& source, const fs::path& folder, bool inWholeContainer,
                               const std::string& password, Problems& problems) {
  const fs::path container = containerPathFor(folder);
  bool packed = inWholeContainer;
  if (standsThere(container)) {
    // A container that stands but fails is reported, yet the folder beside it may still cover its
    // items.
    if (containerHolds(container, source, password)) packed = true;
    else problems.push_back(container.string() + " is not a whole container of " + source.string());
  }
  if (!fs::exists(folder)) {
    if (!packed) problems.push_back(folder.string() + " is lost: neither the folder nor its container");
    return;
  }
  std::set<std::string> expected;
  for (const auto& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      // A braced pair inserts both names, since the subfolder and its container may each stand
      // here.
      expected.insert({name, containerPathFor(folder / name).filename().string()});
      // Passing packed down means a whole container at this level excuses lost items in every
      // deeper folder.
      checkFolder(entry.path(), folder / name, packed, password, problems);
      continue;
    }
    const fs::path plain = folder / name;
    const fs::path locked = lockedPathFor(plain);
    expected.insert({name, locked.filename().string()});
    // A plain copy must match byte for byte; plain and locked files may both stand as long as each
    // is whole.
    if (standsThere(plain) && readBytes(plain) != readBytes(entry.path()))
      problems.push_back(plain.string() + " does not hold the original bytes");
    if (standsThere(locked) && !lockedHolds(locked, entry.path(), password))
      problems.push_back(locked.string() + " is not a whole locked file of the original");
    // Lost only when neither form stands and no enclosing container covers it.
    if (!packed && !standsThere(plain) && !standsThere(locked))
      problems.push_back(plain.string() + " is lost: neither the file nor its locked file");
  }
  // Any name not derived from the source is a stray, except temporary names when the checker
  // allows them.
  for (const auto& entry : fs::directory_iterator(folder))
    if (!expected.contains(entry.path().filename().string()) &&
        !(m_temporariesAllowed && isTemporaryName(entry.path().filename().string())))
      problems.push_back("stray " + entry.path().string());
}

void StateChecker::checkWhole(const fs::path& source, const fs::path& folder, const std::string& password,
                              Problems& problems) {
  // The top folder has no enclosing container, so packed starts false.
  checkFolder(source, folder, false, password, problems);
}

void StateChecker::checkLocked(const fs::path& root, const std::vector<std::string>& passwords, Problems& problems) {
  std::set<std::string> expected;
  // Only the top level of the originals is checked: a folder must stand as its container and a
  // file as its locked file, so a plain name counts as a stray.
  for (const auto& entry : fs::directory_iterator(m_original)) {
    const bool folder = entry.is_directory();
    const fs::path item =
        folder ? containerPathFor(root / entry.path().filename()) : lockedPathFor(root / entry.path().filename());
    expected.insert(item.filename().string());
    const bool whole =
        fs::exists(item) && std::any_of(passwords.begin(), passwords.end(), [&](const auto& password) {
          return folder ? containerHolds(item, entry.path(), password) : lockedHolds(item, entry.path(), password);
        });
    if (!whole) problems.push_back(item.string() + " is not whole under any of the passwords");
  }
  for (const auto& entry : fs::directory_iterator(root))
    if (!expected.contains(entry.path().filename().string()) &&
        !(m_temporariesAllowed && isTemporaryName(entry.path().filename().string())))
      problems.push_back("stray " + entry.path().string());
}

void StateChecker::checkNoPlaintext(const fs::path& root, Problems& problems) const {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // Maps to the same relative path under the originals, e.g. root/x/a.txt to original/x/a.txt.
    const fs::path original = m_original / fs::relative(entry.path(), root);
    if (fs::is_regular_file(original)) continue;  // an item at its own name (checked to be whole elsewhere)
    const Bytes bytes = readBytes(entry.path());
    for (const Bytes& piece : m_pieces)
      if (std::search(bytes.begin(), bytes.end(), piece.begin(), piece.end()) != bytes.end()) {
        problems.push_back(entry.path().string() + " holds plaintext");
        break;
      }
  }
}

}  // namespace mirolvanta::test
