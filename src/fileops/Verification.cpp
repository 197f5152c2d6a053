/*
 * Checks stored files and records one verdict per locked file or container into the context's
 * verdicts. verifyPath builds a Verification that starts from one path. A folder is searched for
 * locked-suffix files; a regular file is checked directly; anything else, or anything unreadable,
 * is recorded as Unchecked. The result is true only when every verdict recorded is intact and the
 * run was not cancelled. VerifyJob runs verifyPath once for each of its paths, with the passwords
 * it owns.
 */
#include "fileops/Verification.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "fileops/ContainerCheck.h"
#include "fileops/FileNames.h"
#include "fileops/FolderWalk.h"
#include "fileops/LockedFileCheck.h"
#include "platform/OpenFile.h"

namespace mirolvanta {
namespace {

class Verification {
 public:
  Verification(std::string_view password, const std::vector<platform::SecretString>& earlier, OperationContext& context)
      : m_passwords{password, earlier}, m_context(context) {}

  bool path(const std::filesystem::path& given) {
    // lstat does not follow links, so a symbolic link, even one that points to a file, is not a
    // regular file here and is recorded as Unchecked.
    const std::filesystem::path path = withoutTrailingSeparators(given);
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) return unchecked(path, failureFromErrno(path).message);
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      return unchecked(path, describeFailure(FailureKind::NotRegularFile));
    const bool all = S_ISDIR(st.st_mode) ? search(path) : item(path);
    // Items checked before a cancellation keep their verdicts, but the path still returns false
    // and records a Cancelled failure.
    if (!m_context.cancelled()) return all;
    m_context.fail(path, FailureKind::Cancelled);
    return false;
  }

 private:
  // Every "*.mirolvanta" below `root`, folder by folder in name order, each folder's files
  // before its subfolders.
  bool search(const std::filesystem::path& root) {
    bool all = true;
    // This is an explicit stack, so deep trees do not use the call stack. Subfolders are pushed in
    // reverse name order: with a and b, b is pushed first, so a and all of its subtree are
    // searched before b.
    std::vector<std::filesystem::path> pending{root};
    std::vector<ListedEntry> entries;
    while (!pending.empty()) {
      const std::filesystem::path folder = std::move(pending.back());
      pending.pop_back();
      if (!listFolder(folder, entries)) {
        // The call comes before && all, so a verdict is recorded even after an earlier failure;
        // reversing the order would skip it.
        all = unchecked(folder, failureFromErrno(folder, "cannot read the folder").message) && all;
        continue;
      }
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
      for (const ListedEntry& entry : entries) {
        if (entry.type == ListedEntry::Type::File && haslockedsuffix(entry.name))
          all = item(folder / entry.name) && all;
        // Cancellation is checked after each entry, so a large folder stops partway through its
        // list.
        if (m_context.cancelled()) return false;
      }
      for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (entry->type == ListedEntry::Type::Folder) pending.push_back(folder / entry->name);
    }
    return all;
  }

  // One regular file: a container, or a locked file.
  bool item(const std::filesystem::path& path) {
    if (m_context.cancelled()) return false;
    platform::UniqueFd fd = platform::openRegularForReading(path);
    struct stat st = {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return unchecked(path, failureFromErrno(path).message);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A folder-suffixed file whose start already holds a locked file is checked as a locked file;
    // only the others are read as containers.
    const Result<Finding> found = hasfoldersuffix(path) && !holdsLockedFile(fd.get(), 0, size)
                                      ? verifyContainer(fd.get(), size, m_passwords, m_context, path)
                                      : verifyLockedFile({fd.get(), 0, size}, m_passwords, &m_context, path);
    if (!found) return false;              // cancelled
    m_context.progress(path, size, size);  // all of it counts, however little was read
    m_context.verdicts.push_back({path, found->verdict, found->detail});
    return isIntact(found->verdict);
  }

  bool unchecked(const std::filesystem::path& path, std::string why) {
    m_context.verdicts.push_back({path, Verdict::Unchecked, std::move(why)});
    return false;
  }

  VerifyPasswords m_passwords;
  OperationContext& m_context;
};

}  // namespace

bool verifyPath(const std::filesystem::path& path, std::string_view password,
                const std::vector<platform::SecretString>& earlierPasswords, OperationContext& context) {
  return Verification(password, earlierPasswords, context).path(path);
}

VerifyJob::VerifyJob(platform::SecretString password, std::vector<platform::SecretString> earlierPasswords,
                     std::vector<std::filesystem::path> paths)
    : m_password(std::move(password)), m_earlier(std::move(earlierPasswords)), m_paths(std::move(paths)) {
  setTotalItems(static_cast<int>(m_paths.size()));
  setItemUse(ItemHold::Use::Read);
  countOnly([](const std::filesystem::path& file) { return haslockedsuffix(file); });
}

VerifyJob::~VerifyJob() {
  // The worker is asked to stop before the wait, so destruction does not wait for the whole job to
  // finish.
  requestStop();
  wait();  // the worker may still be using the passwords
}

int VerifyJob::Run(int) {
  return runItems(m_paths, [this](const std::filesystem::path& path) {
    return verifyPath(path, m_password, m_earlier, context());
  });
}

}  // namespace mirolvanta
