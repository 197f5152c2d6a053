// The files of one lock job share one headersalt, and so one header key, while each
// keeps its own content key; the files still open one by one, and every job draws its
// own salt.

#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "fileops/FileOperations.h"
#include "fileops/OperationContext.h"
#include "format/LockedFileHeader.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "job password";

LockedFileHeader headerOf(const fs::path& locked) {
  const Bytes bytes = readBytes(locked);
  EXPECT_GE(bytes.size(), format::kHeaderSize);
  return LockedFileHeader::parse(std::span<const std::uint8_t, format::kHeaderSize>(bytes.data(), format::kHeaderSize));
}

// Locks `count` small files (1 to 16 KiB) in `folder` as one job. A link in the folder
// keeps it from being packed, so the locked files stay in view. Returns their headers.
std::vector<LockedFileHeader> lockFolder(const fs::path& folder, std::size_t count, std::string_view password,
                                         unsigned workers) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < count; ++i)
    writeBytes(folder / ("f" + std::to_string(i)), patternBytes(1024 * (1 + i % 16), static_cast<std::uint32_t>(i)));
  fs::create_symlink("f0", folder / "link");
  OperationContext context;
  context.fileWorkers = workers;
  EXPECT_FALSE(lockpath(folder, password, context));
  EXPECT_EQ(context.failures().size(), 1u);
  for (const auto& failure : context.failures()) EXPECT_EQ(failure.kind, FailureKind::SpecialFileInFolder);
  std::vector<LockedFileHeader> headers;
  for (std::size_t i = 0; i < count; ++i)
    headers.push_back(headerOf(folder / ("f" + std::to_string(i) + ".mirolvanta")));
  return headers;
}

}  // namespace

// With one worker the headers are made in batches ahead of the files; with two workers
// and few files each header is made as its file asks for it.
TEST(SharedHeaderKey, OneJobSharesItsSaltAndEachFileUnlocksAlone) {
  struct Case {
    std::size_t files;
    unsigned workers;
  };
  for (const Case c : {Case{3, 2}, Case{2, 1}, Case{40, 1}, Case{40, 2}}) {
    SCOPED_TRACE(testing::Message() << c.files << " files, " << c.workers << " workers");
    TempDir dir;
    const auto headers = lockFolder(dir / "job", c.files, kPassword, c.workers);
    std::set<std::array<std::uint8_t, format::kSaltSize>> digests;
    for (const auto& header : headers) {
      EXPECT_EQ(header.headersalt, headers.front().headersalt);
      digests.insert(header.sealeddigest);
    }
    EXPECT_EQ(digests.size(), c.files) << "every file has its own content key's salt";

    for (std::size_t i = 0; i < c.files; i += std::max<std::size_t>(1, c.files / 5)) {
      const std::string name = "f" + std::to_string(i);
      ASSERT_TRUE(unlockpath(dir / "job" / (name + ".mirolvanta"), kPassword)) << name;
      EXPECT_EQ(readBytes(dir / "job" / name), patternBytes(1024 * (1 + i % 16), static_cast<std::uint32_t>(i)));
    }

    const auto again = lockFolder(dir / "again", 2, kPassword, c.workers);
    const auto other = lockFolder(dir / "other", 2, "another password", c.workers);
    EXPECT_NE(again.front().headersalt, headers.front().headersalt) << "each job draws its own salt";
    EXPECT_NE(other.front().headersalt, headers.front().headersalt);
    EXPECT_EQ(other.front().headersalt, other.back().headersalt);
  }
}
