#pragma once
// Re-keying: moving locked files and containers from an old password to the current
// one, in place and crash-safely, without decompressing and without plaintext on disk.
//
//   rekeyPath   a folder: walk it (links not followed) re-keying every locked file and
//               container; a locked file or a container: re-key it; other names pass.
//
// A locked file is re-keyed when one of the old passwords opens it: its body is
// decrypted under that password's key chain and encrypted under the current one's, with
// a fresh header, and the compressed stream it carries is checked in full before the
// re-keyed twin, written beside it and flushed, takes its place by an atomic rename. A
// container is rewritten the same way as a whole, entry by entry (nested containers
// included): entries under an old password are re-keyed, others are carried over
// unchanged and counted. Permission bits and times are kept. A file already under the
// current password, or under none of the given ones, is left as it is and counted; a
// damaged one fails and is left as it is.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/JobRunner.h"
#include "fileops/OperationContext.h"

namespace mirolvanta {

[[nodiscard]] bool rekeyPath(const std::filesystem::path& path, const std::vector<platform::SecretString>& oldPasswords,
                             std::string_view newPassword, OperationContext& context, RekeyTally& tally);

// One locked file or container; any other name passes (true).
[[nodiscard]] bool rekeyItem(const std::filesystem::path& path, const std::vector<platform::SecretString>& oldPasswords,
                             std::string_view newPassword, OperationContext& context, RekeyTally& tally);

// Whether a locked file, or the first locked entry of a container, opens under
// `password` (one header check): which of several passwords an item was locked with.
[[nodiscard]] bool opensUnder(const std::filesystem::path& item, std::string_view password);

// The paths of a batch under which the failed items stand (an item itself, a file or
// container below a folder, an entry of a container's folder), in the batch's order:
// running them again goes on where the first run stopped.
[[nodiscard]] std::vector<std::filesystem::path> pathsHolding(const std::vector<std::filesystem::path>& failed,
                                                              const std::vector<std::filesystem::path>& batch);

// rekeyPath on each path, as a batch job behind a progress display; its counts are in
// context().rekeyTally. The passwords are wiped when the job is destroyed, after the
// worker has ended. Front ends make it through makeJob.
class RekeyJob : public JobRunner {
 public:
  RekeyJob(std::vector<platform::SecretString> oldPasswords, platform::SecretString newPassword,
           std::vector<std::filesystem::path> paths);
  ~RekeyJob() override;

 protected:
  int Run(int argument) override;

 private:
  std::vector<platform::SecretString> m_old;
  platform::SecretString m_new;
  std::vector<std::filesystem::path> m_paths;
};

}  // namespace mirolvanta
