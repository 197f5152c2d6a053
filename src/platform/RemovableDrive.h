#pragma once
// Does the program run from a USB drive? The settings are stored plain there, so that
// the drive can be carried between computers.
//
// The answer comes from libudev and sysfs (no udev daemon is needed): the block device
// of the file system holding the running executable is on USB when one of its
// ancestors is in the subsystem "usb". Device-mapper and loop devices are followed to
// the devices below them. Network and virtual file systems have no block device and
// count as not USB.

#include <functional>
#include <sys/types.h>

namespace mirolvanta::platform {

// Whether the block device with this number sits on a USB bus.
[[nodiscard]] bool blockDeviceOnUsb(dev_t device);

// Whether the running executable lies on a USB storage device.
[[nodiscard]] bool onremovableusb();

// Replaces the answer of onremovableusb() (tests); an empty function restores the probe.
void setRemovableUsbProbe(std::function<bool()> probe);

}  // namespace mirolvanta::platform
