#pragma once
// RAII over Xerces-C's process-wide state: every XML operation of the settings tree
// initialises the library at its start and shuts it down at its end. Xerces counts
// nested initialisations; the calls themselves are not thread-safe, so they are
// serialised here.

#include <memory>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

namespace mirolvanta::xml {

class XercesSession {
 public:
  XercesSession();
  ~XercesSession();
  XercesSession(const XercesSession&) = delete;
  XercesSession& operator=(const XercesSession&) = delete;

  // False when initialisation threw; `error()` then holds the library's message.
  [[nodiscard]] bool ok() const { return m_ok; }
  [[nodiscard]] const std::string& error() const { return m_error; }

 private:
  bool m_ok = false;
  std::string m_error;
};

// Xerces objects released through release(): documents, serializers, outputs, parsers.
struct Releaser {
  template <typename T>
  void operator()(T* object) const noexcept {
    if (object != nullptr) object->release();
  }
};
template <typename T>
using Released = std::unique_ptr<T, Releaser>;

// Xerces text (UTF-16) as our narrow UTF-8. Text from the parser is always valid
// UTF-16; anything else (a lone surrogate) gives "".
[[nodiscard]] std::string toUtf8(const XMLCh* text);

}  // namespace mirolvanta::xml
