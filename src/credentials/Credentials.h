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

namespace mirolvanta {

inline constexpr const char* kPasswordLabel = "quillbranch";
inline constexpr const char* kAnswerLabels[3] = {"lanternset1", "lanternset2", "lanternset3"};
inline constexpr const char* kPasswordHashKey = "passwordhash";
inline constexpr const char* kAnswerKeys[3] = {"a1", "a2", "a3"};
inline constexpr const char* kQuestionKeys[3] = {"question1", "question2", "question3"};
inline constexpr std::size_t kCredentialHashLength = 96;

// "" when the text is not valid UTF-8 (never equal to a stored hash).
[[nodiscard]] std::string credentialhash(std::string_view text, std::string_view label);

[[nodiscard]] bool haspassword();
// The setters write config.xml once each; a result that is false means nothing was
// stored (see ConfigWrite) and must be told to the user.
ConfigWrite setpassword(std::string_view password);
[[nodiscard]] bool checkpassword(std::string_view password);
ConfigWrite setanswers(const std::string& answer1, const std::string& answer2, const std::string& answer3);
// The three question texts and the answers' hashes in one write.
ConfigWrite setrecovery(const std::array<std::string, 3>& questions, const std::array<std::string, 3>& answers);
// The whole set-up in one write: the three question texts, the answers' hashes and the
// password's hash, so that a failed write leaves no half set-up behind.
ConfigWrite setcredentials(const std::string& password, const std::array<std::string, 3>& questions,
                           const std::array<std::string, 3>& answers);
// All three hashes are computed, then compared in order, stopping at the first difference.
[[nodiscard]] bool checkanswers(const std::string& answer1, const std::string& answer2, const std::string& answer3);

// Byte-for-byte equality in time that depends only on the lengths.
[[nodiscard]] bool equalHashTexts(std::string_view a, std::string_view b);

}  // namespace mirolvanta
