// The session's password stands in the window program's memory once, where the session
// holds it, while commands run; and nowhere once the session has ended. The memory is
// read where it is mapped, so the search makes no copy of what it looks at, and the
// password is never written out whole by the test itself: it is kept scrambled and
// compared byte by byte.

#include <QtTest>
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "app/Session.h"
#include "credentials/Credentials.h"
#include "gui/CommandIds.h"
#include "gui/MainWindow.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kScramble = 0x5A;
// "Zq8#Memory-Sentinel-4kW!" (24 characters), each byte XOR 0x5A.
constexpr std::array<std::uint8_t, 24> kScrambled = {
    'Z' ^ kScramble, 'q' ^ kScramble, '8' ^ kScramble, '#' ^ kScramble, 'M' ^ kScramble, 'e' ^ kScramble,
    'm' ^ kScramble, 'o' ^ kScramble, 'r' ^ kScramble, 'y' ^ kScramble, '-' ^ kScramble, 'S' ^ kScramble,
    'e' ^ kScramble, 'n' ^ kScramble, 't' ^ kScramble, 'i' ^ kScramble, 'n' ^ kScramble, 'e' ^ kScramble,
    'l' ^ kScramble, '-' ^ kScramble, '4' ^ kScramble, 'k' ^ kScramble, 'W' ^ kScramble, '!' ^ kScramble};

platform::SecretString password() {
  platform::SecretString text;
  for (const std::uint8_t byte : kScrambled) text.push_back(static_cast<char>(byte ^ kScramble));
  return text;
}

// Occurrences of the password in this process's readable memory, as UTF-8 (`step` 1) or
// as UTF-16LE (`step` 2: each byte followed by a zero).
int occurrences(std::size_t step) {
  std::ifstream maps("/proc/self/maps");
  int found = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode >> name;
    if (perms.empty() || perms[0] != 'r' || name == "[vvar]" || name == "[vsyscall]" || name == "[vvar_vclock]")
      continue;
    const std::size_t dash = range.find('-');
    const auto* begin = reinterpret_cast<const std::uint8_t*>(std::stoull(range.substr(0, dash), nullptr, 16));
    const auto* end = reinterpret_cast<const std::uint8_t*>(std::stoull(range.substr(dash + 1), nullptr, 16));
    // The sanitizers reserve terabytes of shadow memory: such regions are passed over.
    if (static_cast<std::size_t>(end - begin) > (std::size_t{1} << 32)) continue;
    const std::size_t length = kScrambled.size() * step;
    for (const std::uint8_t* at = begin; at + length <= end; ++at) {
      if ((at[0] ^ kScramble) != kScrambled[0]) continue;
      bool same = true;
      for (std::size_t i = 0; same && i < kScrambled.size(); ++i)
        same = (at[i * step] ^ kScramble) == kScrambled[i] && (step == 1 || at[i * step + 1] == 0);
      found += same ? 1 : 0;
    }
  }
  return found;
}

}  // namespace

class SecretMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void thePasswordStandsOnceAndGoesWithTheSession() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Their shadow memory and their checks on every read make the count meaningless.
    QSKIP("not under a sanitizer");
#endif
    {
      const platform::SecretString probe = password();
      if (occurrences(1) == 0) QSKIP("the heap lies where this search cannot reach (a sanitizer build)");
    }
    QCOMPARE(occurrences(1), 0);  // the probe wiped itself
    const test::ScopedConfigHome home;
    const test::TempDir dir;
    QVERIFY(EnsureConfigFile());
    {
      const platform::SecretString typed = password();
      QVERIFY(setpassword(typed));
    }
    app::session().open(password());
    {
      MainWindow window(true);
      window.show();
      window.buildBrowserNow();
      const fs::path file = dir.path() / "letter.txt";
      test::writeBytes(file, test::patternBytes(200000));
      guitest::Answers ok(true);
      window.runOnPaths(cmd::kLock, {QString::fromStdString(file.string())});
      QVERIFY(fs::exists(dir.path() / "letter.txt.mirolvanta"));
      window.runOnPaths(cmd::kUnlock, {QString::fromStdString(file.string()) + ".mirolvanta"});
      QVERIFY(fs::exists(file));
      QCOMPARE(occurrences(1), 1);  // the session's own
      QCOMPARE(occurrences(2), 0);
    }
    app::session().end();
    QCOMPARE(occurrences(1), 0);
    QCOMPARE(occurrences(2), 0);
  }
};

QTEST_MAIN(SecretMemoryTest)
#include "SecretMemoryTest.moc"
