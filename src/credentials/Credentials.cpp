/*
 * Stores and checks the password and the three recovery answers as hash texts in the settings
 * store. credentialhash turns a text and a fixed label into the stored form. Each setter gathers
 * its key and hash pairs and hands them to SetConfigValues in a single call. The checks recompute
 * the hash and compare it with the text GetConfigValue returns, through equalHashTexts.
 */
#include "credentials/Credentials.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <openssl/crypto.h>

#include "crypto/KeyDerivation.h"
#include "platform/SecureBuffer.h"
#include "settings/ConfigStore.h"

namespace mirolvanta {

std::string credentialhash(std::string_view text, std::string_view label) {
  std::array<std::uint8_t, format::kSaltSize> salt{};
  // A label longer than the salt is cut to its first kSaltSize bytes; a shorter one leaves the
  // remaining salt bytes zero.
  std::copy_n(label.begin(), std::min(label.size(), salt.size()), salt.begin());
  platform::SecureArray<format::kKeySize> digest;
  if (!derivekey(text, salt, digest.span())) return {};
  std::string out;
  out.reserve(kCredentialHashLength);
  char group[4];
  // Each byte becomes three characters, two upper-case hex digits and a blank, so a 32-byte digest
  // gives the 96 characters of kCredentialHashLength, trailing blank included.
  for (const std::uint8_t byte : digest.bytes) {
    std::snprintf(group, sizeof group, "%02X ", byte);
    out += group;
  }
  return out;
}

bool equalHashTexts(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool haspassword() { return !GetConfigValue(kPasswordHashKey).empty(); }

Status setpassword(std::string_view password) {
  return SetConfigValue(kPasswordHashKey, credentialhash(password, kPasswordLabel));
}

bool checkpassword(std::string_view password) {
  const std::string stored = GetConfigValue(kPasswordHashKey);
  const std::string computed = credentialhash(password, kPasswordLabel);
  // An empty computed hash means the text could not be hashed, and it is refused here so that an
  // empty stored value never matches. With nothing stored, the lengths differ and the check fails.
  return !computed.empty() && equalHashTexts(stored, computed);
}

namespace {

std::vector<std::pair<std::string, std::string>> answerHashes(const AnswerViews& answers) {
  std::vector<std::pair<std::string, std::string>> values;
  // The pairs come in the order a1, a2, a3, each hashed under its own label, so the same answer
  // text gives a different hash in each slot.
  for (int i = 0; i < 3; ++i) values.emplace_back(kAnswerKeys[i], credentialhash(answers[i], kAnswerLabels[i]));
  return values;
}

std::vector<std::pair<std::string, std::string>> recoveryValues(const std::array<std::string, 3>& questions,
                                                                const AnswerViews& answers) {
  auto values = answerHashes(answers);
  for (int i = 0; i < 3; ++i) values.emplace_back(kQuestionKeys[i], questions[i]);
  return values;
}

}  // namespace

Status setanswers(std::string_view answer1, std::string_view answer2, std::string_view answer3) {
  return SetConfigValues(answerHashes({answer1, answer2, answer3}));
}

Status setRecovery(const std::array<std::string, 3>& questions, const AnswerViews& answers) {
  return SetConfigValues(recoveryValues(questions, answers));
}

Status setCredentials(std::string_view password, const std::array<std::string, 3>& questions,
                      const AnswerViews& answers) {
  auto values = recoveryValues(questions, answers);
  // The password pair goes last, after the three answer hashes and the three questions, making
  // seven pairs in one write.
  values.emplace_back(kPasswordHashKey, credentialhash(password, kPasswordLabel));
  return SetConfigValues(values);
}

bool checkanswers(std::string_view answer1, std::string_view answer2, std::string_view answer3) {
  std::string stored[3];
  for (int i = 0; i < 3; ++i) stored[i] = GetConfigValue(kAnswerKeys[i]);
  const std::string_view answers[3] = {answer1, answer2, answer3};
  std::string computed[3];
  for (int i = 0; i < 3; ++i) computed[i] = credentialhash(answers[i], kAnswerLabels[i]);
  // An answer that could not be hashed fails the whole check, and so does a slot with nothing
  // stored, because the lengths then differ.
  for (int i = 0; i < 3; ++i)
    if (computed[i].empty() || !equalHashTexts(computed[i], stored[i])) return false;
  return true;
}

}  // namespace mirolvanta
