#pragma once
// The stored forms of the password and the three recovery answers.
//
// credentialhash(text, label) = derivekey(text, salt) written as "%02X " per byte (96
// characters), where the salt is the label's ASCII bytes padded with zeros to 32 bytes.
// Texts are used exactly as typed: no trimming, case folding or normalisation. The hash
// texts live in the settings store under "passwordhash" and "a1", "a2", "a3".
// Comparisons of hash texts take the same time whatever they hold.

#include <array>
#include <string>
#include <string_view>

#include "settings/ConfigStore.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

inline constexpr const char* kPasswordLabel = "quillbranch";
inline constexpr const char* kAnswerLabels[3] = {"lanternset1", "lanternset2", "lanternset3"};
inline constexpr const char* kPasswordHashKey = "passwordhash";
inline constexpr const char* kAnswerKeys[3] = {"a1", "a2", "a3"};
inline constexpr const char* kQuestionKeys[3] = {"question1", "question2", "question3"};
inline constexpr std::size_t kCredentialHashLength = 96;

// Three answers as the checks and the setters read them; the caller holds them, in
// wiped memory (SecretAnswers).
using AnswerViews = std::array<std::string_view, 3>;
using SecretAnswers = std::array<platform::SecretString, 3>;
[[nodiscard]] inline AnswerViews viewsOf(const SecretAnswers& answers) {
  return {answers[0].view(), answers[1].view(), answers[2].view()};
}

// "" when the text is not valid UTF-8 (never equal to a stored hash).
[[nodiscard]] std::string credentialhash(std::string_view text, std::string_view label);

[[nodiscard]] bool haspassword();
// The setters write config.xml once each; a result that is false means nothing was
// stored (see Status) and must be told to the user.
Status setpassword(std::string_view password);
[[nodiscard]] bool checkpassword(std::string_view password);
Status setanswers(std::string_view answer1, std::string_view answer2, std::string_view answer3);
// The three question texts and the answers' hashes in one write.
Status setRecovery(const std::array<std::string, 3>& questions, const AnswerViews& answers);
// The whole set-up in one write: the three question texts, the answers' hashes and the
// password's hash, so that a failed write leaves no half set-up behind.
Status setCredentials(std::string_view password, const std::array<std::string, 3>& questions,
                      const AnswerViews& answers);
// All three hashes are computed, then compared in order, stopping at the first difference.
[[nodiscard]] bool checkanswers(std::string_view answer1, std::string_view answer2, std::string_view answer3);

// Byte-for-byte equality in time that depends only on the lengths.
[[nodiscard]] bool equalHashTexts(std::string_view a, std::string_view b);

}  // namespace mirolvanta
