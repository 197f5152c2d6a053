/*
 * Starts and stops Xerces-C under one process-wide mutex, keeping the message of a failed start,
 * and converts Xerces strings to UTF-8.
 */
#include "settings/XercesSession.h"

#include <mutex>
#include <string_view>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "platform/Utf16.h"

namespace mirolvanta::xml {

// The casts between XMLCh and char16_t here and in TarnTree.cpp depend on this.
static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces-C must use 16-bit characters");

namespace {
// A function-local static, built on first use, so it exists before any session starts.
std::mutex& lifecycleMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

XercesSession::XercesSession() {
  std::lock_guard lock(lifecycleMutex());
  try {
    xercesc::XMLPlatformUtils::Initialize();
    m_ok = true;
  } catch (const xercesc::XMLException& e) {
    m_error = toUtf8(e.getMessage());
  } catch (...) {
    m_error = "Xerces-C initialisation failed";
  }
}

XercesSession::~XercesSession() {
  // Only a successful Initialize is balanced by a Terminate.
  if (!m_ok) return;
  std::lock_guard lock(lifecycleMutex());
  xercesc::XMLPlatformUtils::Terminate();
}

std::string toUtf8(const XMLCh* text) {
  if (text == nullptr) return {};
  const auto utf8 = platform::utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), xercesc::XMLString::stringLen(text)));
  return utf8 ? *utf8 : std::string();
}

}  // namespace mirolvanta::xml
