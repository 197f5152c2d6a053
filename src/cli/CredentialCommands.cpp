// setup and passwd: the set-up wizard, the password change and the forgotten-password
// reset on the terminal (or from standard input when there is none).

#include <cstdlib>
#include <ostream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "credentials/Credentials.h"
#include "credentials/PasswordRules.h"
#include "platform/SecureBuffer.h"
#include "settings/ConfigStore.h"

namespace mirolvanta::cli {
namespace {

// Thrown when the input ends before a step is complete.
struct InputEnded {};

std::string need(Console& console, const std::string& prompt, bool secret) {
  auto answer = ask(console, prompt, secret);
  if (!answer) throw InputEnded{};
  return *answer;
}

// A password or an answer: held in wiped memory from the moment it is read.
platform::SecretString needSecret(Console& console, const std::string& prompt, bool hidden) {
  auto answer = askSecret(console, prompt, hidden);
  if (!answer) throw InputEnded{};
  return std::move(*answer);
}

// Asks for a new password twice until the two agree; the strength is shown as the
// bar's word. `focusWhenDifferent` only matters to dialogs; the terminal asks both again.
platform::SecretString askNewPassword(Console& console, const char* firstPrompt, bool showStrength) {
  for (;;) {
    platform::SecretString password = needSecret(console, firstPrompt, true);
    if (showStrength) {
      const int score = strengthscore(password);
      console.out << "Password strength: " << strengthWord(score) << " (" << score << " of 12)\n";
    }
    const platform::SecretString confirmation = needSecret(console, "Confirm Password: ", true);
    const CredentialCheck check = checkNewPassword(password, confirmation);
    if (check.ok() && utf16Length(password) > kMaxPasswordLength) {
      console.err << "The password is longer than " << kMaxPasswordLength << " characters.\n";
    } else if (check.ok()) {
      return password;
    } else {
      console.err << textOf(check.message) << "\n";
    }
  }
}

// Asks for the new password and stores its hash; the typed text does not outlive the call.
// Stores a new password; `keep`, when given, receives it (the caller wipes it).
// What a reset cannot do, said before it and after it.
constexpr const char* kForgottenNotice =
    "Files locked with the forgotten password open only with it: a reset cannot change them. If you ever "
    "remember it, 'unlock' asks for it (or takes --old-password-file), and 'rekey' moves them to the new one.\n";

Status storeNewPassword(Console& console, const char* firstPrompt, platform::SecretString* keep = nullptr) {
  platform::SecretString password = askNewPassword(console, firstPrompt, true);
  Status written = setpassword(password);
  if (keep != nullptr) *keep = std::move(password);
  return written;
}

// Right after a change, while the previous password is still in memory: offers to move
// the files locked with it to the new one.
int offerRekey(platform::SecretString previous, platform::SecretString current, Console& console) {
  const auto home = std::getenv("HOME");
  const std::string suggested = home != nullptr && *home != '\0' ? home : ".";
  if (!console.interactive) {
    console.out << "Files locked before keep the previous password; 'mirolvanta-cli rekey --old-password-file FILE "
                   "PATH...' moves them to the new one.\n";
    return kExitOk;
  }
  const auto answer = ask(console, "Re-key the files locked with your previous password now? [Y/n] ", false);
  if (answer && !answer->empty() && (*answer)[0] != 'y' && (*answer)[0] != 'Y') {
    console.out << "Files locked before keep the previous password until they are re-keyed or unlocked with it.\n";
    return kExitOk;
  }
  const auto folder = ask(console, "Folder to search [" + suggested + "]: ", false);
  const std::string where = folder && !folder->empty() ? *folder : suggested;
  std::vector<platform::SecretString> old;
  old.push_back(std::move(previous));
  return runRekeyJob(std::move(old), std::move(current), {where}, console, nullptr);
}

// A settings file that could not be written fails the command: nothing may look saved.
int notSaved(Console& console, const Status& write) {
  console.err << "mirolvanta-cli: " << write.failure().message << "\n";
  return kExitItemFailed;
}

// The chosen questions and the typed answers, until they are stored with the password.
struct Recovery {
  std::array<std::string, 3> questions;
  SecretAnswers answers;
};

// One of the 21 questions by its number in the list shown; an empty line keeps the
// preselected one.
std::string askQuestion(Console& console, const std::vector<std::string>& questions, int slot,
                        const std::string& preselected) {
  for (;;) {
    const std::string shown = questionAsShown(preselected);
    const std::string line =
        need(console,
             "Question " + std::to_string(slot) + " [" + shown.substr(0, 40) + (shown.size() > 40 ? "..." : "") + "]: ",
             false);
    if (line.empty()) return preselected;
    try {
      const std::size_t number = std::stoul(line);
      if (number >= 1 && number <= questions.size()) return questions[number - 1];
    } catch (const std::exception&) {}
    console.err << "Please choose a number from 1 to " << questions.size() << ".\n";
  }
}

void askQuestionsAndAnswers(Console& console, Recovery& recovery) {
  const std::vector<std::string> questions = sortedChallengeQuestions();
  console.out << "For maximum security and privacy, you must select and answer three challenge questions below. "
                 "\nIf you forget your password, you will be prompted to answer these questions so that your "
                 "password can be reset. This is the only method for resetting your password, so be sure to "
                 "remember your answers!\n\n";
  for (std::size_t i = 0; i < questions.size(); ++i)
    console.out << "  " << (i + 1) << ". " << questionAsShown(questions[i]) << "\n";
  console.out << std::flush;
  for (;;) {
    auto& chosen = recovery.questions;
    auto& answers = recovery.answers;
    for (int i = 0; i < 3; ++i) {
      const std::string stored = GetConfigValue(kQuestionKeys[i]);
      chosen[i] =
          askQuestion(console, questions, i + 1, stored.empty() ? questions[static_cast<std::size_t>(i)] : stored);
      answers[i] = needSecret(console, "Answer " + std::to_string(i + 1) + ": ", false);
    }
    const CredentialCheck check = checkQuestionPage(chosen, viewsOf(answers));
    if (!check.ok()) {
      console.err << textOf(check.message) << "\n";
      continue;
    }
    bool tooLong = false;
    for (const auto& answer : answers) tooLong = tooLong || utf16Length(answer) > kMaxAnswerLength;
    if (tooLong) {
      console.err << "An answer is longer than " << kMaxAnswerLength << " characters.\n";
      continue;
    }
    return;
  }
}

int ended(Console& console) {
  console.err << "mirolvanta-cli: the input ended before the step was complete\n";
  return kExitItemFailed;
}

}  // namespace

int setupCommand(Console& console) {
  // Settings that cannot be read are kept, moved aside, and the set-up starts afresh.
  if (!CheckConfigReadable()) {
    const Result<std::filesystem::path> aside = SetAsideDamagedConfig();
    if (!aside) return notSaved(console, Status(aside.failure()));
    console.err << "mirolvanta-cli: the settings could not be read; they are kept as " << aside->string() << "\n";
  }
  // Found out before the questions are asked: a folder that takes no file fails here.
  if (const Status ready = EnsureConfigFile(); !ready) return notSaved(console, ready);
  if (haspassword()) {
    console.err << "mirolvanta-cli: a password is already set up; change it with 'mirolvanta-cli passwd'\n";
    return kExitItemFailed;
  }
  try {
    console.out << "Welcome to the Mirolvanta Setup Wizard\n"
                   "This one-time setup requires that you configure your password and security questions before "
                   "you can begin using Mirolvanta.\n\n";
    Recovery recovery;
    askQuestionsAndAnswers(console, recovery);
    console.out << "\nEnter a password below. You will need to enter this password to lock, unlock or shred files "
                   "using Mirolvanta.\n"
                << std::flush;
    const platform::SecretString password = askNewPassword(console, "Password: ", true);
    const Status written = setCredentials(password, recovery.questions, viewsOf(recovery.answers));
    if (!written) return notSaved(console, written);
    console.out << "\nCongratulations!\n";
    return kExitOk;
  } catch (const InputEnded&) {
    return ended(console);
  }
}

int passwdCommand(bool forgot, Console& console) {
  if (const Status ready = EnsureConfigFile(); !ready) return notSaved(console, ready);
  if (!haspassword()) {
    console.err << "mirolvanta-cli: no password is set up yet; run 'mirolvanta-cli setup'\n";
    return kExitItemFailed;
  }
  try {
    if (forgot) {
      console.out << "To reset your password, you must enter the correct answer to all 3 challenge questions you "
                     "created when first installing Mirolvanta.\n"
                  << kForgottenNotice;
      SecretAnswers answers;
      for (int i = 0; i < 3; ++i) {
        console.out << questionAsShown(GetConfigValue(kQuestionKeys[i])) << "\n" << std::flush;
        answers[i] = needSecret(console, "Answer " + std::to_string(i + 1) + ": ", false);
      }
      const bool right = checkanswers(answers[0], answers[1], answers[2]);
      if (!right) {
        console.err << textOf(CredentialMessage::WrongAnswers) << "\n";
        return kExitPassword;
      }
      console.out << "Correct answers! Enter a new password below.\n" << std::flush;
      if (const Status written = storeNewPassword(console, "Password: "); !written) return notSaved(console, written);
      console.out << "Congratulations You have successfully created a new password.\n" << kForgottenNotice;
      return kExitOk;
    }
    platform::SecretString current = needSecret(console, "Password: ", true);
    if (!checkpassword(current)) {
      console.err << "mirolvanta-cli: wrong password\n";
      return kExitPassword;
    }
    console.out << "Enter and confirm your new password below.\n" << std::flush;
    platform::SecretString chosen;
    if (const Status written = storeNewPassword(console, "New Password: ", &chosen); !written)
      return notSaved(console, written);
    console.out << "Your password has been changed.\n" << std::flush;
    return offerRekey(std::move(current), std::move(chosen), console);
  } catch (const InputEnded&) {
    return ended(console);
  }
}

}  // namespace mirolvanta::cli
