#include "platform/RemovableDrive.h"

#include <cstring>
#include <dirent.h>
#include <libudev.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace mirolvanta::platform {
namespace {

struct UdevUnref {
  void operator()(udev* u) const noexcept { udev_unref(u); }
};
struct DeviceUnref {
  void operator()(udev_device* d) const noexcept { udev_device_unref(d); }
};
struct DirClose {
  void operator()(DIR* d) const noexcept { ::closedir(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using DevicePtr = std::unique_ptr<udev_device, DeviceUnref>;

constexpr int kMaxStackingDepth = 8;  // dm on dm on loop ... is never this deep

bool deviceOnUsb(udev* context, udev_device* device, int depth);

// A stacked device (dm-N, loopN, md) is on USB when a device below it is.
bool slavesOnUsb(udev* context, udev_device* device, int depth) {
  const char* syspath = udev_device_get_syspath(device);
  if (syspath == nullptr || depth >= kMaxStackingDepth) return false;
  const std::string slaves = std::string(syspath) + "/slaves";
  std::unique_ptr<DIR, DirClose> dir(::opendir(slaves.c_str()));
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    DevicePtr slave(udev_device_new_from_subsystem_sysname(context, "block", entry->d_name));
    if (slave && deviceOnUsb(context, slave.get(), depth + 1)) return true;
  }
  return false;
}

bool deviceOnUsb(udev* context, udev_device* device, int depth) {
  // The parent belongs to the child: it is not unreferenced here.
  if (udev_device_get_parent_with_subsystem_devtype(device, "usb", nullptr) != nullptr) return true;
  return slavesOnUsb(context, device, depth);
}

std::mutex& probeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<bool()>& injectedProbe() {
  static std::function<bool()> probe;
  return probe;
}

}  // namespace

bool blockDeviceOnUsb(dev_t device) {
  if (major(device) == 0) return false;  // tmpfs, proc, NFS and other file systems without a block device
  UdevPtr context(udev_new());
  if (!context) return false;
  DevicePtr block(udev_device_new_from_devnum(context.get(), 'b', device));
  return block && deviceOnUsb(context.get(), block.get(), 0);
}

bool onremovableusb() {
  {
    std::lock_guard lock(probeMutex());
    if (injectedProbe()) return injectedProbe()();
  }
  struct stat st = {};
  if (::stat("/proc/self/exe", &st) != 0) return false;
  return blockDeviceOnUsb(st.st_dev);
}

void setRemovableUsbProbe(std::function<bool()> probe) {
  std::lock_guard lock(probeMutex());
  injectedProbe() = std::move(probe);
}

}  // namespace mirolvanta::platform
