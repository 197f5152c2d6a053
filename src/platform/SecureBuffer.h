#pragma once
// Memory for secrets: passwords, answers, derived keys, key-chain state and the plain
// bytes of the pipelines. Every buffer is wiped when it is released (never on reuse, so
// the pipelines cost no more than with ordinary buffers), secrets are moved and never
// copied by accident (clone() says where a copy is meant), and a long-lived secret can
// ask for its pages to be kept out of swap.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirolvanta::platform {

// Overwrites memory in a way the optimiser may not remove (OPENSSL_cleanse). The one
// wipe of the program: everything else wipes through the types below.
void secureWipe(void* data, std::size_t size) noexcept;

// Called with every secret buffer just before it goes back to the heap, after it was
// wiped; tests use it to prove that every buffer was. Null (the default): no call.
using ReleaseObserver = void (*)(const void* data, std::size_t size);
void setReleaseObserver(ReleaseObserver observer) noexcept;
void notifyRelease(const void* data, std::size_t size) noexcept;

// Keeps the pages of [data, data + size) in memory (mlock) where RLIMIT_MEMLOCK allows;
// false, and nothing else happens, where it does not.
bool lockPages(const void* data, std::size_t size) noexcept;
void unlockPages(const void* data, std::size_t size) noexcept;

// An allocator that wipes every buffer it releases.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    secureWipe(data, count * sizeof(T));
    notifyRelease(data, count * sizeof(T));
    std::allocator<T>().deallocate(data, count);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes of a secret: a growable buffer with the wiping allocator. Moved, not copied.
class SecretBytes {
 public:
  using Storage = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : m_bytes(size) {}
  SecretBytes(SecretBytes&&) noexcept = default;
  SecretBytes& operator=(SecretBytes&&) noexcept = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  [[nodiscard]] SecretBytes clone() const {
    SecretBytes copy;
    copy.m_bytes = m_bytes;
    return copy;
  }

  std::uint8_t* data() { return m_bytes.data(); }
  const std::uint8_t* data() const { return m_bytes.data(); }
  [[nodiscard]] std::size_t size() const { return m_bytes.size(); }
  [[nodiscard]] bool empty() const { return m_bytes.empty(); }
  [[nodiscard]] std::size_t capacity() const { return m_bytes.capacity(); }
  void resize(std::size_t size) { m_bytes.resize(size); }
  void reserve(std::size_t size) { m_bytes.reserve(size); }
  void clear() { m_bytes.clear(); }
  void append(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
  std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }
  std::uint8_t operator[](std::size_t i) const { return m_bytes[i]; }
  Storage::iterator begin() { return m_bytes.begin(); }
  Storage::iterator end() { return m_bytes.end(); }
  Storage::const_iterator begin() const { return m_bytes.begin(); }
  Storage::const_iterator end() const { return m_bytes.end(); }
  operator std::span<std::uint8_t>() { return {m_bytes.data(), m_bytes.size()}; }
  operator std::span<const std::uint8_t>() const { return {m_bytes.data(), m_bytes.size()}; }

 private:
  Storage m_bytes;
};

// Text of a secret (a password, an answer). Moved, not copied; read as a string_view.
// A short text lives inside the object (the small-string buffer), so the object wipes
// that too, on destruction and when its text is moved away.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
  SecretString() { m_text.reserve(kHeapCapacity); }
  SecretString(std::string_view text) { assign(text); }    // NOLINT: into wiped memory
  SecretString(const char* text) { assign(text); }         // NOLINT
  SecretString(const std::string& text) { assign(text); }  // NOLINT: the caller wipes its own copy
  // Takes the text of an ordinary string and wipes that string.
  SecretString(std::string&& text) {  // NOLINT
    assign(text);
    secureWipe(text.data(), text.capacity());
    text.clear();
  }
  SecretString(SecretString&& other) noexcept : m_text(std::move(other.m_text)) { other.wipe(); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      if (m_locked) unlockPages(m_text.data(), m_text.capacity() + 1);
      m_locked = false;
      m_text = std::move(other.m_text);
      other.wipe();
    }
    return *this;
  }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString() {
    wipe();
    if (m_locked) unlockPages(m_text.data(), m_text.capacity() + 1);
  }
  [[nodiscard]] SecretString clone() const { return SecretString(view()); }

  [[nodiscard]] std::string_view view() const { return m_text; }
  operator std::string_view() const { return m_text; }  // NOLINT: reading is no copy
  [[nodiscard]] const char* data() const { return m_text.data(); }
  [[nodiscard]] std::size_t size() const { return m_text.size(); }
  [[nodiscard]] bool empty() const { return m_text.empty(); }
  bool operator==(std::string_view other) const { return view() == other; }
  // Growing moves the text to a larger buffer; the old one is wiped as it is released.
  // The text always lives in the heap (never in the string's own small buffer, which
  // growing would leave behind unwiped).
  void push_back(char c) { m_text.push_back(c); }
  void pop_back() { m_text.pop_back(); }
  [[nodiscard]] char back() const { return m_text.back(); }
  // Keeps this text's pages out of swap while it lives, where the limit allows (for
  // secrets held for the whole session). The text must not grow afterwards.
  void lockInMemory() { m_locked = lockPages(m_text.data(), m_text.capacity() + 1); }

 private:
  // More than the string's own small buffer holds: every text goes to the heap at once.
  static constexpr std::size_t kHeapCapacity = 32;
  void assign(std::string_view text) {
    m_text.reserve(std::max(kHeapCapacity, text.size()));
    m_text.assign(text);
  }
  // Wipes what the text occupies.
  void wipe() noexcept {
    secureWipe(m_text.data(), m_text.capacity());
    m_text.clear();
  }
  Storage m_text;
  bool m_locked = false;
};

// Secrets taken from ordinary strings, which are wiped.
inline std::vector<SecretString> toSecrets(std::vector<std::string>&& texts) {
  std::vector<SecretString> secrets;
  secrets.reserve(texts.size());
  for (auto& text : texts) secrets.emplace_back(std::move(text));
  return secrets;
}

template <std::size_t N>
class SecureArray {
 public:
  SecureArray() { bytes.fill(0); }
  ~SecureArray() { secureWipe(bytes.data(), N); }
  // Copied only on purpose, through clone(); a move copies the bytes, and the source
  // wipes its own when it goes.
  SecureArray(const SecureArray&) = delete;
  SecureArray& operator=(const SecureArray&) = delete;
  SecureArray(SecureArray&&) noexcept = default;
  SecureArray& operator=(SecureArray&&) noexcept = default;
  [[nodiscard]] SecureArray clone() const {
    SecureArray copy;
    copy.bytes = bytes;
    return copy;
  }

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<std::uint8_t, N> span() { return std::span<std::uint8_t, N>(bytes); }
  std::span<const std::uint8_t, N> span() const { return std::span<const std::uint8_t, N>(bytes); }

  std::array<std::uint8_t, N> bytes;
};

}  // namespace mirolvanta::platform
