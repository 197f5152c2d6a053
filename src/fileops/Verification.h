#pragma once
// Verify: checks stored files without writing anything.
//
//   verifyPath  a folder: search it (links not followed) for "*.mirolvanta" files and
//               containers and check each; a regular file: check it, whatever its name
//               (a "*.dir.mirolvanta" as a container unless it holds a locked file).
//
// Each locked file and container checked gets one verdict in context.verdicts
// (Verdicts.h, LockedFileCheck.h, ContainerCheck.h); a path that cannot be read, or
// that is a link or a special file, gets the verdict Unchecked. Nothing is created,
// changed or removed: not even the leftovers of interrupted runs that other operations
// sweep away.

#include <filesystem>
#include <string_view>
#include <vector>

#include "fileops/JobRunner.h"
#include "fileops/OperationContext.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

// True when every item found was intact (none found counts too); false when one was
// not, or when Cancel stopped the search (recorded as the path's Cancelled failure).
[[nodiscard]] bool verifyPath(const std::filesystem::path& path, std::string_view password,
                              const std::vector<platform::SecretString>& earlierPasswords, OperationContext& context);

// verifyPath on each path, as a batch job behind a progress display; its verdicts are in
// context().verdicts once it has ended. The passwords are wiped when the job is
// destroyed, after the worker has ended. Front ends make it through makeJob.
class VerifyJob : public JobRunner {
 public:
  VerifyJob(platform::SecretString password, std::vector<platform::SecretString> earlierPasswords,
            std::vector<std::filesystem::path> paths);
  ~VerifyJob() override;

 protected:
  int Run(int argument) override;

 private:
  platform::SecretString m_password;
  std::vector<platform::SecretString> m_earlier;
  std::vector<std::filesystem::path> m_paths;
};

}  // namespace mirolvanta
