// IWindowPropertySet: what the application remembers of one interface window across its
// re-creation (a change of interface or language): texts, two kinds of numbers and objects, each
// under a 16-byte key. The application state stores one in every interface window as the window
// property "_app_state_" (a counted object), and keeps the window's launch placement in it under
// KEY_LaunchPlacement, so a re-created window takes its place and size again.
//
// Threading: any thread; each map has its own lock.
//
// Ownership: counted; objects stored are counted by the set (a replaced or removed one is
// released, and all are at its last Release); GetObject counts what it hands out. Texts are
// copied.
//
// Answers: 0; every Get answers kErrNotFound (-5) for an absent key and leaves its output as it
// was; SetObject kErrInvalidParameter (-9) for a null object; the Removes kErrNotFound when absent.
// Slots after the three IQorObject slots (QueryInterface answers IID_WindowPropertySet):
//   3 SetText(key, text)    4 GetText(key, out)    5 RemoveText(key)
//   6 SetNumber(key, value) 7 GetNumber(key, out)  8 RemoveNumber(key)
//   9 SetSecondNumber(key, value) 10 GetSecondNumber(key, out) 11 RemoveSecondNumber(key)
//   12 SetObject(key, object) 13 GetObject(key, out) 14 RemoveObject(key)
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

// {1E3B9A81-FF83-43A8-957D-7DB2EB473E4E}
inline constexpr Guid IID_WindowPropertySet = {
    0x1E3B9A81, 0xFF83, 0x43A8, {0x95, 0x7D, 0x7D, 0xB2, 0xEB, 0x47, 0x3E, 0x4E}};
// {71FCD289-F5A3-4D96-B47F-FDA30412A27F} the key of the launch placement (ILaunchPlacement)
inline constexpr Guid KEY_LaunchPlacement = {
    0x71FCD289, 0xF5A3, 0x4D96, {0xB4, 0x7F, 0xFD, 0xA3, 0x04, 0x12, 0xA2, 0x7F}};
// {52099F52-6256-4961-84B8-DE8DA5D54071}
inline constexpr Guid IID_LaunchPlacement = {
    0x52099F52, 0x6256, 0x4961, {0x84, 0xB8, 0xDE, 0x8D, 0xA5, 0xD5, 0x40, 0x71}};

class IWindowPropertySet : public IQorObject {
 public:
  virtual int SetText(const Guid& key, const TString<unsigned short>& text) = 0;
  virtual int GetText(const Guid& key, TString<unsigned short>* out) = 0;
  virtual int RemoveText(const Guid& key) = 0;
  virtual int SetNumber(const Guid& key, int32_t value) = 0;
  virtual int GetNumber(const Guid& key, int32_t* out) = 0;
  virtual int RemoveNumber(const Guid& key) = 0;
  virtual int SetSecondNumber(const Guid& key, int32_t value) = 0;
  virtual int GetSecondNumber(const Guid& key, int32_t* out) = 0;
  virtual int RemoveSecondNumber(const Guid& key) = 0;
  virtual int SetObject(const Guid& key, IQorObject* object) = 0;
  virtual int GetObject(const Guid& key, IQorObject** out) = 0;
  virtual int RemoveObject(const Guid& key) = 0;

 protected:
  ~IWindowPropertySet() = default;
};

// Where a window was the last time it was open: its rectangle (the edge offsets, left, top, right
// and bottom, from which its size follows) and its position; all zeros for a window never placed.
struct LaunchPlacementValues {
  int32_t rectLeft = 0;
  int32_t rectTop = 0;
  int32_t rectRight = 0;
  int32_t rectBottom = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// The counted record stored under KEY_LaunchPlacement. Threading: read and written on the GUI
// thread. QueryInterface answers IID_LaunchPlacement.
class ILaunchPlacement : public IQorObject {
 public:
  virtual LaunchPlacementValues* Values() = 0;  // 3: the record's numbers, in place

 protected:
  ~ILaunchPlacement() = default;
};
