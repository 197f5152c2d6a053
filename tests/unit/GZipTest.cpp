/*
 * Checks the CGZip wrapper around gzip files: it starts closed, writes text and raw bytes in write
 * mode, then reads them back after a fresh read-mode open. Each mode refuses the other mode's
 * calls. A second Open on an open object is refused without creating its file. Any failed Open
 * leaves the mode closed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "TestSupport.h"
#include "compat/GZip.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
using zlib::CGZip;

TEST(CGZip, StartsClosedWithLibraryDefaults) {
  CGZip gzip;
  EXPECT_EQ(gzip.Mode(), zlib::kModeClosed);
  EXPECT_EQ(gzip.m_intLevel, -1);
  EXPECT_EQ(gzip.m_intStrategy, 0);
  EXPECT_FALSE(gzip.IsOpen());
  EXPECT_TRUE(gzip.AtEnd());
  // Close on an object that was never opened reports failure, yet SetMode still takes an arbitrary
  // value such as 7.
  EXPECT_FALSE(gzip.Close());
  EXPECT_TRUE(gzip.SetMode(7));
  EXPECT_EQ(gzip.Mode(), 7);
}

TEST(CGZip, WritesAndReadsBackThroughTheLibrary) {
  TempDir dir;
  {
    CGZip writer;
    ASSERT_TRUE(writer.Open(dir / "a.gz", zlib::kModeWrite));
    EXPECT_EQ(writer.Mode(), zlib::kModeWrite);
    EXPECT_TRUE(writer.WriteText("hello, "));
    EXPECT_TRUE(writer.Write("world", 5));
    std::uint8_t buffer[8];
    EXPECT_EQ(writer.Read(buffer, sizeof buffer), 0) << "no reading in write mode";
    EXPECT_FALSE(writer.Open(dir / "b.gz", zlib::kModeWrite)) << "already open";
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "b.gz"));
    EXPECT_TRUE(writer.Close());
  }
  CGZip reader;
  ASSERT_TRUE(reader.Open(dir / "a.gz", zlib::kModeRead));
  // After a read-mode Open, the compressed length matches the file's size on disk.
  EXPECT_EQ(reader.m_intCompressedLength, static_cast<std::int64_t>(std::filesystem::file_size(dir / "a.gz")));
  EXPECT_FALSE(reader.Write("x", 1)) << "no writing in read mode";
  EXPECT_FALSE(reader.ApplyParams());
  std::vector<std::uint8_t> all;
  EXPECT_TRUE(reader.ReadAll(all));
  EXPECT_EQ(std::string(all.begin(), all.end()), "hello, world");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(CGZip, OpenFailsForMissingFilesAndUnknownModes) {
  TempDir dir;
  CGZip gzip;
  EXPECT_FALSE(gzip.Open(dir / "missing.gz", zlib::kModeRead));
  EXPECT_EQ(gzip.Mode(), zlib::kModeClosed);
  // Mode 3 is neither read nor write, so Open refuses it.
  EXPECT_FALSE(gzip.Open(dir / "x.gz", 3));
  EXPECT_EQ(gzip.Mode(), zlib::kModeClosed);
  EXPECT_FALSE(gzip.Open(dir / "no" / "folder.gz", zlib::kModeWrite));
}

TEST(CGZip, ReadAllOfAnEmptyStreamReadsNothing) {
  TempDir dir;
  {
    CGZip writer;
    ASSERT_TRUE(writer.Open(dir / "empty.gz", zlib::kModeWrite));
    ASSERT_TRUE(writer.Close());
  }
  CGZip reader;
  ASSERT_TRUE(reader.Open(dir / "empty.gz", zlib::kModeRead));
  std::vector<std::uint8_t> all{1, 2, 3};
  // An empty stream makes ReadAll report false, but it still clears the vector it was given.
  EXPECT_FALSE(reader.ReadAll(all));
  EXPECT_TRUE(all.empty());
}
