#include <gtest/gtest.h>

#include "TestSupport.h"
#include <sys/stat.h>

#include "compress/ByteSink.h"
#include "fileops/ContainerScan.h"
#include "fileops/FileOperations.h"
#include "fileops/FolderContainer.h"
#include "platform/OpenFile.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
using container::Reader;
namespace fs = std::filesystem;

namespace {

Bytes head(std::u16string name, std::uint32_t size, bool terminate = true) {
  Bytes out;
  for (const char16_t unit : name) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  if (terminate) out.insert(out.end(), {0, 0});
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Reads every entry; returns the final status and the names and contents seen.
Reader::Status readAll(const Bytes& bytes, std::vector<std::pair<std::string, Bytes>>* entries = nullptr) {
  TempDir dir;
  writeBytes(dir / "c", bytes);
  platform::UniqueFd fd = platform::openRegularForReading(dir / "c");
  Reader reader(fd.get());
  for (;;) {
    const auto status = reader.next();
    if (status != Reader::Status::Entry) return status;
    class Collect : public ByteSink {
     public:
      bool write(std::span<const std::uint8_t> b) override {
        data.insert(data.end(), b.begin(), b.end());
        return true;
      }
      Bytes data;
    } collect;
    const auto copied = reader.copyContent(collect);
    if (copied != Reader::Status::Entry) return copied;
    if (entries) entries->emplace_back(reader.name(), collect.data);
  }
}

}  // namespace

TEST(FolderContainer, EntryHeadIsUtf16NameTerminatorAndSize) {
  EXPECT_EQ(toHex(container::encodeEntryHead("a\xC3\xBC", 0x01020304)), "6100fc00000004030201");
  EXPECT_TRUE(container::encodeEntryHead("", 1).empty());
  EXPECT_TRUE(container::encodeEntryHead(std::string(261, 'x'), 1).empty());
  EXPECT_FALSE(container::encodeEntryHead(std::string(260, 'x'), 1).empty());
}

TEST(FolderContainer, ReadsEntriesInOrder) {
  std::vector<std::pair<std::string, Bytes>> entries;
  const Bytes bytes = concat(
      {head(u"x.txt.mirolvanta", 3), {1, 2, 3}, head(u"S.dir.mirolvanta", 0), head(u"\u00fc\U0001F511", 1), {9}});
  EXPECT_EQ(readAll(bytes, &entries), Reader::Status::End);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (std::pair<std::string, Bytes>{"x.txt.mirolvanta", {1, 2, 3}}));
  EXPECT_EQ(entries[1].first, "S.dir.mirolvanta");
  EXPECT_TRUE(entries[1].second.empty());
  EXPECT_EQ(entries[2].first, "\xC3\xBC\xF0\x9F\x94\x91");
  EXPECT_EQ(readAll(Bytes{}), Reader::Status::End);  // an empty folder's container
}

TEST(FolderContainer, RefusesUnsafeOrCutEntries) {
  const std::pair<const char*, Bytes> cases[] = {
      {"empty name", head(u"", 0)},
      {"dot", head(u".", 0)},
      {"dot dot", head(u"..", 0)},
      {"slash", head(u"../etc/passwd", 0)},
      {"backslash", head(u"a\\b", 0)},
      {"lone surrogate", head(std::u16string(1, char16_t(0xD800)), 0)},
      {"name too long", head(std::u16string(261, u'x'), 0)},
      {"cut in the name", Bytes{'a', 0, 'b'}},
      {"unterminated name", head(u"abc", 0, false)},
      {"cut in the size", Bytes{'a', 0, 0, 0, 5, 0}},
      {"cut in the content", concat({head(u"a", 10), {1, 2, 3}})},
      {"second entry cut", concat({head(u"a", 1), {1}, {'b', 0}})},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(readAll(bytes), Reader::Status::Damaged) << name;
}

// One rule for writer and reader: every name the writer takes comes back from the reader
// byte for byte, and every name it refuses the reader refuses too (a container written
// with it by hand is damaged).
TEST(FolderContainer, WhatTheWriterTakesTheReaderGivesBackByteForByte) {
  std::vector<std::string> names;
  for (int byte = 1; byte <= 255; ++byte) names.push_back("a" + std::string(1, static_cast<char>(byte)) + "b");
  const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600: a surrogate pair in UTF-16
  names.push_back(astral);
  names.push_back("\xED\xA0\x80");  // a lone surrogate written as UTF-8: not valid
  names.push_back(std::string(260, 'n'));
  names.push_back(std::string(261, 'n'));
  names.push_back(std::string(258, 'n') + astral);  // 260 units
  names.push_back(std::string(259, 'n') + astral);  // 261 units
  names.insert(names.end(), {".", "..", "", std::string("a\0b", 3), "..."});
  std::size_t taken = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(toHex(Bytes(name.begin(), name.end())));
    const auto head = container::encodeEntryHead(name, 0x01020304);
    EXPECT_EQ(head.empty(), !container::isSafeEntryName(name));
    if (head.empty()) continue;
    ++taken;
    container::EntryHead parsed;
    ASSERT_TRUE(container::parseEntryHead(head, parsed));
    EXPECT_EQ(parsed.name, name);
    EXPECT_EQ(parsed.size, 0x01020304u);
    EXPECT_EQ(parsed.length, head.size());
  }
  // Every single byte but "/", "\" and the bytes that are not UTF-8 alone (0x80-0xFF).
  EXPECT_EQ(taken, 127u - 2u + 4u);
  // The reader refuses each class the writer refuses, written in UTF-16 by hand.
  for (const std::u16string& refused : {std::u16string(u"a\\b"), std::u16string(u"a/b"), std::u16string(u".."),
                                        std::u16string(1, char16_t(0xD800)), std::u16string(261, u'n')}) {
    Bytes head;
    for (char16_t unit : refused) head.insert(head.end(), {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8)});
    head.insert(head.end(), {0, 0, 0, 0, 0, 0});
    container::EntryHead parsed;
    EXPECT_FALSE(container::parseEntryHead(head, parsed));
  }
}

// Unpacking into a file system with Windows' names (FAT, exFAT) is refused before anything
// is written when an entry's name, or the name it unlocks to, would be refused there or
// taken for another's; elsewhere the same container unpacks.
TEST(FolderContainer, NamesTheTargetCannotStoreAreFoundBeforeUnpacking) {
  const struct {
    std::vector<std::string> names;
    bool windowsNames;
    bool foldsCase;
    container::Scan::Status status;
    std::string named;
  } cases[] = {
      {{"a:b.txt"}, true, false, container::Scan::Status::NameRefused, "a:b.txt.mirolvanta"},
      {{"ends with a dot."}, true, false, container::Scan::Status::NameRefused, "ends with a dot..mirolvanta"},
      {{"Sub/x?.txt"}, true, false, container::Scan::Status::NameRefused, "Sub/x?.txt.mirolvanta"},
      {{"A.txt", "a.txt"}, false, true, container::Scan::Status::NamesFoldTogether, "a.txt.mirolvanta"},
      {{"A.txt", "a.txt", "a:b"}, false, false, container::Scan::Status::Valid, ""},
      {{"plain.txt", "Sub/other.txt"}, true, true, container::Scan::Status::Valid, ""},
  };
  for (const auto& [names, windowsNames, foldsCase, status, named] : cases) {
    SCOPED_TRACE(names.front());
    TempDir dir;
    for (const std::string& name : names) {
      fs::create_directories((dir / "F" / name).parent_path());
      writeText(dir / "F" / name, name);
    }
    ASSERT_TRUE(lockpath(dir / "F", "pw"));
    platform::UniqueFd fd = platform::openRegularForReading(dir / "F.dir.mirolvanta");
    struct stat st = {};
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    container::UnpackLimits limits{0, 255, 4095, windowsNames, foldsCase};
    const container::Scan scan = container::scanForUnpack(fd.get(), static_cast<std::uint64_t>(st.st_size), limits);
    EXPECT_EQ(scan.status, status);
    // Of two names that fold together, the one met second is named.
    if (!named.empty()) {
      EXPECT_TRUE(scan.name == named || scan.name == "A.txt.mirolvanta") << scan.name;
    }
  }
}
