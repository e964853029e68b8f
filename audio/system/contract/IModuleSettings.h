// IModuleSettings: module properties that can also be set, loaded, saved and
// sent messages. The threading, ownership and answers are those of
// IModuleProperties.h; the prefs accessor given to LoadSettings and
// SaveSettings is the caller's, with the module's own section already open
// (the section named by its "modulename"); the module does not keep it.
#pragma once

#include <cstdint>

#include "audio/system/contract/IModuleProperties.h"

class IPrefs;

// {BFF68F24-8D1E-4B99-85C3-E9A649B8F982}
inline constexpr Guid IID_ModuleSettings = {0xBFF68F24, 0x8D1E, 0x4B99, {0x85, 0xC3, 0xE9, 0xA6, 0x49, 0xB8, 0xF9, 0x82}};

class IModuleSettings : public IModuleProperties {
 public:
  virtual int SetString(const unsigned short* name, const unsigned short* value) = 0;  // 7
  virtual int SetInt(const unsigned short* name, int32_t value) = 0;                   // 8
  virtual int SetDouble(const unsigned short* name, double value) = 0;                 // 9
  virtual int LoadSettings(IPrefs* prefs) = 0;                                         // 10
  virtual int SaveSettings(IPrefs* prefs) = 0;                                         // 11
  // 12: a named message; a module that does not know it answers 0.
  virtual int SendMessage(const unsigned short* text, int32_t value) = 0;

 protected:
  ~IModuleSettings() = default;
};
