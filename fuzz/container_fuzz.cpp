// The folder-container reader, end to end: the input is unpacked as a container (its
// entries unlocked under a fixed password, nested containers unpacked in turn) into a
// private folder. Whatever the input, nothing may be created outside the container's
// own folder and no symbolic link may appear.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "FuzzSandbox.h"
#include "fileops/FileOperations.h"

namespace fs = std::filesystem;
using mirolvanta::fuzz::Sandbox;

namespace {

// Every path below `root`, without following links; aborts on a link.
void checkTree(const fs::path& root, const fs::path& allowed) {
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink()) std::abort();
    const fs::path relative = it->path().lexically_relative(root);
    const fs::path top = *relative.begin();
    if (top != allowed.filename() && top != "box.dir.mirolvanta" && top != "outside") std::abort();
  }
  if (!fs::is_empty(root / "outside")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = Sandbox::root() / "container";
  fs::remove_all(root);
  fs::create_directories(root / "outside");
  const fs::path container = root / "box.dir.mirolvanta";
  Sandbox::writeFile(container, std::span(data, size));

  mirolvanta::OperationContext context;
  (void)mirolvanta::unpackfolder(container, "fuzz-password", context);
  checkTree(root, root / "box");
  return 0;
}
