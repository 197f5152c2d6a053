#pragma once
// A private folder for the targets that need real files: on tmpfs when there is one,
// created once per process and removed at exit.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

namespace mirolvanta::fuzz {

class Sandbox {
 public:
  static const std::filesystem::path& root() {
    static Sandbox sandbox;
    return sandbox.m_root;
  }

  static void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }

 private:
  Sandbox() {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/mirolvanta-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_root = pattern;
  }
  ~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  std::filesystem::path m_root;
};

}  // namespace mirolvanta::fuzz
