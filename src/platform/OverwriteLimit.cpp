/*
 * Classifies what holds a path, first by file-system type, then, for a local block device, by
 * whether the disk is flash or on USB. The type checks come first, so a copy-on-write, memory or
 * network mount answers before any device is looked at.
 */
#include "platform/OverwriteLimit.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/FileSystemType.h"
#include "platform/RemovableDrive.h"

namespace mirolvanta::platform {
namespace {

bool copiesOnWrite(long type) {
  using namespace fstype;
  return type == kBtrfs || type == kBcachefs || type == kZfs || type == kF2fs || type == kNilfs;
}

bool inMemory(long type) { return type == fstype::kTmpfs || type == fstype::kRamfs; }

bool elsewhere(long type) {
  using namespace fstype;
  return type == kFuse || type == kNfs || type == kSmb2 || type == kCifs || type == kSmb || type == kCeph ||
         type == kV9fs || type == kAfs;
}

// The disk's "rotational" flag, read beside the device or, for a partition, beside the
// disk that holds it: "0" is flash.
bool onSolidState(dev_t device) {
  // Errors go into ec; a sysfs node that cannot be resolved counts as not flash.
  std::error_code ec;
  const std::filesystem::path node = std::filesystem::canonical(
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)), ec);
  if (ec) return false;
  // A partition has no queue folder of its own, so the disk above it is tried next.
  for (const std::filesystem::path& at : {node, node.parent_path()}) {
    std::ifstream flag(at / "queue" / "rotational");
    std::string value;
    if (flag >> value) return value == "0";
  }
  return false;
}

}  // namespace

OverwriteLimit overwriteLimitOf(const std::filesystem::path& path) {
  const long type = fstype::of(path);
  if (copiesOnWrite(type)) return OverwriteLimit::CopyOnWrite;
  if (inMemory(type)) return OverwriteLimit::Memory;
  if (elsewhere(type)) return OverwriteLimit::NetworkOrFuse;
  struct stat st = {};
  // Major number 0 means no block device, so there is no disk to ask.
  if (::lstat(path.c_str(), &st) != 0 || major(st.st_dev) == 0) return OverwriteLimit::None;
  // Any device on USB counts as FlashMemory, even when its rotational flag reads 1.
  return onSolidState(st.st_dev) || blockDeviceOnUsb(st.st_dev) ? OverwriteLimit::FlashMemory : OverwriteLimit::None;
}

}  // namespace mirolvanta::platform
