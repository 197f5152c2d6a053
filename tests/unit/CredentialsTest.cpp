/*
 * Unit tests for the credential store and its password rules. Hash texts are checked against a
 * fixture file, and password and answer checks are checked against values stored in the config
 * file under a ScopedConfigHome. Fault plans from FaultInjection make credential writes fail, and
 * the stored credentials must then stay unchanged. The pure helpers are covered too: strength
 * score, challenge question list and page checks. Every stateful test opens a ScopedConfigHome and
 * calls EnsureConfigFile before its first credential call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "TestSupport.h"
#include "credentials/Credentials.h"
#include "credentials/PasswordRules.h"
#include "platform/FaultInjection.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

// Hash texts made by the independent reference implementation (fixtures/credentials).
TEST(Credentials, HashTextsMatchTheReference) {
  std::ifstream in(fixture("credentials/hashes.txt"));
  int count = 0;
  // Each fixture line has three '|'-separated fields: the hex text, the second argument to
  // credentialhash and the expected hash text; count grows once per line read.
  for (std::string line; std::getline(in, line); ++count) {
    const auto bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
    const Bytes text = fromHex(line.substr(0, bar1));
    EXPECT_EQ(credentialhash(std::string(text.begin(), text.end()), line.substr(bar1 + 1, bar2 - bar1 - 1)),
              line.substr(bar2 + 1));
  }
  // Pinning the line count to 5 makes a missing or short fixture fail, since a stream that fails
  // to open yields zero loop turns and zero checks.
  EXPECT_EQ(count, 5);
}

TEST(Credentials, PasswordIsCheckedExactly) {
  ScopedConfigHome home;
  EXPECT_TRUE(EnsureConfigFile());
  // With a fresh config nothing is stored, so every attempt is refused, the empty one included.
  EXPECT_FALSE(haspassword());
  for (const char* attempt : {"", "a", "anything"}) EXPECT_FALSE(checkpassword(attempt)) << attempt;

  EXPECT_TRUE(setpassword("a"));
  EXPECT_TRUE(haspassword());
  const std::string stored = GetConfigValue("passwordhash");
  // The stored text is 32 upper-case hex byte pairs, each followed by a space, so 32 × 3 = 96
  // characters.
  EXPECT_TRUE(std::regex_match(stored, std::regex("([0-9A-F]{2} ){32}")));
  EXPECT_EQ(stored.size(), 96u);
  EXPECT_TRUE(checkpassword("a"));
  // Each refused attempt differs from "a" by case, a trailing space, emptiness or a high byte.
  for (const char* attempt : {"A", "a ", "", "\xFF"}) EXPECT_FALSE(checkpassword(attempt)) << attempt;
}

TEST(Credentials, AnswersMustMatchExactlyAndInOrder) {
  ScopedConfigHome home;
  EXPECT_TRUE(EnsureConfigFile());
  EXPECT_TRUE(setanswers("Rex", "blue", "K\xC3\xB6ln"));
  const std::string first = GetConfigValue("a1");
  EXPECT_TRUE(checkanswers("Rex", "blue", "K\xC3\xB6ln"));
  // Each wrong set changes exactly one thing: the case, a trailing space, the order of the first
  // two answers, or the bytes of the third answer.
  const std::array<std::array<const char*, 3>, 4> wrong = {{{"rex", "blue", "K\xC3\xB6ln"},
                                                            {"Rex ", "blue", "K\xC3\xB6ln"},
                                                            {"blue", "Rex", "K\xC3\xB6ln"},
                                                            {"Rex", "blue", "Koln"}}};
  for (const auto& answers : wrong) EXPECT_FALSE(checkanswers(answers[0], answers[1], answers[2])) << answers[0];
  // Storing the same answers again gives the same a1 text, so a1 depends only on what the shown
  // calls pass in.
  EXPECT_TRUE(setanswers("Rex", "blue", "K\xC3\xB6ln"));
  EXPECT_EQ(GetConfigValue("a1"), first) << "the same answers give the same hash texts";
}

// Credentials that cannot be written are reported and leave the stored ones as they
// were; the set-up is stored in one write, so a failure leaves no half of it.
TEST(Credentials, FailedWritesChangeNothingAndAreReported) {
  ScopedConfigHome home;
  ASSERT_TRUE(EnsureConfigFile());
  {
    // A rename budget of 0 fails the first rename, so setCredentials must return false and leave
    // no password, question or answer behind.
    platform::faults::ScopedPlan faults({.renameBudget = 0});
    EXPECT_FALSE(setCredentials("pw", {"Q1", "Q2", "Q3"}, {"a", "b", "c"}));
  }
  EXPECT_FALSE(haspassword());
  EXPECT_EQ(GetConfigValue("question1"), "");
  EXPECT_EQ(GetConfigValue("a1"), "");

  ASSERT_TRUE(setCredentials("pw", {"Q1", "Q2", "Q3"}, {"a", "b", "c"}));
  EXPECT_TRUE(checkpassword("pw"));
  EXPECT_TRUE(checkanswers("a", "b", "c"));
  EXPECT_EQ(GetConfigValue("question3"), "Q3");
  {
    // A sync budget of 0 fails the flush, so each of the three setters reports failure while the
    // earlier password, answers and questions still hold.
    platform::faults::ScopedPlan faults({.syncBudget = 0});
    EXPECT_FALSE(setpassword("other"));
    EXPECT_FALSE(setanswers("x", "y", "z"));
    EXPECT_FALSE(setRecovery({"R1", "R2", "R3"}, {"x", "y", "z"}));
  }
  EXPECT_TRUE(checkpassword("pw"));
  EXPECT_TRUE(checkanswers("a", "b", "c"));
  EXPECT_EQ(GetConfigValue("question1"), "Q1");

  // setRecovery replaces the questions and answers but keeps the password that was set before.
  ASSERT_TRUE(setRecovery({"R1", "R2", "R3"}, {"x", "y", "z"}));
  EXPECT_TRUE(checkanswers("x", "y", "z"));
  EXPECT_EQ(GetConfigValue("question2"), "R2");
  EXPECT_TRUE(checkpassword("pw"));
}

TEST(PasswordRules, StrengthScore) {
  // The 7-byte multibyte case scores 4, the same as "abcdefg", because its high bytes count as
  // lower case; the 32-character case shows the score stops at 12.
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"x", 1},
      {"abcdefg", 4},
      {"Abcdefg", 5},
      {"Abcdef1", 6},
      {"ab", 2},
      {"a!", 3},
      {"!!!!", 4},
      {"1234", 4},
      {"A!b@c#d$", 1 + 1 + 2 + 6},
      {"Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!", 12},  // capped
      {"gr\xC3\xBC\xC3\x9F"
       "e",
       4},  // bytes 0x80 and above count as lower case
  };
  for (const auto& [text, score] : cases) EXPECT_EQ(strengthscore(text), score) << text;
  // Only the scores 4, 6 and 12 are mapped here; the boundaries between the words are not pinned.
  EXPECT_STREQ(strengthWord(4), "weak");
  EXPECT_STREQ(strengthWord(6), "medium");
  EXPECT_STREQ(strengthWord(12), "strong");
}

TEST(PasswordRules, QuestionsKeepTheirOriginalTexts) {
  EXPECT_EQ(kChallengeQuestions.size(), 21u);
  // The stored text keeps its two escaped characters, while questionAsShown below turns that pair
  // into an apostrophe.
  EXPECT_STREQ(kChallengeQuestions[4],
               "What is your oldest sibling\u040E\u0407s birthday month and year? (e.g., January 1900)");
  EXPECT_STREQ(kChallengeQuestions[17], "What is your youngest brother\u040E\u0407s birthday?");
  // The sorted list holds all 21 entries, ordered by the shown text rather than by the stored
  // bytes.
  const auto sorted = sortedChallengeQuestions();
  EXPECT_EQ(sorted.size(), 21u);
  EXPECT_EQ(sorted.front(), "In what city did you meet your spouse/significant other?");
  EXPECT_EQ(sorted.back(), "Where does your nearest sibling live?");
  // Shown with an apostrophe, and sorted as shown.
  EXPECT_EQ(questionAsShown(kChallengeQuestions[4]),
            "What is your oldest sibling's birthday month and year? (e.g., January 1900)");
  EXPECT_EQ(questionAsShown(kChallengeQuestions[17]), "What is your youngest brother's birthday?");
  EXPECT_EQ(questionAsShown(kChallengeQuestions[6]), kChallengeQuestions[6]);
  const auto at = [&sorted](int original) {
    return std::find(sorted.begin(), sorted.end(), kChallengeQuestions[original]);
  };
  // Index 4 sorts directly before index 6 only when the apostrophe form is compared.
  EXPECT_EQ(at(4) + 1, at(6)) << "sibling's birthday comes right before sibling's middle name";
}

TEST(PasswordRules, PageChecksNameTheMessageAndTheField) {
  using M = CredentialMessage;
  using F = CredentialField;
  const std::array<std::string, 3> distinct = {"q1", "q2", "q3"};
  struct Case {
    std::array<std::string, 3> questions;
    std::array<std::string_view, 3> answers;
    M message;
    F focus;
  };
  // The first empty answer takes the focus; repeated questions give QuestionsSame with focus on
  // Answer1; answers made of spaces count as given.
  const Case cases[] = {
      {distinct, {"", "", ""}, M::AnswerEmpty, F::Answer1},
      {distinct, {"a", "", "c"}, M::AnswerEmpty, F::Answer2},
      {distinct, {"a", "b", ""}, M::AnswerEmpty, F::Answer3},
      {{"q1", "q2", "q1"}, {"a", "b", "c"}, M::QuestionsSame, F::Answer1},
      {{"q1", "q1", "q1"}, {" ", " ", " "}, M::QuestionsSame, F::Answer1},  // blanks are an answer
      {distinct, {"a", "b", "c"}, M::None, F::None},
  };
  for (const auto& c : cases) {
    const auto check = checkQuestionPage(c.questions, c.answers);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.focus, c.focus);
  }
  // An empty password or an empty confirmation gives NoPassword; a case difference gives
  // PasswordsDifferent; the optional third argument sets the focus that is reported.
  EXPECT_EQ(checkNewPassword("pw", "").message, M::NoPassword);
  EXPECT_EQ(checkNewPassword("", "pw").message, M::NoPassword);
  EXPECT_EQ(checkNewPassword("pw", "pW").message, M::PasswordsDifferent);
  EXPECT_EQ(checkNewPassword("pw", "pW", F::Confirmation).focus, F::Confirmation);
  EXPECT_TRUE(checkNewPassword("pw", "pw").ok());
  EXPECT_STREQ(captionOf(M::NoPassword), "No password");
  EXPECT_STREQ(captionOf(M::PasswordsDifferent), "Passwords different");
  EXPECT_STREQ(captionOf(M::WrongAnswers), "Mirolvanta");
  EXPECT_STREQ(textOf(M::WrongAnswers), "Wrong answers.");
}
