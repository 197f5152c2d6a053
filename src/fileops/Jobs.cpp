/*
 * Turns a front end's JobRequest into the job for its command, moving the request's passwords and
 * paths into that job; what comes back still has to be started.
 */
#include "fileops/Jobs.h"

#include "fileops/Rekeying.h"
#include "fileops/Verification.h"

namespace mirolvanta {

std::unique_ptr<JobRunner> makeJob(JobRequest request) {
  auto& [command, password, previous, paths] = request;
  switch (command) {
    case JobCommand::Lock: return std::make_unique<LockJob>(std::move(password), std::move(paths));
    case JobCommand::Unlock: return std::make_unique<UnlockJob>(std::move(password), std::move(paths));
    case JobCommand::Shred: return std::make_unique<ShredJob>(std::move(paths));
    case JobCommand::Rekey:
      return std::make_unique<RekeyJob>(std::move(previous), std::move(password), std::move(paths));
    case JobCommand::Verify:
      return std::make_unique<VerifyJob>(std::move(password), std::move(previous), std::move(paths));
  }
  // Reached only for a command value outside the listed enumerators; the caller then gets a null
  // job.
  return nullptr;
}

}  // namespace mirolvanta
