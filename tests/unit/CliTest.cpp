/*
 * Tests for cli::run, driven through ScriptedConsole. ScriptedConsole supplies standard input,
 * captures standard output and standard error, and answers terminal prompts from a queue while
 * recording each prompt. ScopedConfigHome gives each test a private settings folder and TempDir
 * holds the files it locks. The tests cover password input from standard input, a file or the
 * terminal, the setup and passwd flows, and settings writes that fail under fault plans. They also
 * cover confirmation prompts, files with more than one name, exit codes and first output lines for
 * many command lines, and damaged settings files.
 */
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "TestSupport.h"
#include "Version.h"
#include "cli/Cli.h"
#include "credentials/Credentials.h"
#include "credentials/PasswordRules.h"
#include "platform/FaultInjection.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// A console whose terminal answers come from a script.
struct ScriptedConsole {
  // interactive selects whether the command may prompt; when false, passwords must come from an
  // option such as --password-stdin, and prompts go to standard error.
  explicit ScriptedConsole(std::string input = {}, bool interactive = true) : in(std::move(input)) {
    console.interactive = interactive;
    console.askSecret = [this](const std::string& prompt) -> std::optional<platform::SecretString> {
      prompts.push_back(prompt);
      // An empty queue ends the prompt with no answer instead of blocking, so a test that gives
      // too few answers sees the command stop.
      if (answers.empty()) return std::nullopt;
      std::string answer = answers.front();
      answers.pop_front();
      return answer;
    };
  }
  // Lines asked with echo take their answers from the same queue.
  void askLinesToo() {
    // askLine is routed through askSecret, so echoed questions and password prompts share one
    // answer queue and one prompts list; answers must be queued in the exact order the command
    // asks.
    console.askLine = [this](const std::string& prompt) { return console.askSecret(prompt); };
  }
  // cancel is handed to cli::run unchanged; nullptr means nothing can interrupt the run.
  int run(std::vector<std::string> args, const std::atomic<bool>* cancel = nullptr) {
    return cli::run(args, console, cancel);
  }

  std::istringstream in;
  std::ostringstream out, err;
  // in, out and err are declared before console, so they are already built when console is built
  // from them.
  cli::Console console{in, out, err, false, false, {}, {}};
  std::deque<std::string> answers;
  std::vector<std::string> prompts;
};

}  // namespace

TEST(Cli, LocksAndUnlocksWithThePasswordFromStandardInput) {
  ScopedConfigHome home;
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  // Only the first line of standard input is the password; its CR LF ending is removed, while the
  // inner space is kept.
  ScriptedConsole lock("pass word\r\nignored second line\n", false);
  EXPECT_EQ(lock.run({"lock", "--password-stdin", (dir / "a.txt").string()}), cli::kExitOk);
  EXPECT_TRUE(lock.err.str().empty()) << lock.err.str();

  ScriptedConsole status;
  // status prints the state, a tab and the path for each argument: the locked copy reads "locked",
  // and the original, now removed, reads "missing".
  EXPECT_EQ(status.run({"status", (dir / "a.txt.mirolvanta").string(), (dir / "a.txt").string()}), cli::kExitOk);
  EXPECT_EQ(status.out.str(),
            "locked\t" + (dir / "a.txt.mirolvanta").string() + "\nmissing\t" + (dir / "a.txt").string() + "\n");

  // Unlocking with "pass word" and a plain LF succeeds, which shows that the CR was not stored as
  // part of the password.
  ScriptedConsole unlock("pass word\n", false);  // the CR LF line end was not part of it
  EXPECT_EQ(unlock.run({"unlock", "--password-stdin", (dir / "a.txt.mirolvanta").string()}), cli::kExitOk);
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");
}

TEST(Cli, AsksTwiceOnTheTerminalWhenLocking) {
  ScopedConfigHome home;
  TempDir dir;
  writeText(dir / "a.txt", "alpha");
  ScriptedConsole different;
  different.answers = {"one", "two"};
  // Two different answers give kExitPassword, and the file is left unlocked.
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
  // unlock has no confirmation prompt, so a single queued answer is enough.
  EXPECT_EQ(unlock.prompts.size(), 1u) << "unlock asks once";
}

TEST(Cli, ReportsEachFailedItemAndCarriesOn) {
  ScopedConfigHome home;
  TempDir dir;
  writeText(dir / "b.txt", "beta");
  writeText(dir / "c.txt", "gamma");
  ScriptedConsole console("pw\n", false);
  const std::string missing = (dir / "missing").string();
  // The middle path does not exist; the run still locks the third file and returns
  // kExitItemFailed, and only the missing path is reported.
  EXPECT_EQ(console.run({"lock", "--password-stdin", (dir / "b.txt").string(), missing, (dir / "c.txt").string()}),
            cli::kExitItemFailed);
  EXPECT_EQ(console.err.str(), "mirolvanta-cli: " + missing + ": no such file or folder\n");
  EXPECT_TRUE(fs::exists(dir / "b.txt.mirolvanta"));
  EXPECT_TRUE(fs::exists(dir / "c.txt.mirolvanta"));
}

// Ctrl+C before anything was begun: the summary says nothing was done, and every file is
// as it was.
TEST(Cli, CtrlCSaysHowManyItemsWereDoneAndThatTheOthersAreUnchanged) {
  ScopedConfigHome home;
  TempDir dir;
  std::vector<std::string> args{"lock", "--password-stdin"};
  for (int i = 0; i < 3; ++i) {
    writeText(dir / ("f" + std::to_string(i)), "plain");
    args.push_back((dir / ("f" + std::to_string(i))).string());
  }
  // The flag is already set when run starts, so cancellation is seen before the first item and the
  // count is 0 of 3.
  const std::atomic<bool> interrupted{true};
  ScriptedConsole console("pw\n", false);
  EXPECT_EQ(console.run(args, &interrupted), cli::kExitItemFailed);
  EXPECT_EQ(console.err.str(), "mirolvanta-cli: Cancelled: 0 of 3 items locked; the others are unchanged\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readText(dir / ("f" + std::to_string(i))), "plain");
}

// Set-up on the terminal, then only the stored password opens anything; passwd and
// passwd --forgot replace it.
TEST(Cli, SetupThenTheStoredPasswordGuardsLockAndUnlock) {
  ScopedConfigHome home;
  TempDir dir;
  writeText(dir / "a.txt", "alpha");

  ScriptedConsole setup;
  setup.askLinesToo();
  // Each group of six answers is one round of three question-number and answer pairs; one error
  // line is expected for each rejected round. After the third round, the first password pair
  // differs and the second pair is accepted.
  setup.answers = {"1",       "",       "2", "",     "3", "",   // an empty answer: asked again
                   "1",       "Rex",    "1", "blue", "3", "x",  // questions 1 twice: asked again
                   "1",       "Rex",    "2", "blue", "3", "Köln", "secret1", "secret2",  // different: asked again
                   "Secret1", "Secret1"};
  EXPECT_EQ(setup.run({"setup"}), cli::kExitOk) << setup.err.str();
  EXPECT_EQ(setup.err.str(),
            "Answer can't be empty.\nQuestions can't be same.\nYou entered two different "
            "passwords. Please make sure that you enter the same password twice in exactly the "
            "same way.\n");
  // "Secret1" is rated medium, and the rating is printed on standard output.
  EXPECT_NE(setup.out.str().find("Password strength: medium"), std::string::npos);
  // Choosing "1" stores the first entry of sortedChallengeQuestions() as question1.
  EXPECT_EQ(GetConfigValue("question1"), sortedChallengeQuestions()[0]);

  ScriptedConsole again;
  // A second setup is refused because a password is already stored.
  EXPECT_EQ(again.run({"setup"}), cli::kExitItemFailed) << "a password is set up already";

  ScriptedConsole wrong("not it\n", false);
  // With a stored password, a different password from standard input is refused before any file
  // changes.
  EXPECT_EQ(wrong.run({"lock", "--password-stdin", (dir / "a.txt").string()}), cli::kExitPassword);
  EXPECT_EQ(wrong.err.str(), "mirolvanta-cli: wrong password\n");
  EXPECT_TRUE(fs::exists(dir / "a.txt"));

  ScriptedConsole right;
  right.answers = {"Secret1"};
  EXPECT_EQ(right.run({"lock", (dir / "a.txt").string()}), cli::kExitOk);
  // Compare AsksTwiceOnTheTerminalWhenLocking: with a stored password, lock prompts once instead
  // of twice.
  EXPECT_EQ(right.prompts.size(), 1u) << "a stored password is asked once";

  ScriptedConsole change;
  // passwd takes the current password, then the new password twice.
  change.answers = {"Secret1", "Newer2", "Newer2"};
  EXPECT_EQ(change.run({"passwd"}), cli::kExitOk) << change.err.str();
  EXPECT_TRUE(checkpassword("Newer2"));

  // "rex" differs from the "Rex" given at setup only in case, and these answers are refused.
  ScriptedConsole forgotWrong("rex\nblue\nKöln\n", false);
  EXPECT_EQ(forgotWrong.run({"passwd", "--forgot"}), cli::kExitPassword);
  // Without a terminal the prompts also go to standard error, so the test only looks for the
  // message somewhere in it.
  EXPECT_EQ(forgotWrong.err.str().find("Wrong answers.\n") != std::string::npos, true);

  ScriptedConsole forgot("Rex\nblue\nKöln\nThird3\nThird3\n", false);
  EXPECT_EQ(forgot.run({"passwd", "--forgot"}), cli::kExitOk) << forgot.err.str();
  EXPECT_NE(forgot.out.str().find("Congratulations You have successfully created a new password."), std::string::npos);
  EXPECT_TRUE(checkpassword("Third3"));
}

// setup, passwd and passwd --forgot never report a settings file they could not
// write as saved: a message, exit status 1, and the previous settings still in force.
TEST(Cli, SettingsThatCannotBeWrittenFailTheCommand) {
  ScopedConfigHome home;
  // Each failure message is this prefix followed by the strerror text for its case.
  const std::string cannotWrite = "mirolvanta-cli: cannot write " + home.configFile().string() + ": ";

  ScriptedConsole setup("1\nRex\n2\nblue\n3\nK\xC3\xB6ln\nFirst1\nFirst1\n", false);
  {
    // One rename is allowed: the empty settings file gets created, but the rename that would store
    // the setup fails.
    platform::faults::ScopedPlan faults({.renameBudget = 1});  // config.xml is created, set-up is not stored
    EXPECT_EQ(setup.run({"setup"}), cli::kExitItemFailed);
  }
  // Without a terminal the prompts go to standard error too; the failure is the last line.
  EXPECT_TRUE(setup.err.str().ends_with("\n" + cannotWrite + "Input/output error\n")) << setup.err.str();
  EXPECT_EQ(setup.out.str().find("Congratulations"), std::string::npos);
  // Neither the password nor question1 was stored, so a failed setup leaves no partial state.
  EXPECT_FALSE(haspassword());
  EXPECT_EQ(GetConfigValue("question1"), "") << "no half set-up";

  ScriptedConsole setupAgain("1\nRex\n2\nblue\n3\nK\xC3\xB6ln\nFirst1\nFirst1\n", false);
  // The same input without faults succeeds; this makes First1 the password every case below starts
  // from.
  ASSERT_EQ(setupAgain.run({"setup"}), cli::kExitOk) << setupAgain.err.str();

  // Each case gives a label, the arguments, standard input, a fault plan and the expected strerror
  // text: no write budget gives the disk-full text, and no sync or rename budget gives the I/O
  // error text.
  const std::tuple<const char*, std::vector<std::string>, std::string, platform::faults::Plan, const char*> cases[] = {
      {"passwd, disk full", {"passwd"}, "First1\nSecond2\nSecond2\n", {.writeBudget = 0}, "No space left on device"},
      {"passwd, flush fails", {"passwd"}, "First1\nSecond2\nSecond2\n", {.syncBudget = 0}, "Input/output error"},
      {"forgot, rename fails",
       {"passwd", "--forgot"},
       "Rex\nblue\nK\xC3\xB6ln\nSecond2\nSecond2\n",
       {.renameBudget = 0},
       "Input/output error"},
  };
  for (const auto& [name, args, input, plan, reason] : cases) {
    SCOPED_TRACE(name);
    // A byte copy taken before each case shows that a failed command leaves the file exactly as it
    // was.
    const Bytes before = readBytes(home.configFile());
    ScriptedConsole change(input, false);
    {
      platform::faults::ScopedPlan faults(plan);
      EXPECT_EQ(change.run(args), cli::kExitItemFailed);
    }
    EXPECT_TRUE(change.err.str().ends_with("\n" + cannotWrite + reason + "\n")) << change.err.str();
    EXPECT_EQ(change.out.str().find("changed"), std::string::npos);
    EXPECT_EQ(change.out.str().find("Congratulations"), std::string::npos);
    EXPECT_EQ(readBytes(home.configFile()), before);
    // First1 still works after every case, so the input of the next case stays valid.
    EXPECT_TRUE(checkpassword("First1"));
  }
}

// A settings folder that can hold no file fails set-up before a question is asked.
TEST(Cli, SetupStopsAtOnceWhenNoSettingsFileCanBeMade) {
  TempDir dir;
  writeText(dir / "file", "not a folder");
  // XDG_CONFIG_HOME is set by hand because it must point at a regular file; only EXPECT checks
  // follow, so the restore at the end always runs.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (dir / "file").c_str(), 1);
  ScriptedConsole setup;
  EXPECT_EQ(setup.run({"setup"}), cli::kExitItemFailed);
  // The settings path is built as XDG_CONFIG_HOME/Mirolvanta/config.xml, and creating it under a
  // regular file fails with ENOTDIR.
  EXPECT_EQ(setup.err.str(), "mirolvanta-cli: cannot write " + (dir / "file" / "Mirolvanta" / "config.xml").string() +
                                 ": Not a directory\n");
  // No prompt was recorded, so the failure came before the first question.
  EXPECT_TRUE(setup.prompts.empty());
  ScriptedConsole passwd;
  EXPECT_EQ(passwd.run({"passwd"}), cli::kExitItemFailed);
  // passwd fails with exactly the same message as setup.
  EXPECT_EQ(passwd.err.str(), setup.err.str());
  if (old) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Cli, LockingAHundredFilesAsksFirstAndShredAlwaysAsks) {
  ScopedConfigHome home;
  TempDir dir;
  fs::create_directory(dir / "many");
  for (int i = 0; i < 100; ++i) writeText(dir / "many" / ("f" + std::to_string(i)), "x");
  ScriptedConsole declined;
  declined.askLinesToo();
  declined.answers = {"pw", "pw", "n"};
  // The answers are the password twice, then "n" at the confirmation; declining returns kExitOk
  // and locks nothing.
  EXPECT_EQ(declined.run({"lock", (dir / "many").string()}), cli::kExitOk);  // a "no" is no failure
  EXPECT_EQ(declined.err.str(), "mirolvanta-cli: nothing locked\n");
  EXPECT_EQ(declined.prompts.back(), "More than 100 files will be locked, do you really want to continue? [y/N] ");
  EXPECT_TRUE(fs::exists(dir / "many" / "f0"));

  ScriptedConsole confirmed("pw\n", false);
  // --yes skips the confirmation, and the folder is locked into one file named after it with
  // ".dir.mirolvanta".
  EXPECT_EQ(confirmed.run({"lock", "--yes", "--password-stdin", (dir / "many").string()}), cli::kExitOk);
  EXPECT_TRUE(fs::exists(dir / "many.dir.mirolvanta"));

  ScriptedConsole shred;
  shred.askLinesToo();
  shred.answers = {"y"};
  EXPECT_EQ(shred.run({"shred", (dir / "many.dir.mirolvanta").string()}), cli::kExitOk) << shred.err.str();
  // The confirmation is the only prompt recorded for shred.
  EXPECT_EQ(shred.prompts, std::vector<std::string>{"Do you really want to shred the file? [y/N] "});
  EXPECT_FALSE(fs::exists(dir / "many.dir.mirolvanta"));

  writeText(dir / "kept", "k");
  ScriptedConsole noTerminal("", false);
  // Without a terminal and without --yes, shred cannot confirm, so it returns a usage error and
  // keeps the file.
  EXPECT_EQ(noTerminal.run({"shred", (dir / "kept").string()}), cli::kExitUsage);
  EXPECT_TRUE(fs::exists(dir / "kept"));
  ScriptedConsole unlockYes("", false);
  // --yes is not accepted by unlock; see the matching case in
  // CommandLinesGiveTheirExitCodeAndFirstLine.
  EXPECT_EQ(unlockYes.run({"unlock", "--yes", (dir / "kept").string()}), cli::kExitUsage);
}

// A file with another name: lock and shred leave it, saying why, unless --force-links.
TEST(Cli, FilesWithOtherNamesNeedForceLinks) {
  ScopedConfigHome home;
  TempDir dir;
  writeText(dir / "a", "a");
  // The hard link gives the file a second name, "b".
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "b").c_str()), 0);
  for (const char* command : {"lock", "shred"}) {
    ScriptedConsole refused("pw\n", false);
    EXPECT_EQ(refused.run({command, "--yes", "--password-stdin", (dir / "a").string()}), cli::kExitItemFailed);
    // Only the path and ": has " are checked; the rest of the reason is free.
    EXPECT_NE(refused.err.str().find((dir / "a").string() + ": has "), std::string::npos) << refused.err.str();
    EXPECT_EQ(readText(dir / "a"), "a");
  }
  ScriptedConsole forced("pw\n", false);
  EXPECT_EQ(forced.run({"lock", "--yes", "--force-links", "--password-stdin", (dir / "a").string()}), cli::kExitOk)
      << forced.err.str();
  // With --force-links the "a" name is replaced by the locked file, while "b" stays.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.mirolvanta", "b"}));
}

// Each command line with its exit code and the first line it prints (on standard output
// for help and version, else on standard error).
TEST(Cli, CommandLinesGiveTheirExitCodeAndFirstLine) {
  ScopedConfigHome home;
  TempDir dir;
  writeText(dir / "pw", "secret\n");
  const std::string pw = (dir / "pw").string(), missing = (dir / "missing").string();
  // Among these cases, "--" ends the options so that "-y" is taken as a path, and each
  // --old-password-file takes exactly one following argument.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string firstLine;
  } cases[] = {
      {{"--help"}, cli::kExitOk, "Usage:"},
      {{"-h"}, cli::kExitOk, "Usage:"},
      {{"help"}, cli::kExitOk, "Usage:"},
      {{"lock", "--help"}, cli::kExitOk, "Usage: mirolvanta-cli lock [OPTIONS] PATH..."},
      {{"unlock", "-h"}, cli::kExitOk, "Usage: mirolvanta-cli unlock [OPTIONS] PATH..."},
      {{"passwd", "--help"}, cli::kExitOk, "Usage: mirolvanta-cli passwd [OPTIONS]"},
      {{"setup", "-h"}, cli::kExitOk, "Usage: mirolvanta-cli setup"},
      {{"verify", "--help"}, cli::kExitOk, "Usage: mirolvanta-cli verify [OPTIONS] PATH..."},
      {{"-V"}, cli::kExitOk, std::string("mirolvanta-cli ") + kVersion},
      {{"--version"}, cli::kExitOk, std::string("mirolvanta-cli ") + kVersion},
      {{}, cli::kExitUsage, "mirolvanta-cli: no command given"},
      {{"erase", "x"}, cli::kExitUsage, "mirolvanta-cli: unknown command 'erase'"},
      {{"lock"}, cli::kExitUsage, "mirolvanta-cli: no path given"},
      {{"lock", "--password-file"}, cli::kExitUsage, "mirolvanta-cli: --password-file needs a file"},
      {{"lock", "--password-file", pw, "--password-stdin", "x"},
       cli::kExitUsage,
       "mirolvanta-cli: give the password only once"},
      {{"unlock", "--password-stdin", "--password-stdin", "x"},
       cli::kExitUsage,
       "mirolvanta-cli: give the password only once"},
      {{"unlock", "--yes", "x"}, cli::kExitUsage, "mirolvanta-cli: the following argument was not expected: --yes"},
      {{"lock", "--bogus", "x"}, cli::kExitUsage, "mirolvanta-cli: the following argument was not expected: --bogus"},
      {{"rekey", "--password-file", pw, "x"}, cli::kExitUsage, "mirolvanta-cli: rekey needs --old-password-file"},
      {{"setup", "extra"}, cli::kExitUsage, "mirolvanta-cli: the following argument was not expected: extra"},
      {{"verify", "--password-file", pw}, cli::kExitUsage, "mirolvanta-cli: no path given"},
      {{"verify", "--yes", "x"}, cli::kExitUsage, "mirolvanta-cli: the following argument was not expected: --yes"},
      {{"verify", "--password-file", pw, "--old-password-file", pw, missing},
       cli::kExitItemFailed,
       "unchecked\t" + missing},
      {{"status", "--", "-y"}, cli::kExitOk, "missing\t-y"},
      {{"status", missing}, cli::kExitOk, "missing\t" + missing},
      {{"lock", "-y", "--password-file", pw, missing},
       cli::kExitItemFailed,
       "mirolvanta-cli: " + missing + ": no such file or folder"},
      // One file per --old-password-file: the path after it is a path.
      {{"unlock", "--password-file", pw, "--old-password-file", pw, "--old-password-file", pw, missing},
       cli::kExitItemFailed,
       "mirolvanta-cli: " + missing + ": no such file or folder"},
      {{"--completion", "tcsh"}, cli::kExitUsage, "mirolvanta-cli: completions are made for bash, zsh and fish"},
      {{"--completion", "fish"}, cli::kExitOk, "# fish completion for mirolvanta-cli"},
  };
  for (const auto& [args, code, firstLine] : cases) {
    ScriptedConsole console("", false);
    EXPECT_EQ(console.run(args), code) << testing::PrintToString(args);
    // Help and version text go to standard output and errors to standard error, so whichever
    // stream has text is used. When the text has no newline, find returns npos and substr keeps
    // the whole string.
    const std::string shown = console.out.str().empty() ? console.err.str() : console.out.str();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), firstLine) << testing::PrintToString(args);
  }
}

TEST(Cli, UsageAndPasswordErrors) {
  ScopedConfigHome home;
  // Only exit codes are checked here: "lock x" with no terminal and no password option is a usage
  // error, while "--password-stdin" with empty input is a password error.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{}, cli::kExitUsage},
      {{"lock"}, cli::kExitUsage},
      {{"lock", "--password-file"}, cli::kExitUsage},
      {{"unlock", "--password-stdin", "--password-stdin", "x"}, cli::kExitUsage},
      {{"status"}, cli::kExitUsage},
      {{"erase", "x"}, cli::kExitUsage},
      {{"lock", "x"}, cli::kExitUsage},                         // no terminal and no password option
      {{"lock", "--password-stdin", "x"}, cli::kExitPassword},  // empty input
      {{"--version"}, cli::kExitOk},
  };
  for (const auto& [args, code] : cases) {
    ScriptedConsole console("", false);
    EXPECT_EQ(console.run(args), code) << testing::PrintToString(args);
  }
  ScriptedConsole invalid("caf\xE9\n", false);
  // The password line is refused with kExitPassword rather than the item failure that the missing
  // path "x" would give.
  EXPECT_EQ(invalid.run({"unlock", "--password-stdin", "x"}), cli::kExitPassword);
}

// A settings file that is there but cannot be read never means "no password set up": a
// lock with any password would otherwise lock files under a typo nobody types again.
TEST(Cli, DamagedSettingsStopEveryCommandThatTakesThePasswordAndSetUpKeepsThem) {
  // Each Damage pairs a label with a function that spoils the settings file at the given path.
  struct Damage {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Damage damages[] = {
      {"cut short", [](const fs::path& file) { writeText(file, "<root Ver=\"1.0\"><passwordhash val=\"12"); }},
      {"empty", [](const fs::path& file) { writeText(file, ""); }},
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Home and dir are made inside the loop, so each kind of damage starts from a fresh folder.
    ScopedConfigHome home;
    TempDir dir;
    fs::create_directories(home.configFile().parent_path());
    damage.make(home.configFile());
    writeText(dir / "pw", "any typo\n");
    writeText(dir / "a.txt", "plain");
    // Every command that takes the password fails with kExitItemFailed, even when given a password
    // file.
    for (const char* command : {"lock", "unlock", "shred", "verify"}) {
      ScriptedConsole console;
      EXPECT_EQ(console.run({command, "--password-file", (dir / "pw").string(), (dir / "a.txt").string()}),
                cli::kExitItemFailed)
          << command;
      EXPECT_NE(console.err.str().find("the settings file " + home.configFile().string() + " cannot be read"),
                std::string::npos)
          << console.err.str();
    }
    // No locked file appeared, so a.txt was left alone by all four commands.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "pw"}));
    // The set-up moves the damaged file aside and starts afresh.
    ScriptedConsole setup;
    setup.askLinesToo();
    (void)setup.run({"setup"});
    EXPECT_NE(setup.err.str().find("they are kept as " + home.configFile().string() + ".damaged"), std::string::npos)
        << setup.err.str();
    EXPECT_TRUE(fs::exists(home.configFile().string() + ".damaged"));
  }
}
