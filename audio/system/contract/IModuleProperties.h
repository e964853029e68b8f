// IModuleProperties: named, typed module properties, read only; PropertyInfo
// rows describe them (IModuleSettings.h adds setting, loading, saving and
// messages).
//
// Threading: a module answers its properties from any thread (the player
// thread reads them, the playback thread of an endpoint may be changing them)
// under the module's own lock.
//
// Ownership: names and values are the caller's; out strings and appended rows
// belong to the caller.
//
// Answers: 0 for success; -5 an unknown name; -21 a value out of its range;
// "MediaSystem" error 5 for a playback-only value read while stopped (state 1).
// Property names compare without regard to case.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

// {A191EDE4-A273-4B1F-9EEF-4415AB1E37A0}
inline constexpr Guid IID_ModuleProperties = {0xA191EDE4, 0xA273, 0x4B1F, {0x9E, 0xEF, 0x44, 0x15, 0xAB, 0x1E, 0x37, 0xA0}};

// Flags of a property row.
constexpr uint32_t kPropTypeMask = 0x0F;
constexpr uint32_t kPropString = 1;
constexpr uint32_t kPropInt = 2;
constexpr uint32_t kPropDouble = 3;
constexpr uint32_t kPropStream = 0x10;      // alone: a row that describes the stream; nothing tests it
constexpr uint32_t kPropBuffer = 0x20;      // alone: a row some modules carry; nothing tests it
constexpr uint32_t kPropModuleInfo = 0x30;  // both: module information, left out of a chain's merged list
constexpr uint32_t kPropSettable = 0x40;
constexpr uint32_t kPropPlaybackOnly = 0x80;  // reading it in state 1 answers "MediaSystem" error 5

struct PropertyInfo {
  uint32_t flags;
  TString<unsigned short> name;
  TString<unsigned short> help;
};
using PropertyList = TArray<PropertyInfo>;

class IModuleProperties : public IQorObject {
 public:
  virtual int GetString(const unsigned short* name, TString<unsigned short>* out) = 0;  // 3
  virtual int GetInt(const unsigned short* name, int32_t* out) = 0;                     // 4
  virtual int GetDouble(const unsigned short* name, double* out) = 0;                   // 5
  virtual int EnumProperties(PropertyList* list) = 0;                                   // 6: appends rows

 protected:
  ~IModuleProperties() = default;
};
