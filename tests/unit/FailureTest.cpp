// The failure currency: what an errno becomes, and a Result carrying a value or a failure.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/Failure.h"

namespace mirolvanta {
namespace {

// Five errno values get their own wording; the others keep the strerror text but still map to a
// shared kind; every message starts with the action.
TEST(Failure, ErrnoBecomesKindMessageAndKeepsTheNumber) {
  const struct {
    int error;
    FailureKind kind;
    std::string message;
  } cases[] = {
      {ENOSPC, FailureKind::DiskFull, "writing: no space left on the disk"},
      {EACCES, FailureKind::PermissionDenied, "writing: permission denied"},
      {ENOENT, FailureKind::NotFound, "writing: no such file or folder"},
      {EEXIST, FailureKind::NameExists, "writing: the name already exists"},
      {ENAMETOOLONG, FailureKind::NameTooLong, "writing: the name is longer than the file system allows"},
      // Anything else keeps the system's own words, also where it shares a kind.
      {EIO, FailureKind::IoError, std::string("writing: ") + std::strerror(EIO)},
      {EDQUOT, FailureKind::DiskFull, std::string("writing: ") + std::strerror(EDQUOT)},
      {EROFS, FailureKind::PermissionDenied, std::string("writing: ") + std::strerror(EROFS)},
      {EPERM, FailureKind::PermissionDenied, std::string("writing: ") + std::strerror(EPERM)},
      {ENOTEMPTY, FailureKind::NameExists, std::string("writing: ") + std::strerror(ENOTEMPTY)},
      {ENOTDIR, FailureKind::NotFound, std::string("writing: ") + std::strerror(ENOTDIR)},
  };
  for (const auto& [error, kind, message] : cases) {
    SCOPED_TRACE(error);
    // Besides kind and message, the failure keeps the original errno and the path it was given.
    const Failure failure = Failure::fromErrno(error, "/x/y", "writing");
    EXPECT_EQ(failure.kind, kind);
    EXPECT_EQ(failure.message, message);
    EXPECT_EQ(failure.error, error);
    EXPECT_EQ(failure.path, "/x/y");
  }
}

TEST(Failure, ResultHoldsAValueOrTheFailureThatStoppedIt) {
  // A Result built from a plain value is ok and returns that value.
  const Result<int> value = 42;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), 42);

  // Failure::of takes its message from the kind, here "wrong password", and keeps the given path,
  // which takeFailure hands back.
  Result<int> failed = Failure::of(FailureKind::WrongPassword, "a.mirolvanta");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.failure().message, "wrong password");
  EXPECT_EQ(failed.takeFailure().path, "a.mirolvanta");

  // A default Status counts as success; Failure::of without a path or errno leaves error at 0.
  const Status done;
  EXPECT_TRUE(done.ok());
  const Status refused = Failure::of(FailureKind::DiskFull);
  EXPECT_EQ(refused.failure().kind, FailureKind::DiskFull);
  EXPECT_EQ(refused.failure().error, 0);
}

}  // namespace
}  // namespace mirolvanta
