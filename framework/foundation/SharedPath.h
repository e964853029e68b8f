// Where the framework library and its configuration files are found.
//
// Pure lookups of the environment, the registry store and the special folders;
// safe on any thread.
#pragma once

#include "framework/foundation/TString.h"

// The framework library's path: QOR_SHARED_PATH when set; else qor.so in the
// hint directory when that file exists; else the registry value "sharedpath"
// under the current user's "Software\QOR", or the classes root's "QOR" when
// that key is absent; else empty.
TString<unsigned short> GetSharedPath(const unsigned short* hintDirectory);
// The directory of GetSharedPath(null).
TString<unsigned short> GetSharedDirectory();
// The system-wide configuration directory (the stand-in for the system
// directory of the original platform).
TString<unsigned short> GetSystemDirectoryPath();
// The user's application-data folder; empty when it cannot be had.
TString<unsigned short> GetAppDataPath();

// The framework library's file name on this platform.
constexpr const char* kFrameworkLibraryName = "qor.so";
