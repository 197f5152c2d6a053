#pragma once
// The rules every password page shares, without any user interface: the challenge
// questions, the checks of the question page and of a new password, the messages with
// their captions, and the strength score. The window program's dialogs and the command
// line use these, so both say and refuse the same things.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mirolvanta {

inline constexpr std::size_t kQuestionCount = 21;
// The challenge questions in their original order.
extern const std::array<const char*, kQuestionCount> kChallengeQuestions;
// The questions as the lists show them: sorted alphabetically as shown, ignoring case.
// The entries are the stored texts: pass each through questionAsShown for display.
[[nodiscard]] std::vector<std::string> sortedChallengeQuestions();
// A question as it is shown: two of the stored questions hold U+040E U+0407 where an
// apostrophe belongs (the stored bytes stay so; the answer hashes are made with them).
[[nodiscard]] std::string questionAsShown(std::string_view stored);

inline constexpr std::size_t kMaxPasswordLength = 1023;  // UTF-16 units, as the fields read
inline constexpr std::size_t kMaxAnswerLength = 1023;

enum class CredentialMessage { None, NoPassword, PasswordsDifferent, AnswerEmpty, QuestionsSame, WrongAnswers };
enum class CredentialField { None, Answer1, Answer2, Answer3, Password, Confirmation };

struct CredentialCheck {
  CredentialMessage message = CredentialMessage::None;
  CredentialField focus = CredentialField::None;
  [[nodiscard]] bool ok() const { return message == CredentialMessage::None; }
};

[[nodiscard]] const char* captionOf(CredentialMessage message);
[[nodiscard]] const char* textOf(CredentialMessage message);

// The question page: each answer must not be empty (blanks count as text), and the
// three questions must differ.
[[nodiscard]] CredentialCheck checkQuestionPage(const std::array<std::string, 3>& questions,
                                                const std::array<std::string_view, 3>& answers);
// A new password and its confirmation: neither empty, and equal byte for byte. The set-up
// and forgot-password pages focus the password field in every case; the change dialog
// focuses the confirmation when the two differ.
[[nodiscard]] CredentialCheck checkNewPassword(std::string_view password, std::string_view confirmation,
                                               CredentialField focusWhenDifferent = CredentialField::Password);

// 0 to 12, over the bytes of the narrow text.
[[nodiscard]] int strengthscore(std::string_view text);
// "weak" (0-4), "medium" (5-8) or "strong" (9-12): the three parts of the strength bar.
[[nodiscard]] const char* strengthWord(int score);

// The length of a text in UTF-16 units, as the dialogs' fields count it.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8);

}  // namespace mirolvanta
