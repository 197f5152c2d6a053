#include "platform/OverwriteLimit.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include "platform/RemovableDrive.h"

namespace mirolvanta::platform {
namespace {

bool copiesOnWrite(long type) {
  constexpr long kBtrfs = 0x9123683E, kZfs = 0x2fc12fc1, kF2fs = static_cast<long>(0xF2F52010), kNilfs = 0x3434;
  return type == kBtrfs || type == kZfs || type == kF2fs || type == kNilfs;
}

// The disk's "rotational" flag, read beside the device or, for a partition, beside the
// disk that holds it: "0" is flash.
bool onSolidState(dev_t device) {
  std::error_code ec;
  const std::filesystem::path node = std::filesystem::canonical(
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)), ec);
  if (ec) return false;
  for (const std::filesystem::path& at : {node, node.parent_path()}) {
    std::ifstream flag(at / "queue" / "rotational");
    std::string value;
    if (flag >> value) return value == "0";
  }
  return false;
}

}  // namespace

OverwriteLimit overwriteLimitOf(const std::filesystem::path& path) {
  struct statfs fs = {};
  if (::statfs(path.c_str(), &fs) == 0 && copiesOnWrite(static_cast<long>(fs.f_type)))
    return OverwriteLimit::CopyOnWrite;
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0 || major(st.st_dev) == 0) return OverwriteLimit::None;
  return onSolidState(st.st_dev) || blockDeviceOnUsb(st.st_dev) ? OverwriteLimit::FlashMemory : OverwriteLimit::None;
}

}  // namespace mirolvanta::platform
