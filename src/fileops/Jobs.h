#pragma once
// The front ends' one way to a batch job: they say which command to run on which paths,
// and the core picks the job that does it.

#include <filesystem>
#include <memory>
#include <vector>

#include "fileops/JobRunner.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

enum class JobCommand { Lock, Unlock, Shred, Rekey, Verify };

struct JobRequest {
  JobCommand command = JobCommand::Lock;
  // Lock, unlock and verify: the password. Re-key: the current password, the one files
  // move to.
  platform::SecretString password;
  // Re-key: the passwords the files may be locked under now. Verify: earlier passwords
  // items may still open with.
  std::vector<platform::SecretString> previousPasswords;
  std::vector<std::filesystem::path> paths;
};

// A job ready to Start(); a re-key job counts what it found in context().rekeyTally, a
// verify job gives its verdicts in context().verdicts.
[[nodiscard]] std::unique_ptr<JobRunner> makeJob(JobRequest request);

}  // namespace mirolvanta
