#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/sysmacros.h>
#include <thread>

#include "TestSupport.h"
#include "platform/FaultInjection.h"
#include "platform/RemovableDrive.h"
#include "settings/ConfigStore.h"
#include "settings/TarnScrambler.h"
#include "settings/TarnTree.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// A private configuration folder and a chosen answer to "are we on a USB drive?".
class ConfigStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_previous = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    onUsb(false);
  }
  void TearDown() override {
    platform::setRemovableUsbProbe({});
    if (m_previous) ::setenv("XDG_CONFIG_HOME", m_previous->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  static void onUsb(bool answer) {
    platform::setRemovableUsbProbe([answer] { return answer; });
  }
  fs::path file() const { return dir / "config" / "Mirolvanta" / "config.xml"; }
  // The settings document in the file, unscrambled, without the zero byte.
  std::string documentIn(const char* passPhrase = kFixedDrivePassPhrase) const {
    Bytes bytes = readBytes(file());
    if (*passPhrase) TarnScrambler(passPhrase, 1024).Unscramble(bytes.data(), static_cast<int>(bytes.size()));
    std::string text(bytes.begin(), bytes.end());
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }

  TempDir dir;

 private:
  std::optional<std::string> m_previous;
};

const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>)";

}  // namespace

TEST_F(ConfigStoreTest, AFreshUserGetsAnEmptyPrivateSettingsFile) {
  EXPECT_EQ(ConfigFilePath("config.xml"), file());
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_EQ(documentIn(), kDeclaration + R"(<root Ver="1.0"/>)");
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(modeOf(file().parent_path()), 0700u);
  EXPECT_EQ(GetConfigValue("passwordhash"), "");

  writeText(file(), "foreign");  // an existing file is never examined or repaired
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_EQ(readText(file()), "foreign");
}

TEST_F(ConfigStoreTest, ValuesAreReplacedAndKeptInByteOrderOfTheirNames) {
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_TRUE(SetConfigValue("question1", "What was the name of your first pet?"));
  EXPECT_TRUE(SetConfigValue("passwordhash", "first"));
  EXPECT_TRUE(SetConfigValue("passwordhash", "second"));
  EXPECT_TRUE(SetConfigValue("a1", "A1 hash"));
  EXPECT_EQ(GetConfigValue("passwordhash"), "second");
  EXPECT_EQ(GetConfigValue("question1"), "What was the name of your first pet?");
  EXPECT_EQ(documentIn(), kDeclaration + R"(<root Ver="1.0"><a1 val="A1 hash"/><passwordhash val="second"/>)"
                                         R"(<question1 val="What was the name of your first pet?"/></root>)");
  EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(ConfigStoreTest, UsbDriveKeepsThePlainFormAndCannotReadTheScrambledOne) {
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_TRUE(SetConfigValue("passwordhash", "fixed"));
  onUsb(true);
  EXPECT_EQ(ConfigPassPhrase(), "");
  EXPECT_EQ(GetConfigValue("passwordhash"), "") << "written under the other pass phrase";

  TraceCapture trace;
  EXPECT_FALSE(SetConfigValue("passwordhash", "usb"));  // cannot load: no root name, nothing written
  EXPECT_EQ(trace.messages().back(), "ToXML(strXml) == false{}");
  onUsb(false);
  EXPECT_EQ(GetConfigValue("passwordhash"), "fixed");

  fs::remove(file());
  onUsb(true);
  EXPECT_FALSE(SetConfigValue("passwordhash", "usb"));
  EXPECT_FALSE(fs::exists(file())) << "without a file there is no root name, so nothing can be written";
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_TRUE(SetConfigValue("passwordhash", "usb"));
  EXPECT_EQ(documentIn(""), kDeclaration + R"(<root Ver="1.0"><passwordhash val="usb"/></root>)");
}

TEST_F(ConfigStoreTest, KeyWithACommaIsRefusedAndTheFileKept) {
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_TRUE(SetConfigValue("a1", "x"));
  const Bytes before = readBytes(file());
  EXPECT_FALSE(SetConfigValue("a,b", "y"));
  EXPECT_EQ(readBytes(file()), before);
  EXPECT_EQ(GetConfigValue("a,b"), "");
}

TEST_F(ConfigStoreTest, ReadsASettingsFileWrittenByTheReferenceImplementation) {
  fs::create_directories(file().parent_path());
  fs::copy_file(fixture("settings/python_config.xml"), file());
  EXPECT_EQ(GetConfigValue("question1"), "What is your favourite food?");
  EXPECT_EQ(GetConfigValue("a1"), "AB CD <&> \"q\"");
  EXPECT_EQ(GetConfigValue("passwordhash"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  TraceCapture trace;
  EXPECT_EQ(GetConfigValue("a2"), "");
}

TEST_F(ConfigStoreTest, ConcurrentWritersLoseNoKey) {
  EXPECT_TRUE(EnsureConfigFile());
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 10; ++i) EXPECT_TRUE(SetConfigValue("k" + std::to_string(t) + "_" + std::to_string(i), "v"));
    });
  for (auto& writer : writers) writer.join();
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GetConfigValue("k" + std::to_string(t) + "_" + std::to_string(i)), "v");
}

// A change that cannot be written says so, with the reason, and leaves the file as it
// was and no temporary file beside it: a full disk, a failing flush, a failing rename.
TEST_F(ConfigStoreTest, ChangeThatCannotBeWrittenFailsAndKeepsTheFile) {
  ASSERT_TRUE(EnsureConfigFile());
  ASSERT_TRUE(SetConfigValue("passwordhash", "old"));
  const Bytes before = readBytes(file());
  const std::tuple<const char*, platform::faults::Plan, int> cases[] = {
      {"disk full", {.writeBudget = 10}, ENOSPC},
      {"flush fails", {.syncBudget = 0}, EIO},
      {"rename fails", {.renameBudget = 0}, EIO},
  };
  for (const auto& [name, plan, error] : cases) {
    SCOPED_TRACE(name);
    Status written;
    {
      platform::faults::ScopedPlan faults(plan);
      written = SetConfigValues({{"passwordhash", "new"}, {"a1", "x"}});
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(written.failure().error, error);
    EXPECT_EQ(written.failure().message, "cannot write " + file().string() + ": " + std::strerror(error));
    EXPECT_EQ(readBytes(file()), before);
    EXPECT_EQ(namesIn(file().parent_path()), (std::vector<std::string>{".config.lock", "config.xml"}));
  }
  // Only the folder's flush failed: the new content stands, but the change is not
  // reported as safely done.
  {
    platform::faults::ScopedPlan faults({.syncBudget = 1});
    EXPECT_FALSE(SetConfigValue("passwordhash", "new"));
  }
  EXPECT_EQ(GetConfigValue("passwordhash"), "new");
}

// A settings folder that cannot hold a file (here its parent is a regular file: a
// read-only folder does not stop root, who runs the tests) fails from the start.
TEST_F(ConfigStoreTest, FolderThatTakesNoFileFailsEveryWrite) {
  writeText(dir / "config", "a file where the folder should be");
  const Status created = EnsureConfigFile();
  EXPECT_FALSE(created);
  EXPECT_EQ(created.failure().error, ENOTDIR);
  EXPECT_EQ(created.failure().message,
            "cannot write " + (dir / "config" / "Mirolvanta" / "config.xml").string() + ": Not a directory");
  EXPECT_FALSE(SetConfigValue("passwordhash", "x"));
}

// Settings that cannot be read (scrambled under another pass phrase) are not written
// over, and the failure says why without an unrelated errno.
TEST_F(ConfigStoreTest, UnreadableSettingsAreNotOverwrittenAndSaySo) {
  ASSERT_TRUE(EnsureConfigFile());
  ASSERT_TRUE(SetConfigValue("passwordhash", "fixed"));
  onUsb(true);
  TraceCapture quiet;
  const Status written = SetConfigValue("passwordhash", "usb");
  EXPECT_FALSE(written);
  EXPECT_EQ(written.failure().error, 0);
  EXPECT_EQ(written.failure().message, "cannot write " + file().string() + ": the settings in it cannot be read");
  EXPECT_EQ(SetConfigValue("a,b", "y").failure().error, EINVAL) << "a key that names no value";
}

TEST(RemovableDrive, ThisMachineDoesNotRunFromUsbAndVirtualFileSystemsNeverDo) {
  platform::setRemovableUsbProbe({});
  EXPECT_FALSE(platform::onremovableusb());
  EXPECT_FALSE(platform::blockDeviceOnUsb(makedev(0, 28)));  // tmpfs-like: no block device
  platform::setRemovableUsbProbe([] { return true; });
  EXPECT_TRUE(platform::onremovableusb());
  platform::setRemovableUsbProbe({});
}
