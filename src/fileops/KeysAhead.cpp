/*
 * Fills and serves the pools behind KeysAhead: headers made ahead for lock, content keys derived
 * ahead for unlock. prepare() takes a worker's next files. For lock it makes that many headers
 * under one header key, derived lazily and only once. For unlock it reads each locked file's salt
 * and derives all their keys in one batch call. takeHeader and takeContentKey then hand out one
 * entry each under m_mutex, and lock falls back to making a header on the spot. ScopedKeysAhead
 * puts such an object into a context only when none is there, and removes only its own.
 */
#include "fileops/KeysAhead.h"

#include <algorithm>
#include <sys/stat.h>

#include "crypto/KeyDerivationBatch.h"
#include "format/LockedFileFormat.h"
#include "fileops/FileNames.h"
#include "fileops/OperationContext.h"
#include "platform/OpenFile.h"
#include "platform/UniqueFd.h"

namespace mirolvanta {
namespace {

// Keys and headers made ahead but never taken (their files failed first) are dropped
// beyond this many, so that a long run's leftovers cannot pile up.
constexpr std::size_t kMostKept = 256;

// The salt of a locked file's content key, when `file` looks like a locked file.
std::optional<std::array<std::uint8_t, format::kSaltSize>> contentSaltOf(const std::filesystem::path& file) {
  // Only a name with the locked suffix that is not a folder's is opened; anything else is passed
  // over and its operation derives its own key.
  if (!haslockedsuffix(file) || hasfoldersuffix(file)) return std::nullopt;
  platform::UniqueFd fd = platform::openRegularForReading(file);
  struct stat st = {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !format::hasLockedFileShape(static_cast<std::uint64_t>(st.st_size)))
    return std::nullopt;
  LockedFileHeader::Bytes bytes{};
  if (platform::preadFully(fd.get(), bytes, 0) != static_cast<ssize_t>(bytes.size())) return std::nullopt;
  const LockedFileHeader header = LockedFileHeader::parse(bytes);
  if (!header.hasKnownMagicAndVersion()) return std::nullopt;
  // The header's sealeddigest serves as the content key's salt, the value takeContentKey later
  // matches against.
  return header.sealeddigest;
}

}  // namespace

std::size_t KeysAhead::filesPerTurn() const {
  // One derivation per file (lock's header key is the job's): a turn fills the lanes.
  return std::max<std::size_t>(1, derivationsPerCall());
}

void KeysAhead::prepare(std::span<const std::filesystem::path> files) {
  // Fewer files than are worth batching, or a processor where batching never pays (threshold 0),
  // get nothing ahead.
  if (files.size() < derivationsWorthBatching() || derivationsWorthBatching() == 0) return;
  if (m_work == Work::Lock) prepareLock(files.size());
  else prepareUnlock(files);
}

const SharedHeaderKey* KeysAhead::sharedHeaderKey() {
  std::lock_guard lock(m_headerKeyMutex);
  // Tried at most once: a failed derivation leaves m_headerKey empty for good, so later calls
  // return null at once instead of deriving again.
  if (!m_headerKeyTried) {
    m_headerKeyTried = true;
    m_headerKey.emplace();
    if (!makeSharedHeaderKey(m_password, m_random, *m_headerKey)) m_headerKey.reset();
  }
  return m_headerKey ? &*m_headerKey : nullptr;
}

void KeysAhead::prepareLock(std::size_t count) {
  const SharedHeaderKey* shared = sharedHeaderKey();
  std::vector<PreparedHeader> made;
  if (shared == nullptr || !prepareHeaders(m_password, *shared, count, m_random, made)) return;
  std::lock_guard lock(m_mutex);
  // With more than kMostKept untaken headers, all of them are dropped before the new ones go in,
  // so leftovers cannot grow without bound.
  if (m_headers.size() > kMostKept) m_headers.clear();
  for (auto& header : made) m_headers.push_back(std::move(header));
}

void KeysAhead::prepareUnlock(std::span<const std::filesystem::path> files) {
  std::vector<ContentKey> made;
  made.reserve(files.size());
  for (const auto& file : files)
    if (const auto salt = contentSaltOf(file)) made.push_back({*salt, {}});
  // Counted after files that are not locked are dropped. For example, with a threshold of 4, five
  // paths of which two are not locked files leave three salts, so nothing is derived.
  if (made.size() < derivationsWorthBatching()) return;  // one by one, as the files open
  std::vector<SaltSpan> salts;
  std::vector<KeySpan> keys;
  for (auto& entry : made) {
    salts.push_back(entry.salt);
    // The spans point into the elements of `made`, which was reserved and does not grow after this
    // loop; deriveKeys writes each key in place.
    keys.push_back(entry.key.span());
  }
  if (!deriveKeys(m_password, salts, keys)) return;
  std::lock_guard lock(m_mutex);
  if (m_contentKeys.size() > kMostKept) m_contentKeys.clear();
  for (auto& entry : made) m_contentKeys.push_back(std::move(entry));
}

std::optional<PreparedHeader> KeysAhead::takeHeader(std::string_view password) {
  // Unlock work, or a password other than this object's, gets no header, so that file derives its
  // own.
  if (m_work != Work::Lock || password != m_password.view()) return std::nullopt;
  {
    std::lock_guard lock(m_mutex);
    if (!m_headers.empty()) {
      std::optional<PreparedHeader> taken(std::move(m_headers.back()));
      m_headers.pop_back();
      return taken;
    }
  }
  // The pool is empty: one header is made now under the shared key, after m_mutex has been
  // released so other workers are not held up.
  const SharedHeaderKey* shared = sharedHeaderKey();
  std::vector<PreparedHeader> made;
  if (shared == nullptr || !prepareHeaders(m_password, *shared, 1, m_random, made)) return std::nullopt;
  return std::move(made.front());
}

bool KeysAhead::takeContentKey(std::string_view password, SaltSpan salt, KeySpan out) {
  if (password != m_password.view()) return false;
  std::lock_guard lock(m_mutex);
  const auto found = std::find_if(m_contentKeys.begin(), m_contentKeys.end(), [&](const ContentKey& entry) {
    // Compares the first salt-size bytes of `salt`; the caller's span must hold at least that
    // many.
    return std::equal(entry.salt.begin(), entry.salt.end(), salt.begin());
  });
  if (found == m_contentKeys.end()) return false;
  std::copy(found->key.bytes.begin(), found->key.bytes.end(), out.begin());
  // Erased once copied, so each derived key is served only once; a second file with the same salt
  // derives its own.
  m_contentKeys.erase(found);
  return true;
}

ScopedKeysAhead::ScopedKeysAhead(OperationContext& context, KeysAhead::Work work, std::string_view password)
    : m_context(context) {
  // A context that already has keys keeps them; m_keys stays empty and this object changes
  // nothing.
  if (context.keysAhead != nullptr) return;
  m_keys.emplace(work, password, context.random);
  context.keysAhead = &*m_keys;
}

ScopedKeysAhead::~ScopedKeysAhead() {
  // Only the object that put its keys in place clears the pointer, leaving an outer owner's keys
  // alone.
  if (m_keys) m_context.keysAhead = nullptr;
}

}  // namespace mirolvanta
