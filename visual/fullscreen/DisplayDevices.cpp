#include "visual/fullscreen/DisplayDevices.h"

#include <cstdio>

namespace visual {

namespace {

// FNV-1a over the name from a given start.
uint64_t NameHash(const std::string& name, uint64_t basis) {
  uint64_t h = basis;
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

std::string Describe(const platform::x11::NamedMonitor& m) {
  const platform::x11::ScreenRect& r = m.info.rect;
  char text[128];
  std::snprintf(text, sizeof text, "%s %d x %d at %d, %d", m.primary ? "Primary monitor," : "Monitor,",
                r.right - r.left, r.bottom - r.top, r.left, r.top);
  return text;
}

}  // namespace

Guid DeviceGuidOfName(const std::string& name) {
  const uint64_t high = NameHash(name, 0xCBF29CE484222325ull);
  const uint64_t low = NameHash(name, 0x84222325CBF29CE4ull);
  Guid g{uint32_t(high >> 32), uint16_t(high >> 16), uint16_t(high), {}};
  for (int i = 0; i < 8; ++i) g.Data4[i] = uint8_t(low >> (56 - 8 * i));
  // Marked as a name-based identifier of its own kind (version 8, the standard variant), which also
  // keeps it from ever being the primary's all zeros.
  g.Data3 = uint16_t((g.Data3 & 0x0FFF) | 0x8000);
  g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
  return g;
}

std::vector<DisplayDevice> DisplayDevicesOf(const std::vector<platform::x11::NamedMonitor>& monitors) {
  std::vector<DisplayDevice> devices;
  for (const platform::x11::NamedMonitor& m : monitors)
    devices.push_back({m.name, Describe(m), m.primary ? kNullGuid : DeviceGuidOfName(m.name), m.info.rect});
  return devices;
}

int32_t ChooseDevice(const std::vector<DisplayDevice>& devices, const Guid& stored) {
  if (devices.empty()) return -1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (stored != kNullGuid && devices[i].guid == stored) return int32_t(i);
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].guid == kNullGuid) return int32_t(i);
  return 0;
}

}  // namespace visual
