#pragma once
// Key derivations made ahead for the files of a batch, many at a time
// (crypto/KeyDerivationBatch.h). Two derivations for each file locked and one for each
// file unlocked are nearly all the processor time a small file costs; a worker that
// takes the next few files of a batch derives all their keys in one go, then locks or
// unlocks them one by one with keys at hand.
//
// Lock takes its headers (with their content keys) from here, any header for any file.
// Every header of one KeysAhead shares one headersalt and so one header key, derived
// once (HeaderBatch.h SharedHeaderKey): a file locked costs one derivation, its content
// key's. A header is made on the spot when none was made ahead;
// unlock takes the content key of the locked file it opens, found by the file's salt.
// What is not taken is wiped when this object goes. All members are safe to call from
// several workers at once.

#include <array>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lockedfile/HeaderBatch.h"
#include "crypto/KeyDerivation.h"
#include "platform/RandomSource.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

class OperationContext;

class KeysAhead {
 public:
  enum class Work { Lock, Unlock };
  // `random` (for the headers' random fields) must outlive this object.
  KeysAhead(Work work, std::string_view password, const platform::RandomSource& random)
      : m_work(work), m_password(password), m_random(random) {}

  // How many files a worker takes at a time so that their derivations pay; 1 when
  // deriving ahead gains nothing on this processor.
  [[nodiscard]] std::size_t filesPerTurn() const;
  // Derives what the files will need. A file that is not what the work expects (not a
  // locked file, unreadable) is passed over: its operation derives its own keys.
  void prepare(std::span<const std::filesystem::path> files);

  // A header for `password`: one made ahead, or else one made now under the shared
  // header key. None for another password, or when the key cannot be had.
  [[nodiscard]] std::optional<PreparedHeader> takeHeader(std::string_view password);
  // The content key of the locked file with this salt (its sealeddigest) under
  // `password`, when it was derived ahead; it is forgotten once taken.
  [[nodiscard]] bool takeContentKey(std::string_view password, SaltSpan salt, KeySpan out);

 private:
  struct ContentKey {
    std::array<std::uint8_t, format::kSaltSize> salt;
    platform::SecureArray<format::kKeySize> key;
  };
  void prepareLock(std::size_t count);
  // The job's header key, derived on first use; null when it cannot be had.
  const SharedHeaderKey* sharedHeaderKey();
  void prepareUnlock(std::span<const std::filesystem::path> files);

  Work m_work;
  platform::SecretString m_password;
  const platform::RandomSource& m_random;
  std::mutex m_headerKeyMutex;
  std::optional<SharedHeaderKey> m_headerKey;
  bool m_headerKeyTried = false;
  std::mutex m_mutex;
  std::vector<PreparedHeader> m_headers;
  std::vector<ContentKey> m_contentKeys;
};

// Gives the context keys made ahead for `work` under `password` while it lives, unless
// the context has some already (the containers of an unlock walk use the walk's).
class ScopedKeysAhead {
 public:
  ScopedKeysAhead(OperationContext& context, KeysAhead::Work work, std::string_view password);
  ~ScopedKeysAhead();
  ScopedKeysAhead(const ScopedKeysAhead&) = delete;
  ScopedKeysAhead& operator=(const ScopedKeysAhead&) = delete;

 private:
  OperationContext& m_context;
  std::optional<KeysAhead> m_keys;
};

}  // namespace mirolvanta
