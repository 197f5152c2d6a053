#pragma once
// Sole owner of a stdio FILE*: closed on destruction.

#include <cstdio>
#include <memory>

namespace mirolvanta::platform {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace mirolvanta::platform
