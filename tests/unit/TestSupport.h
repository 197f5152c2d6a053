#pragma once
// Helpers shared by the unit tests: a temporary folder per test, whole-file reads and
// writes, and the committed fixtures.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "compress/ByteSink.h"
#include "platform/DebugTrace.h"

namespace mirolvanta::test {

// Captures the diagnostic trace while it lives: one entry per line, as
// {level word, message} without the time.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  struct Line {
    std::string word;
    std::string message;
    bool operator==(const Line&) const = default;
  };
  [[nodiscard]] std::vector<Line> lines() const;
  // The messages only, without the "__FILE__=..." position entries.
  [[nodiscard]] std::vector<std::string> messages() const;
  void clear() { m_pieces.clear(); }

 private:
  std::vector<std::string> m_pieces;
  TraceSink m_previous;
};

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// /dev/shm when it is there: for tests that flush hundreds of files, where what is
// tested does not depend on the disk.
std::filesystem::path memoryBackedTempBase();

// Points XDG_CONFIG_HOME at a fresh folder (the settings live there) while it lives.
class ScopedConfigHome {
 public:
  ScopedConfigHome();
  ~ScopedConfigHome();
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;
  [[nodiscard]] std::filesystem::path configFile() const;

 private:
  TempDir m_dir;
  std::string m_previous;
  bool m_hadPrevious = false;
};

Bytes readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, std::string_view text);
Bytes fromHex(std::string_view hex);
std::string toHex(const Bytes& bytes);
// Deterministic bytes that compress poorly (a counter run through a simple mix).
Bytes patternBytes(std::size_t size, std::uint32_t seed = 1);

// A sink that keeps everything written to it.
class VectorSink : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes data;
};
mode_t modeOf(const std::filesystem::path& path);
// Every item under `root`: relative path -> bytes, "<dir>" for a folder, "<link>" for a
// symbolic link, "<special>" for anything else.
std::map<std::string, Bytes> snapshot(const std::filesystem::path& root);
// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);
std::filesystem::path fixture(std::string_view relative);

}  // namespace mirolvanta::test
