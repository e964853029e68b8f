// OutputDeviceList: the list of sound devices an output device offers (the
// waveOut and DirectSound devices): entries in the order they were found,
// each with its description and its duplicate number, shown by display name.
// A description that occurs more than once is shown followed directly by its
// duplicate number + 1 ("USB Audio1", "usb audio2"); names compare without
// regard to case.
//
// Threading: built once by its owner before it is shared, then only read.
#pragma once

#include <cstdint>

#include "audio/system/contract/AudioPacket.h"
#include "audio/system/contract/IModuleProperties.h"
#include "audio/system/modulebase/PropertyTable.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "platform/AudioOut.h"

// The two property rows over a device's list, for the device's own tables:
// Owner has the members m_devices (this list) and m_selected (the selected
// position), DisplayName(position) and Select(shown) (0, or kErrOutOfRange
// for a name not listed). The selection row is the one saved setting.
// clang-format off
#define ZB_DEVICE_COUNT_ROW(Owner)                                                                         \
  {kPropBuffer | kPropInt, u"numoutputdevices",                                                            \
   u"the number of different audio devices this output module can send sound to",                        \
   [](Owner& d, PropertyValue& v) -> int { v.integer = d.m_devices.Count(); return kOk; }}
#define ZB_DEVICE_SELECTION_ROW(Owner)                                                                     \
  {kPropSettable | kPropString | kPropStored, u"curoutputdevice",                                          \
   u"the name of the output devices that this module is currently set to send sound to",                  \
   [](Owner& d, PropertyValue& v) -> int { *v.textOut = d.DisplayName(d.m_selected); return kOk; },       \
   [](Owner& d, const PropertyValue& v) { return d.Select(v.textIn); }}
// clang-format on

class OutputDeviceList {
 public:
  struct Entry {
    TString<unsigned short> name;
    int32_t duplicate;  // 0 for the first entry of its name, then one more than the last such entry
    int32_t platformDevice;
    bool hasGuid;  // DirectSound: not the primary driver
  };

  // Appends an entry, numbered after the last entry of the same name.
  void Append(const TString<unsigned short>& name, int32_t platformDevice, bool hasGuid = true);
  int Count() const { return m_entries.Count(); }
  const Entry& operator[](int position) const { return m_entries[position]; }
  // The display name of a position; empty outside the list.
  TString<unsigned short> DisplayName(int position) const;
  // The first position whose display name is the text; -1 for none.
  int Find(const unsigned short* shown) const;
  // The position a property name "outputdevice" followed by a number in C
  // notation (decimal, 0x hexadecimal, leading-0 octal) names; -1 when the
  // name is not of that form or the number is beyond the list.
  int PositionOfPropertyName(const unsigned short* name) const;
  // Lists "outputdevice0" ... with their help text.
  int Enumerate(PropertyList* list) const;
  // "outputdevice" followed by a number below the count: that entry's
  // display name; else kErrNotFound.
  int GetIndexedName(const unsigned short* name, TString<unsigned short>* out) const;

 private:
  TArray<Entry> m_entries;
};

// The platform's form of a PCM format: block align = bits × channels / 8, and
// the average byte rate the real one (rate × block align), so the platform
// paces by it.
platform::PcmFormat DevicePcmFormat(const AudioFormatFields& format);
