/*
 * Timing and data generation for the benchmarks: a steady-clock timer, plus writers that fill a
 * file with exactly the requested number of bytes of random words, log-like text, or text mixed
 * with random stretches. Each writer seeds its own engine with a fixed value, so a given size
 * yields the same bytes on every run. The text writers draw their text from logText.
 */
#pragma once
// Data generators and timing shared by the benchmarks.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline void writeIncompressible(const std::filesystem::path& path, std::uint64_t bytes, std::uint64_t seed = 42) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(seed);
  std::vector<std::uint64_t> chunk(1 << 13);
  // Each pass fills 8,192 64-bit words (65,536 bytes), and the last write is cut to what remains:
  // 100,000 bytes is one full chunk plus 34,464.
  for (std::uint64_t done = 0; done < bytes; done += chunk.size() * 8) {
    for (auto& word : chunk) word = rng();
    out.write(reinterpret_cast<const char*>(chunk.data()),
              static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size() * 8, bytes - done)));
  }
}

// Repetitive text, like logs: zlib compresses it to about a sixth.
inline std::string logText(std::size_t bytes, std::mt19937& rng) {
  static const std::array<std::string_view, 8> words = {"lock",  "unlock", "folder", "container",
                                                        "block", "key",    "header", "password"};
  std::string text;
  while (text.size() < bytes) {
    text += std::to_string(rng() % 100000) + ": ";
    for (int i = 0; i < 10; ++i) text += std::string(words[rng() % words.size()]) + ' ';
    text += '\n';
  }
  // The loop can overshoot by up to one line, so the text is trimmed to exactly `bytes`.
  text.resize(bytes);
  return text;
}

inline void writeLogText(const std::filesystem::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 rng(7);
  for (std::uint64_t done = 0; done < bytes;) {
    // The text is built in pieces of at most 1 MiB so memory stays bounded; the same rng carries
    // on across pieces.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, bytes - done));
    const std::string text = logText(n, rng);
    out.write(text.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

// Text mixed with incompressible stretches, like a home folder of documents and
// binaries: compresses to roughly 0.4.
inline void writeMixed(const std::filesystem::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 rng(11);
  std::mt19937_64 noise(13);
  std::vector<std::uint64_t> random(24 * 1024 / 8);
  for (std::uint64_t done = 0; done < bytes;) {
    // Each piece is 64 KiB of text followed by 24 KiB of random words (88 KiB in all); the last
    // piece is cut to the bytes left.
    std::string piece = logText(64 * 1024, rng);
    for (auto& word : random) word = noise();
    piece.append(reinterpret_cast<const char*>(random.data()), random.size() * 8);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - done));
    out.write(piece.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

}  // namespace bench
