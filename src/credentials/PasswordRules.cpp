/*
 * Holds the rules the password pages share: the fixed question list and its display order, message
 * captions and texts, the checks of the question page and of a new password, and a strength score.
 * Sorting compares questions in their shown form, while the sorted entries keep the stored bytes.
 * Each check returns a CredentialCheck whose message selects both the text and the caption through
 * textOf and captionOf, and whose focus names the field to select.
 */
#include "credentials/PasswordRules.h"

#include <algorithm>
#include <cctype>

#include "platform/Utf16.h"

namespace mirolvanta {

// U+040E U+0407 ("\xD0\x8E\xD0\x87") stand where an apostrophe would in two questions.
const std::array<const char*, kQuestionCount> kChallengeQuestions = {
    "What was your childhood nickname?",
    "In what city did you meet your spouse/significant other?",
    "What is the name of your favorite childhood friend?",
    "What street did you live on in third grade?",
    "What is your oldest sibling\xD0\x8E\xD0\x87s birthday month and year? (e.g., January 1900)",
    "What is the middle name of your youngest child?",
    "What is your oldest sibling's middle name?",
    "What school did you attend for sixth grade?",
    "What was your childhood phone number including area code? (e.g., 000-000-0000)",
    "What was the name of your first stuffed animal?",
    "What was the color of your first car?",
    "In what city or town did your mother and father meet?",
    "What is the first name of the boy or girl that you first kissed?",
    "What was the last name of your third grade teacher?",
    "What is the street number of the house you grew up in?",
    "What are the last 5 digits of your driver's license number?",
    "Where does your nearest sibling live?",
    "What is your youngest brother\xD0\x8E\xD0\x87s birthday?",
    "What was the name of your elementary / primary school?",
    "What is your maternal grandmother's maiden name?",
    "In what town was your first job?",
};

std::string questionAsShown(std::string_view stored) {
  constexpr std::string_view kStandIn = "\xD0\x8E\xD0\x87";
  std::string shown(stored);
  // The search starts again from the front after each replacement. The single apostrophe cannot
  // form the four-byte sequence again, so the loop ends, and each replacement shortens the text by
  // three bytes.
  for (std::size_t at; (at = shown.find(kStandIn)) != std::string::npos;) shown.replace(at, kStandIn.size(), "'");
  return shown;
}

std::vector<std::string> sortedChallengeQuestions() {
  std::vector<std::string> sorted(kChallengeQuestions.begin(), kChallengeQuestions.end());
  // The comparison key is the shown text lowered byte by byte. tolower gets the byte as unsigned
  // char, which keeps bytes above 0x7F valid input. The key is rebuilt for both sides on every
  // comparison.
  const auto folded = [](const std::string& s) {
    std::string out = questionAsShown(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // Equal keys keep their original order. For example, both "oldest sibling" questions read "what
  // is your oldest sibling's " once shown and folded, and then 'b' < 'm' puts the birthday
  // question first.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); });
  return sorted;
}

const char* captionOf(CredentialMessage message) {
  switch (message) {
    case CredentialMessage::NoPassword: return "No password";
    case CredentialMessage::PasswordsDifferent: return "Passwords different";
    // None, AnswerEmpty, QuestionsSame and WrongAnswers all get the default caption.
    default: return "Mirolvanta";
  }
}

const char* textOf(CredentialMessage message) {
  switch (message) {
    case CredentialMessage::None: return "";
    case CredentialMessage::NoPassword: return "Please enter a password.";
    case CredentialMessage::PasswordsDifferent:
      return "You entered two different passwords. Please make sure that you enter the same password twice in "
             "exactly the same way.";
    case CredentialMessage::AnswerEmpty: return "Answer can't be empty.";
    case CredentialMessage::QuestionsSame: return "Questions can't be same.";
    case CredentialMessage::WrongAnswers: return "Wrong answers.";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

CredentialCheck checkQuestionPage(const std::array<std::string, 3>& questions,
                                  const std::array<std::string_view, 3>& answers) {
  constexpr CredentialField answerFields[3] = {CredentialField::Answer1, CredentialField::Answer2,
                                               CredentialField::Answer3};
  // The answers are checked in order, and only the first empty one is reported, with its own field
  // focused. If answers 2 and 3 are both empty, Answer2 gets the focus.
  for (int i = 0; i < 3; ++i)
    if (answers[i].empty()) return {CredentialMessage::AnswerEmpty, answerFields[i]};
  // Reached only when every answer has text. The questions compare as exact byte strings, and any
  // equal pair puts the focus on the first answer field.
  if (questions[0] == questions[1] || questions[0] == questions[2] || questions[1] == questions[2])
    return {CredentialMessage::QuestionsSame, CredentialField::Answer1};
  return {};
}

CredentialCheck checkNewPassword(std::string_view password, std::string_view confirmation,
                                 CredentialField focusWhenDifferent) {
  // Emptiness is checked before difference, so an empty password with a filled confirmation
  // reports NoPassword, not PasswordsDifferent.
  if (password.empty() || confirmation.empty()) return {CredentialMessage::NoPassword, CredentialField::Password};
  if (password != confirmation) return {CredentialMessage::PasswordsDifferent, focusWhenDifferent};
  return {};
}

namespace {

// Gives floor(log2 n) for n of 1 or more, and 0 below that: 8 gives 3, 7 gives 2, 1 gives 0.
int halvings(int n) {
  int count = 0;
  while (n > 1) {
    n /= 2;
    ++count;
  }
  return count;
}

// These four ranges are the printable ASCII bytes that are neither letters, digits nor the blank.
bool isSymbol(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

}  // namespace

int strengthscore(std::string_view text) {
  // The cap keeps the cast to int from overflowing; 2 * halvings(2^20) is already 40, well past
  // the limit of 12.
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20));
  // Texts of zero or one byte score their length, 0 or 1.
  if (length <= 1) return length;
  int upper = 0, lower = 0, digits = 0, symbols = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') ++upper;
    else if (c >= '0' && c <= '9') ++digits;
    else if (isSymbol(c)) ++symbols;
    else ++lower;  // a-z, and every other byte (blanks, controls, 0x7F and above)
  }
  const bool mixed = upper > 0 && lower > 0;
  const bool letters = upper > 0 || lower > 0;
  int score = mixed ? 1 : 0;
  // Digits and symbols add to the score only when there is at least one letter. Only mixed case
  // earns the extra halvings of their count.
  if (digits > 0 && letters) score += 1 + (mixed ? halvings(digits) : 0);
  if (symbols > 0 && letters) score += 1 + (mixed ? halvings(symbols) : 0);
  // For "Abc123!!" (1 upper, 2 other, 3 digits, 2 symbols, 8 bytes), mixed case gives 1, digits
  // add 1+1, symbols add 1+1, and the length adds 2*3, for 11, "strong". "password" scores only
  // the 6 from its length.
  score += 2 * halvings(length);
  return std::min(score, 12);
}

const char* strengthWord(int score) {
  if (score <= 4) return "weak";
  if (score <= 8) return "medium";
  return "strong";
}

// When the conversion yields no value, the byte count is returned instead.
std::size_t utf16Length(std::string_view utf8) { return platform::utf16Length(utf8).value_or(utf8.size()); }

}  // namespace mirolvanta
