// ISettingsPage: the settings page of a module, handed out by its library's
// class object (CreateInstance with IID_SettingsPage).
//
// Threading: made and read on the user interface's thread; GetPage keeps no
// state between calls, so any thread may call it.
//
// Ownership: the page is counted once for its creator. GetPage fills the
// caller's record: the archive is counted for the caller, the texts are the
// caller's copies.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IMemoryArchive;

// {835A0467-AF13-4AE9-88D9-853EC6489BC2}
inline constexpr Guid IID_SettingsPage = {0x835A0467, 0xAF13, 0x4AE9, {0x88, 0xD9, 0x85, 0x3E, 0xC6, 0x48, 0x9B, 0xC2}};

struct SettingsPageRecord {
  IMemoryArchive* archive;                // counted; one entry: the module's dialogs document
  TString<char> entryName;                // "dlgs.xml", or the module's own name
  TString<unsigned short> uniqueName;     // "teamzimbrel/zimbrel2_waveoutprefs/1.0"
  TString<unsigned short> moduleName;     // the module's "modulename"
};

class ISettingsPage : public IQorObject {
 public:
  // QueryInterface always answers -15.
  virtual bool GetPage(SettingsPageRecord* page) = 0;  // 3: false when the archive could not be made

 protected:
  ~ISettingsPage() = default;
};
