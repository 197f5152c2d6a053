/*
 * Tests the locked-file codec: `encryptfile` and `decryptfile` with their result codes,
 * `islockedfile`, `loadheader` and `checkLockedFile`. `CodecTest` gives each test a temporary
 * folder, and its `lockFile` helper writes a plain file there and locks it beside itself. The
 * tests check byte-for-byte agreement with reference files, round trips across block sizes,
 * refusal of files with the wrong shape, truncated files, existing destinations and permissions.
 * The logging tests point an `AppLog` at a file in the folder and read it back through `logLines`,
 * so every message a call writes can be compared exactly, including under injected read and write
 * faults.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/AppLog.h"
#include "lockedfile/HeaderSeal.h"
#include "compat/LockedFileCodec.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// `referencePlain`, `referenceRandom` and the fixtures under codec/ must agree with this password;
// changing it breaks `MatchesTheReferenceFilesBothWays`.
const std::string kPassword = "Correct horse battery";  // the reference vectors' password

// Byte i is (7·i + 3) mod 256, so i = 0 gives 3, i = 1 gives 10 and i = 37 gives 262 & 0xFF = 6.
Bytes referencePlain(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((7 * i + 3) & 0xFF);
  return out;
}

// Keeps the first 256 hex characters, which is 128 bytes, whatever length the fixture has.
Bytes referenceRandom() {
  std::string hex = readText(fixture("codec/random.hex"));
  return fromHex(hex.substr(0, 256));
}

// One parsed log line: the four-character level field and the text after the timestamp.
struct LogLine {
  std::string word;
  std::string message;
};

// A missing log file gives an empty list, so cases that expect no lines pass when the codec never
// opens the log.
std::vector<LogLine> logLines(const fs::path& path) {
  std::vector<LogLine> out;
  if (!fs::exists(path)) return out;
  std::istringstream in(readText(path));
  // Matches lines shaped "[warn][12:34:56]message": group 1 is the four-character level and group
  // 2 is everything after the time.
  const std::regex shape(R"(\[(.{4})\]\[\d\d:\d\d:\d\d\](.*))");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // A line that does not match fails here but is still pushed. On a failed match `m[1]` and
    // `m[2]` are unmatched and give empty strings, so the later count check still runs.
    EXPECT_TRUE(std::regex_match(line, m, shape)) << line;
    out.push_back({m[1], m[2]});
  }
  return out;
}

// Locked files are named `name + ".mirolvanta"` next to the plain file, so a second `lockFile`
// call with the same name returns `kCodecExists`.
class CodecTest : public testing::Test {
 protected:
  // Passes false as the fourth argument, which does not overwrite an existing destination, and
  // nullptr, so nothing is logged.
  fs::path lockFile(const Bytes& plain, const std::string& name = "plain") {
    writeBytes(dir / name, plain);
    const fs::path locked = dir / (name + ".mirolvanta");
    EXPECT_EQ(encryptfile(kPassword, dir / name, locked, false, nullptr), kCodecOk);
    return locked;
  }
  TempDir dir;
};

}  // namespace

// Files made by the independent reference implementation, for the same password and
// the same random bytes: our writer must produce them byte for byte, and read them.
TEST_F(CodecTest, MatchesTheReferenceFilesBothWays) {
  // Sizes 0, 15, 16, 17 and 100 sit on both sides of one 16-byte block and past several blocks.
  for (const std::size_t size : {0, 15, 16, 17, 100}) {
    SCOPED_TRACE(size);
    const Bytes expected = readBytes(fixture("codec/plain" + std::to_string(size) + ".mirolvanta"));
    // The fixture's length must also agree with the size formula that the shape test and the
    // round-trip test rely on.
    EXPECT_EQ(expected.size(), format::lockedFileSize(size));
    writeBytes(dir / "in", referencePlain(size));
    // `fixedRandom` feeds the codec the fixture's random bytes in place of fresh ones, so the salt
    // and IV match the reference and the output can be compared byte for byte.
    ASSERT_EQ(encryptfile(kPassword, dir / "in", dir / "out", false, nullptr, platform::fixedRandom(referenceRandom())),
              kCodecOk);
    EXPECT_EQ(readBytes(dir / "out"), expected);

    // Reads the fixture itself, not our output, so reading is checked independently of writing.
    ASSERT_EQ(decryptfile(kPassword, fixture("codec/plain" + std::to_string(size) + ".mirolvanta"), dir / "back", false,
                          nullptr),
              kCodecOk);
    EXPECT_EQ(readBytes(dir / "back"), referencePlain(size));
    fs::remove(dir / "out");
    fs::remove(dir / "back");
  }
}

TEST_F(CodecTest, RoundTripsAcrossBlockAndBufferBoundaries) {
  // Sizes on both sides of 32 bytes and of 65536 bytes, plus one past two full 65536-byte buffers.
  for (const std::size_t size : {1, 31, 32, 33, 65535, 65536, 65537, 2 * 65536 + 5}) {
    SCOPED_TRACE(size);
    const Bytes plain = patternBytes(size, static_cast<std::uint32_t>(size));
    const fs::path locked = lockFile(plain, "f" + std::to_string(size));
    EXPECT_EQ(fs::file_size(locked), format::lockedFileSize(size));
    ASSERT_EQ(decryptfile(kPassword, locked, dir / "back", false, nullptr), kCodecOk);
    EXPECT_EQ(readBytes(dir / "back"), plain);
    fs::remove(dir / "back");
  }
}

TEST_F(CodecTest, HandlesNonAsciiNamesAndPasswords) {
  // UTF-8 with a two-byte character and a four-byte one outside the BMP. The path has Latin and
  // Cyrillic letters.
  const std::string password = "P\xC3\xA4ssw\xC3\xB6rt \xF0\x9F\x94\x91";
  const fs::path plain = dir / "R\xC3\xA9sum\xC3\xA9 \xD0\xBC\xD0\xB8\xD1\x80.txt";
  writeText(plain, "hello");
  ASSERT_EQ(encryptfile(password, plain, plain.string() + ".mirolvanta", false, nullptr), kCodecOk);
  ASSERT_EQ(decryptfile(password, plain.string() + ".mirolvanta", dir / "back", false, nullptr), kCodecOk);
  EXPECT_EQ(readText(dir / "back"), "hello");
}

TEST_F(CodecTest, ShapeTestRefusesWhatIsNotALockedFile) {
  const Bytes good = readBytes(lockFile(Bytes(10, 'x')));
  // A 10-byte plain file locks to 188 bytes, which is the 172-byte header plus 16 bytes of body,
  // so the cases below are one byte too short and one byte too long of a valid length.
  ASSERT_EQ(good.size(), 188u);
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"171 bytes", Bytes(good.begin(), good.begin() + 171)},
      {"173 bytes", with([](Bytes& b) { b.resize(173); })},
      {"bad magic", with([](Bytes& b) {
         b[0] = 0xFF;
         b[1] = 0x00;
       })},
      {"version 2", with([](Bytes& b) { b[2] = 2; })},
      {"empty", Bytes{}},
  };
  // Each refused candidate must also make `decryptfile` return `kCodecNotLocked` without creating
  // the destination.
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeBytes(dir / "candidate", bytes);
    EXPECT_FALSE(islockedfile(dir / "candidate"));
    EXPECT_EQ(decryptfile(kPassword, dir / "candidate", dir / "out", false, nullptr), kCodecNotLocked);
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
  // Version 0 passes the shape test while version 2 fails, so the version check accepts values
  // below the current one.
  writeBytes(dir / "version0", with([](Bytes& b) { b[2] = 0; }));
  EXPECT_TRUE(islockedfile(dir / "version0"));
  // A missing path and a directory both give false rather than an error.
  EXPECT_FALSE(islockedfile(dir / "missing"));
  EXPECT_FALSE(islockedfile(dir.path()));
}

TEST_F(CodecTest, ShapeTestMeasuresSixtyFourBitLengths) {
  // 4 GiB + 12 bytes, sparse: a 32-bit length would read as 12 and fail the test.
  const Bytes head = readBytes(lockFile(Bytes{}));
  // Only the header's length counts: the file is grown sparsely, so no 4 GiB is actually written.
  writeBytes(dir / "big", head);
  ASSERT_EQ(::truncate((dir / "big").c_str(), (off_t{1} << 32) + 12), 0);
  EXPECT_TRUE(islockedfile(dir / "big"));
}

TEST_F(CodecTest, FileCutShortNeverDecryptsAsSuccess) {
  struct Case {
    std::size_t plainSize;
    std::size_t cut;
    int expected;
  };
  // Cutting 5 bytes leaves a length the shape test rejects, so the result is `kCodecNotLocked`.
  // Cutting whole 16-byte blocks keeps a valid shape, and the size stored in the header then
  // disagrees with the body, so the result is `kCodecSizeMismatch`.
  const Case cases[] = {
      {100, 16, kCodecSizeMismatch}, {100, 5, kCodecNotLocked},
      {32, 16, kCodecSizeMismatch},                                // only the zero-filled last block is missing
      {32, 32, kCodecSizeMismatch},  {0, 16, kCodecSizeMismatch},  // 172 bytes: header only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.plainSize << " cut by " << c.cut);
    const Bytes plain = patternBytes(c.plainSize);
    Bytes locked = readBytes(lockFile(plain));
    locked.resize(locked.size() - c.cut);
    writeBytes(dir / "cut", locked);
    EXPECT_EQ(decryptfile(kPassword, dir / "cut", dir / "out", false, nullptr), c.expected);
    // A failed decrypt may leave partial output. It must never be longer than the plain data and
    // must be a prefix of it.
    if (fs::exists(dir / "out")) {
      const Bytes out = readBytes(dir / "out");
      EXPECT_LE(out.size(), plain.size());
      EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));  // whole blocks only
    }
    // `lockFile` always writes "plain" and "plain.mirolvanta", so both are removed before the next
    // case or it would be refused as existing.
    fs::remove(dir / "cut");
    fs::remove(dir / "out");
    fs::remove(dir / "plain");
    fs::remove(dir / "plain.mirolvanta");
  }
}

TEST_F(CodecTest, ExistingDestinationIsRefusedAndKept) {
  writeText(dir / "plain", "secret");
  writeText(dir / "taken", "keep me");
  ::chmod((dir / "taken").c_str(), 0644);
  // The refusal leaves the content alone but still changes the mode, as checked two lines below.
  EXPECT_EQ(encryptfile(kPassword, dir / "plain", dir / "taken", false, nullptr), kCodecExists);
  EXPECT_EQ(readText(dir / "taken"), "keep me");
  EXPECT_EQ(modeOf(dir / "taken"), 0444u);  // marked read-only, as the format's writer does

  const fs::path locked = lockFile(Bytes{1, 2, 3}, "other");
  writeText(dir / "taken2", "keep me too");
  ::chmod((dir / "taken2").c_str(), 0640);
  // Unlike encrypt, a refused decrypt leaves the destination's mode unchanged.
  EXPECT_EQ(decryptfile(kPassword, locked, dir / "taken2", false, nullptr), kCodecExists);
  EXPECT_EQ(readText(dir / "taken2"), "keep me too");
  EXPECT_EQ(modeOf(dir / "taken2"), 0640u);

  // Passing true for the fourth argument replaces the existing file.
  EXPECT_EQ(decryptfile(kPassword, locked, dir / "taken2", true, nullptr), kCodecOk);
  EXPECT_EQ(readBytes(dir / "taken2"), (Bytes{1, 2, 3}));
}

TEST_F(CodecTest, WrongPasswordDecryptsToWrongBytesAndTheHeaderTellsIt) {
  const Bytes plain = patternBytes(1000);
  const fs::path locked = lockFile(plain);
  // The body carries no password check, so a wrong password still returns `kCodecOk` and writes
  // bytes of the right length that differ from the plain data.
  EXPECT_EQ(decryptfile("not the password", locked, dir / "out", false, nullptr), kCodecOk);
  const Bytes out = readBytes(dir / "out");
  EXPECT_EQ(out.size(), plain.size());
  EXPECT_NE(out, plain);

  // The header is what tells a wrong password from a right one, and a file that is not locked
  // gives `Unreadable`.
  EXPECT_EQ(checkLockedFile(locked, "not the password"), PasswordVerdict::WrongPassword);
  EXPECT_EQ(checkLockedFile(locked, kPassword), PasswordVerdict::Opens);
  EXPECT_EQ(checkLockedFile(dir / "out", kPassword), PasswordVerdict::Unreadable);
}

TEST_F(CodecTest, TwoLocksOfTheSameInputShareOnlyMagicVersionAndSize) {
  // Same password, same plain data, two locks. Only magic, version and plain size may agree.
  writeBytes(dir / "plain", patternBytes(64));
  ASSERT_EQ(encryptfile(kPassword, dir / "plain", dir / "a", false, nullptr), kCodecOk);
  ASSERT_EQ(encryptfile(kPassword, dir / "plain", dir / "b", false, nullptr), kCodecOk);
  LockedFileHeader a, b;
  ASSERT_TRUE(loadheader(dir / "a", &a, nullptr));
  ASSERT_TRUE(loadheader(dir / "b", &b, nullptr));
  EXPECT_EQ(a.magic, b.magic);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.plainsize, b.plainsize);
  EXPECT_NE(a.headersalt, b.headersalt);
  EXPECT_NE(a.sealedrandom, b.sealedrandom);
  EXPECT_NE(a.sealeddigest, b.sealeddigest);
  EXPECT_NE(a.ivblock, b.ivblock);
  const Bytes bodyA = readBytes(dir / "a"), bodyB = readBytes(dir / "b");
  // Compares the two bodies after the 172-byte header. Both plain sizes are equal, so both bodies
  // have the same length.
  EXPECT_FALSE(std::equal(bodyA.begin() + 172, bodyA.end(), bodyB.begin() + 172));
}

TEST_F(CodecTest, PermissionsAreCarriedAndNeverWidened) {
  writeText(dir / "plain", "data");
  ::chmod((dir / "plain").c_str(), 0640);
  ASSERT_EQ(encryptfile(kPassword, dir / "plain", dir / "locked", false, nullptr), kCodecOk);
  // 0640 loses its write bit and becomes 0440.
  EXPECT_EQ(modeOf(dir / "locked"), 0440u);  // read-only, no wider than the plain file

  ASSERT_EQ(decryptfile(kPassword, dir / "locked", dir / "back", false, nullptr), kCodecOk);
  // Decrypting gives the locked file its write bit back, turning 0440 into 0640.
  EXPECT_EQ(modeOf(dir / "locked"), 0640u);  // "archive only": the owner may write again
  EXPECT_EQ(modeOf(dir / "back"), 0640u);
}

TEST_F(CodecTest, RefusesSourcesThatAreNotRegularFiles) {
  writeText(dir / "target", "x");
  fs::create_symlink(dir / "target", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A symlink to a regular file is refused like a FIFO or a missing path, so the source check does
  // not follow links.
  for (const char* name : {"link", "fifo", "missing"})
    EXPECT_EQ(encryptfile(kPassword, dir / name, dir / (std::string(name) + ".out"), false, nullptr), kCodecIoError)
        << name;
  // A directory as source gives the same I/O error.
  EXPECT_EQ(encryptfile(kPassword, dir.path(), dir / "dir.out", false, nullptr), kCodecIoError);
}

// Every result code with the exact message it logs.
TEST_F(CodecTest, LogsEveryFailureWithItsMessage) {
  // `AppLog` writes to this file, and `logLines` reads it back after each case.
  const fs::path log = dir / "mirollog.log";
  AppLog appLog(log.string(), "");
  writeText(dir / "plain", "data");
  const fs::path locked = lockFile(Bytes{9, 9}, "two");
  writeText(dir / "exists", "x");
  const fs::path noFolder = dir / "no" / "such";
  const std::string d = dir.path().string();

  struct Case {
    const char* name;
    std::function<int()> run;
    int code;
    std::vector<std::pair<std::string, std::string>> lines;  // level word, message
  };
  const Case cases[] = {
      {"encrypt empty password",
       [&] { return encryptfile("", dir / "plain", dir / "o", false, &appLog); },
       kCodecNoPassword,
       {{"warn", "[encryptfile] password is null."}}},
      {"encrypt empty source",
       [&] { return encryptfile("pw", "", dir / "o", false, &appLog); },
       kCodecNoSource,
       {{"warn", "[encryptfile] psrc is null."}}},
      {"encrypt empty destination",
       [&] { return encryptfile("pw", dir / "plain", "", false, &appLog); },
       kCodecNoDestination,
       {{"warn", "[encryptfile] pdst is null."}}},
      {"encrypt missing source",
       [&] { return encryptfile("pw", dir / "gone", dir / "o", false, &appLog); },
       kCodecIoError,
       {{"warn", "[encryptfile] open " + d + "/gone failed."}}},
      {"encrypt existing destination",
       [&] { return encryptfile("pw", dir / "plain", dir / "exists", false, &appLog); },
       kCodecExists,
       {{"warn", "[encryptfile] " + d + "/exists already exist."}}},
      {"encrypt uncreatable destination",
       [&] { return encryptfile("pw", dir / "plain", noFolder, false, &appLog); },
       kCodecIoError,
       {{"warn", "[encryptfile] open " + noFolder.string() + " failed."}}},
      {"encrypt invalid password",
       [&] { return encryptfile("\xFF", dir / "plain", dir / "o", false, &appLog); },
       kCodecNoPassword,
       {{"warn", "[encryptfile] password is not valid UTF-8."}}},
      {"decrypt empty source",
       [&] { return decryptfile("pw", "", dir / "o", false, &appLog); },
       kCodecNoSource,
       {{"warn", "[decryptfile] psrc is null."}}},
      {"decrypt not locked",
       [&] { return decryptfile("pw", dir / "plain", dir / "o", false, &appLog); },
       kCodecNotLocked,
       {}},
      {"decrypt empty password",
       [&] { return decryptfile("", locked, dir / "o", false, &appLog); },
       kCodecNoPassword,
       {{"warn", "[decryptfile] password is null."}}},
      {"decrypt empty destination",
       [&] { return decryptfile("pw", locked, "", false, &appLog); },
       kCodecNoDestination,
       {{"warn", "[decryptfile] pdst is null."}}},
      {"decrypt existing destination",
       [&] { return decryptfile("pw", locked, dir / "exists", false, &appLog); },
       kCodecExists,
       {{"warn", "[decryptfile] " + d + "/exists already exist."}}},
      {"decrypt uncreatable destination",
       [&] { return decryptfile("pw", locked, noFolder, false, &appLog); },
       kCodecIoError,
       {{"warn", "[decryptfile] open " + noFolder.string() + " failed."}}},
      {"decrypt success",
       [&] { return decryptfile(kPassword, locked, dir / "ok", false, &appLog); },
       kCodecOk,
       {{"info", "[loadheader] open file " + locked.string() + " success."}}},
      {"encrypt success",
       [&] { return encryptfile(kPassword, dir / "plain", dir / "ok2", false, &appLog); },
       kCodecOk,
       {}},
  };
  // The log is removed before each case so that only the lines of that call are compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    EXPECT_EQ(c.run(), c.code);
    const auto lines = logLines(log);
    // The count is asserted first so the indexed loop never reads past either list. "decrypt not
    // locked" and "encrypt success" expect no lines at all.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].word, c.lines[i].first);
      EXPECT_EQ(lines[i].message, c.lines[i].second);
    }
  }
}

TEST_F(CodecTest, LoadheaderLogsEachOutcome) {
  const fs::path log = dir / "mirollog.log";
  AppLog appLog(log.string(), "");
  writeBytes(dir / "short", Bytes(100, 0));
  LockedFileHeader header;
  // Three failures in turn: a null header pointer, a missing file, and a file of 100 bytes,
  // shorter than the 172-byte header.
  EXPECT_FALSE(loadheader(dir / "short", nullptr, &appLog));
  EXPECT_FALSE(loadheader(dir / "gone", &header, &appLog));
  EXPECT_FALSE(loadheader(dir / "short", &header, &appLog));
  const auto lines = logLines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, "[loadheader] filename or fileheader pointer is null.");
  EXPECT_EQ(lines[1].message, "[loadheader] open file failed.");
  EXPECT_EQ(lines[2].message, "[loadheader] read file " + (dir / "short").string() + " failed.");
  for (const auto& line : lines) EXPECT_EQ(line.word, "warn");
}

// I/O failures injected below the codec: a full disk while writing, a failing medium
// while reading. Each ends in -4 or -6 with its message; nothing reports success.
TEST_F(CodecTest, ReportsInjectedReadAndWriteFailures) {
  const fs::path log = dir / "mirollog.log";
  AppLog appLog(log.string(), "");
  // 100000 bytes is exactly 6250 blocks, yet the body written is 100016 bytes, so "disk full at
  // the size field" allows 172 + 100016 bytes before the write fails.
  const Bytes plain = patternBytes(100000);
  writeBytes(dir / "plain", plain);
  const fs::path locked = lockFile(plain, "src");
  const std::string d = dir.path().string();
  using platform::faults::Plan;

  struct Case {
    const char* name;
    Plan plan;
    bool encrypt;
    int code;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"disk full at the header",
       {.writeBudget = 0},
       true,
       kCodecIoError,
       {"[encryptfile] when write " + d + "/out, an file io error occurs."}},
      {"disk full in the body",
       {.writeBudget = 70000},
       true,
       kCodecIoError,
       {"[encryptfile] when write " + d + "/out, an file io error occurs."}},
      {"disk full at the size field",
       {.writeBudget = 172 + 100016},
       true,
       kCodecIoError,
       {"[encryptfile] when write " + d + "/out, an file io error occurs."}},
      {"source unreadable",
       {.readBudget = 1000},
       true,
       kCodecIoError,
       {"[encryptfile] when read " + d + "/plain, an file io error occurs."}},
      {"header unreadable",
       {.readBudget = 4},
       false,
       kCodecIoError,
       {"[loadheader] read file " + locked.string() + " failed.", "[decryptfile] load headder failed."}},
      {"body unreadable",
       {.readBudget = 4 + 172 + 5000},
       false,
       kCodecSizeMismatch,
       {"[loadheader] open file " + locked.string() + " success.",
        "[decryptfile] when read " + locked.string() + ", a file io error occurs."}},
      {"disk full while unlocking",
       {.writeBudget = 5000},
       false,
       kCodecIoError,
       {"[loadheader] open file " + locked.string() + " success.",
        "[decryptfile] when write " + d + "/out, a file io error occurs."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    fs::remove(dir / "out");
    int code = 0;
    {
      // The plan is scoped to the call alone, so reading the log and the output afterwards is not
      // limited by the budgets.
      platform::faults::ScopedPlan faults(c.plan);
      code = c.encrypt ? encryptfile(kPassword, dir / "plain", dir / "out", false, &appLog)
                       : decryptfile(kPassword, locked, dir / "out", false, &appLog);
    }
    EXPECT_EQ(code, c.code);
    std::vector<std::string> messages;
    for (const auto& line : logLines(log)) messages.push_back(line.message);
    EXPECT_EQ(messages, c.messages);
    if (c.encrypt) {
      // Even an encrypt that fails part-way leaves no write bit set on what it wrote.
      EXPECT_EQ(modeOf(dir / "out") & 0222, 0u) << "a partial locked file is read-only too";
    }
  }
}
