// DisplayDevices: the display devices a full-screen visual can run on, one per monitor of the screen
// (platform/x11/Monitors.h), each with its name, a description for the user and a GUID that names
// it across runs (what the setting "DDDevice" keeps): the primary monitor's is all zeros, any
// other's a hash of its output's name, so it stays the same while the monitor is plugged in where
// it was, whatever the order the server lists the monitors in.
//
// Threading: values only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/Guid.h"
#include "platform/x11/Monitors.h"

namespace visual {

struct DisplayDevice {
  std::string name;
  std::string description;
  Guid guid;
  platform::x11::ScreenRect rect;
};

// The devices of the monitors, in their order (the primary first).
std::vector<DisplayDevice> DisplayDevicesOf(const std::vector<platform::x11::NamedMonitor>& monitors);
// The GUID of a monitor other than the primary: never all zeros.
Guid DeviceGuidOfName(const std::string& name);
// The device a stored GUID chooses: the listed one with that GUID, else the primary; -1 for none.
int32_t ChooseDevice(const std::vector<DisplayDevice>& devices, const Guid& stored);

}  // namespace visual
