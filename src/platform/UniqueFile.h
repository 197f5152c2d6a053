#pragma once
// Sole owner of a stdio FILE*: closed on destruction.

#include <cstdio>
#include <memory>

namespace mirolvanta::platform {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Closes now and reports whether the buffered data reached the file.
[[nodiscard]] inline bool closeFile(UniqueFile& file) {
  if (!file) return true;
  return std::fclose(file.release()) == 0;
}

}  // namespace mirolvanta::platform
