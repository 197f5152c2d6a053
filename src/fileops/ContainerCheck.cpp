/*
 * Checks a folder container open on a descriptor by walking its entries in order, with a stack of
 * Level records in place of recursion. run reads each entry head; a nested container pushes a
 * level, and any other entry is checked by verifyLockedFile through m_entryContext, which turns
 * entry progress into container progress. note keeps the most severe finding and counts the
 * entries that are not intact, and summary turns these into one Finding. A read error ends the
 * walk at once with an Unchecked finding.
 */
#include "fileops/ContainerCheck.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fileops/ContainerScan.h"
#include "fileops/FileNames.h"
#include "fileops/FolderContainer.h"
#include "fileops/OperationContext.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

// Which finding a container's own verdict takes when its entries differ.
int severity(Verdict verdict) {
  // The highest rank wins, so an unreadable entry outranks a damaged one. note replaces only on a
  // strictly higher rank, so among equals the first one met stays: Damaged followed by another
  // Damaged keeps the first.
  switch (verdict) {
    case Verdict::Intact: return 0;
    case Verdict::IntactOldPassword: return 1;
    case Verdict::OtherPassword: return 2;
    case Verdict::NotLocked: return 3;
    case Verdict::Damaged: return 4;
    case Verdict::Unchecked: return 5;
  }
  return 5;
}

struct Level {
  std::uint64_t end;         // container offset where its entries end
  std::size_t prefixLength;  // of the entry path prefix while its entries are read
};

class ContainerCheck {
 public:
  ContainerCheck(int fd, std::uint64_t size, const VerifyPasswords& passwords, OperationContext& context,
                 const std::filesystem::path& path)
      : m_fd(fd), m_size(size), m_passwords(passwords), m_context(context), m_path(path) {
    // An entry reports progress from its own start; the container's goes by offset.
    m_entryContext.cancel = context.cancel;
    // done counts from the entry's start. checkEntry sets m_entryOrigin before each check, so an
    // entry at offset 1000 reporting 200 shows 1200 of m_size.
    m_entryContext.onProgress = [this](const std::filesystem::path&, std::uint64_t done, std::uint64_t) {
      m_context.progress(m_path, m_entryOrigin + done, m_size);
    };
  }

  Result<Finding> run() {
    std::vector<Level> levels{{m_size, 0}};
    std::uint64_t at = 0;
    while (!levels.empty()) {
      if (m_context.cancelled()) return Failure::of(FailureKind::Cancelled, m_path);
      // The level is done. The prefix is cut back to the enclosing level's length, so
      // "sub/deeper/" becomes "sub/".
      if (at == levels.back().end) {
        levels.pop_back();
        if (!levels.empty()) m_prefix.resize(levels.back().prefixLength);
        continue;
      }
      container::EntryHead head;
      // On a read error m_unreadable is returned. Otherwise the damage is already noted, and only
      // a nested level can be skipped past.
      if (!readHead(at, levels.back().end, head)) {
        if (m_unreadable) return *m_unreadable;
        if (levels.size() == 1) break;
        at = levels.back().end;  // the walk goes on after this nested container
        continue;
      }
      const std::uint64_t content = at + head.length;
      // A folder-named entry whose content is a locked file is checked as an entry rather than
      // walked.
      if (container::namesAFolder(head.name) && !holdsLockedFile(m_fd, static_cast<off_t>(content), head.size)) {
        m_prefix += folderPathFor(head.name).native() + "/";
        levels.push_back({content + head.size, m_prefix.size()});
        at = content;
        continue;
      }
      Result<Finding> entry = checkEntry(content, head.size);
      // A cancel or an Unchecked entry returns at once, and findings gathered so far are dropped.
      if (!entry || entry->verdict == Verdict::Unchecked) return entry;
      if (entry->verdict != Verdict::Intact)
        note(entry->verdict, "entry " + m_prefix + head.name + ": " + entry->detail);
      at = content + head.size;
    }
    m_context.progress(m_path, m_size, m_size);
    return summary();
  }

 private:
  // The head at `at`, inside a container (or nested container) that ends at `end`.
  bool readHead(std::uint64_t at, std::uint64_t end, container::EntryHead& head) {
    std::array<std::uint8_t, container::kLargestHead> bytes{};
    // At most kLargestHead bytes, and never past the level's end. Whether they are enough is up to
    // parseEntryHead.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), end - at));
    const ssize_t got = platform::preadFully(m_fd, std::span(bytes.data(), wanted), static_cast<off_t>(at));
    if (got < 0) {
      m_unreadable = Finding{Verdict::Unchecked, failureFromErrno(m_path, "cannot read the container").message};
      return false;
    }
    if (!container::parseEntryHead(std::span(bytes.data(), static_cast<std::size_t>(got)), head)) {
      note(Verdict::Damaged, "damaged folder container: no valid entry at byte " + std::to_string(at));
      return false;
    }
    // The content must fit inside its level: a level ending at 500 with a 20-byte head at 400
    // allows a size of up to 80.
    if (head.size > end - at - head.length) {
      note(Verdict::Damaged, "damaged folder container: entry " + m_prefix + head.name + " at byte " +
                                 std::to_string(at) + " runs past the end of its container");
      return false;
    }
    return true;
  }

  Result<Finding> checkEntry(std::uint64_t content, std::uint64_t length) {
    m_entryOrigin = content;
    return verifyLockedFile({m_fd, static_cast<off_t>(content), length}, m_passwords, &m_entryContext, m_path);
  }

  void note(Verdict verdict, std::string words) {
    // An earlier password does not make an entry not intact; it only changes the verdict summary
    // gives.
    if (verdict == Verdict::IntactOldPassword) {
      m_underEarlierPassword = true;
      return;
    }
    ++m_notIntact;
    if (!m_worst || severity(verdict) > severity(m_worst->verdict)) m_worst = Finding{verdict, std::move(words)};
  }

  [[nodiscard]] Finding summary() const {
    if (!m_worst) return Finding{m_underEarlierPassword ? Verdict::IntactOldPassword : Verdict::Intact, {}};
    Finding found = *m_worst;
    // With three entries not intact, the detail ends "; 2 more not intact".
    if (m_notIntact > 1) found.detail += "; " + std::to_string(m_notIntact - 1) + " more not intact";
    return found;
  }

  int m_fd;
  std::uint64_t m_size;
  const VerifyPasswords& m_passwords;
  OperationContext& m_context;
  const std::filesystem::path& m_path;
  OperationContext m_entryContext;
  std::uint64_t m_entryOrigin = 0;
  std::string m_prefix;  // path inside the container of the level being read: "sub/deeper/"
  std::optional<Finding> m_worst;
  std::optional<Finding> m_unreadable;
  std::size_t m_notIntact = 0;
  bool m_underEarlierPassword = false;
};

}  // namespace

Result<Finding> verifyContainer(int fd, std::uint64_t size, const VerifyPasswords& passwords, OperationContext& context,
                                const std::filesystem::path& path) {
  // The check lives only for this call, so its reference members outlive it.
  return ContainerCheck(fd, size, passwords, context, path).run();
}

}  // namespace mirolvanta
