#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "TestSupport.h"
#include "cli/Cli.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// A console whose terminal answers come from a script.
struct ScriptedConsole {
  explicit ScriptedConsole(std::string input = {}, bool interactive = true) : in(std::move(input)) {
    console.interactive = interactive;
    console.askSecret = [this](const std::string& prompt) -> std::optional<std::string> {
      prompts.push_back(prompt);
      if (answers.empty()) return std::nullopt;
      std::string answer = answers.front();
      answers.pop_front();
      return answer;
    };
  }
  int run(std::vector<std::string> args) { return cli::run(args, console); }

  std::istringstream in;
  std::ostringstream out, err;
  cli::Console console{in, out, err, false, false, {}, {}};
  std::deque<std::string> answers;
  std::vector<std::string> prompts;
};

}  // namespace

TEST(Cli, LocksAndUnlocksWithThePasswordFromStandardInput) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  ScriptedConsole lock("pass word\r\nignored second line\n", false);
  EXPECT_EQ(lock.run({"lock", "--password-stdin", (dir / "a.txt").string()}), cli::kExitOk);
  EXPECT_TRUE(lock.err.str().empty()) << lock.err.str();

  ScriptedConsole status;
  EXPECT_EQ(status.run({"status", (dir / "a.txt.mirolvanta").string(), (dir / "a.txt").string()}), cli::kExitOk);
  EXPECT_EQ(status.out.str(), "locked\t" + (dir / "a.txt.mirolvanta").string() + "\nmissing\t" +
                                  (dir / "a.txt").string() + "\n");

  ScriptedConsole unlock("pass word\n", false);  // the CR LF line end was not part of it
  EXPECT_EQ(unlock.run({"unlock", "--password-stdin", (dir / "a.txt.mirolvanta").string()}), cli::kExitOk);
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");
}

TEST(Cli, AsksTwiceOnTheTerminalWhenLocking) {
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  ScriptedConsole different;
  different.answers = {"one", "two"};
  EXPECT_EQ(different.run({"lock", (dir / "a.txt").string()}), cli::kExitPassword);
  EXPECT_EQ(different.prompts, (std::vector<std::string>{"Password: ", "Repeat password: "}));
  EXPECT_EQ(different.err.str(), "mirolvanta-cli: the passwords are different\n");
  EXPECT_TRUE(fs::exists(dir / "a.txt"));

  ScriptedConsole same;
  same.answers = {"secret", "secret"};
  EXPECT_EQ(same.run({"lock", (dir / "a.txt").string()}), cli::kExitOk);

  ScriptedConsole unlock;
  unlock.answers = {"secret"};
  EXPECT_EQ(unlock.run({"unlock", (dir / "a.txt.mirolvanta").string()}), cli::kExitOk);
  EXPECT_EQ(unlock.prompts.size(), 1u) << "unlock asks once";
}

TEST(Cli, ReportsEachFailedItemAndCarriesOn) {
  TempDir dir;
  writeText(dir / "b.txt", "beta");
  writeText(dir / "c.txt", "gamma");
  ScriptedConsole console("pw\n", false);
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(console.run({"lock", "--password-stdin", (dir / "b.txt").string(), missing, (dir / "c.txt").string()}),
            cli::kExitItemFailed);
  EXPECT_EQ(console.err.str(), "mirolvanta-cli: " + missing + ": no such file or folder\n");
  EXPECT_TRUE(fs::exists(dir / "b.txt.mirolvanta"));
  EXPECT_TRUE(fs::exists(dir / "c.txt.mirolvanta"));
}

TEST(Cli, UsageAndPasswordErrors) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{}, cli::kExitUsage},
      {{"lock"}, cli::kExitUsage},
      {{"lock", "--password-file"}, cli::kExitUsage},
      {{"unlock", "--password-stdin", "--password-stdin", "x"}, cli::kExitUsage},
      {{"status"}, cli::kExitUsage},
      {{"erase", "x"}, cli::kExitUsage},
      {{"lock", "x"}, cli::kExitUsage},  // no terminal and no password option
      {{"lock", "--password-stdin", "x"}, cli::kExitPassword},  // empty input
      {{"--version"}, cli::kExitOk},
  };
  for (const auto& [args, code] : cases) {
    ScriptedConsole console("", false);
    EXPECT_EQ(console.run(args), code) << testing::PrintToString(args);
  }
  ScriptedConsole invalid("caf\xE9\n", false);
  EXPECT_EQ(invalid.run({"unlock", "--password-stdin", "x"}), cli::kExitPassword);
}
