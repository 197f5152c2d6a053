/*
 * Implements the shared test helpers: temporary folders made with mkdtemp and removed even when
 * read-only, a scoped XDG_CONFIG_HOME override, whole-file reads and writes, hex conversion,
 * repeatable pseudo-random bytes, a trace sink that splits lines into level word and message, and
 * folder snapshots. Errors in setup throw std::runtime_error so a test stops instead of running on
 * a bad state.
 */
#include "TestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace mirolvanta::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
  // mkdtemp overwrites the trailing XXXXXX in the buffer itself, so on success the string holds
  // the folder it created.
  std::string pattern = (base / "mirolvanta-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

std::filesystem::path memoryBackedTempBase() {
  std::error_code ec;
  // /dev/shm is used only when it is a folder this process can write to.
  if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

TempDir::~TempDir() {
  // Give write access back so that read-only files and folders can be removed.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Each entry is made 0700 so remove_all can enter and delete it; links are skipped so chmod
    // does not reach their targets, and errors go into ec so the destructor never throws.
    if (!it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(m_path, ec);
}

// m_dir is built before this body runs, so its folder exists when the variable is pointed at it;
// the old value is kept for the destructor.
ScopedConfigHome::ScopedConfigHome() {
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    m_previous = old;
    m_hadPrevious = true;
  }
  ::setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  // With no earlier value the variable is removed, not set to empty.
  if (m_hadPrevious) ::setenv("XDG_CONFIG_HOME", m_previous.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

std::filesystem::path ScopedConfigHome::configFile() const { return m_dir.path() / "Mirolvanta" / "config.xml"; }

Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  // trunc drops any longer old content; the stream is checked after the write so a failed write
  // also throws.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readText(const std::filesystem::path& path) {
  const Bytes bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void writeText(const std::filesystem::path& path, std::string_view text) {
  writeBytes(path, Bytes(text.begin(), text.end()));
}

Bytes fromHex(std::string_view hex) {
  // Digits are taken in pairs and an odd last digit is dropped, so "0a1" gives {0x0a}; a pair that
  // is not hex makes stoi throw.
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string toHex(const Bytes& bytes) {
  // Two lowercase digits per byte, high nibble first: 0x3F gives "3f".
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Bytes patternBytes(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  // The +1 keeps seed 0 from a zero state, which the shift-and-XOR steps would never leave; each
  // byte is the low 8 bits of the state after one step.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat st = {};
  // lstat reports a link's own mode; only the permission bits are kept, and 0 means it could not
  // be read.
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TraceCapture::TraceCapture() {
  // Every piece written to the trace is kept as is; the earlier sink is restored by the
  // destructor.
  m_previous = setTraceSink([this](std::string_view piece) { m_pieces.emplace_back(piece); });
}

TraceCapture::~TraceCapture() { setTraceSink(m_previous); }

std::vector<TraceCapture::Line> TraceCapture::lines() const {
  // A line piece looks like "[12:00:00][Warn]text": the four characters become the word and the
  // rest, newlines included, the message; "\n" pieces and anything else not matching are dropped.
  static const std::regex shape(R"(\[\d\d:\d\d:\d\d\]\[(.{4})\]([\s\S]*))");
  std::vector<Line> out;
  for (const auto& piece : m_pieces) {
    std::smatch m;
    if (piece != "\n" && std::regex_match(piece, m, shape)) out.push_back({m[1], m[2]});
  }
  return out;
}

std::vector<std::string> TraceCapture::messages() const {
  std::vector<std::string> out;
  for (const auto& line : lines())
    if (line.message.rfind("__FILE__=", 0) != 0 && line.message.rfind("GenerateBlockIndex_fast", 0) != 0)
      out.push_back(line.message);
  return out;
}

std::filesystem::path fixture(std::string_view relative) {
  // MIROLVANTA_FIXTURE_DIR must be defined when the tests are built.
  return std::filesystem::path(MIROLVANTA_FIXTURE_DIR) / relative;
}

std::map<std::string, Bytes> snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, Bytes> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    // Marker bytes let folders, links and special files stand beside file contents; the link test
    // comes first because is_directory follows links.
    if (it->is_symlink()) out[rel] = {'<', 'l', 'i', 'n', 'k', '>'};
    else if (it->is_directory()) out[rel] = {'<', 'd', 'i', 'r', '>'};
    else if (it->is_regular_file()) out[rel] = readBytes(it->path());
    else out[rel] = {'<', 's', 'p', 'e', 'c', 'i', 'a', 'l', '>'};
  }
  return out;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted because directory_iterator gives no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mirolvanta::test
