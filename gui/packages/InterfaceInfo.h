// InterfaceInfo: what the interface enumerator knows of one installed interface (a skin): where its
// package lies, its names and credits, the windows it exports by name and those it offers other
// interfaces (remote entries), and the stamp of the package file it was read from.
//
// An export pairs the name the application opens a window by ("main") with the name of the window
// definition inside the interface. Names compare case-sensitively.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/foundation/TString.h"

namespace gui {

// What tells one state of a package from another: equal only for the same, unchanged file or
// folder (its identity and last-write time).
struct PackageStamp {
  int64_t lastWrite = 0;  // 100 ns units since 1601-01-01 UTC
  uint64_t device = 0;
  uint64_t inode = 0;

  bool operator==(const PackageStamp& other) const {
    return lastWrite == other.lastWrite && device == other.device && inode == other.inode;
  }
  bool operator!=(const PackageStamp& other) const { return !(*this == other); }
  // Later to the second: how packages of one unique name are told apart.
  bool NewerThan(const PackageStamp& other) const;
};

// The stamp of the package at path; all zeros when it is missing.
PackageStamp StampOf(const TString<unsigned short>& path);

struct WindowExport {
  TString<unsigned short> name;    // what the application asks for
  TString<unsigned short> window;  // the window definition's name
};

struct InterfaceInfo {
  uint32_t id = 0;
  TString<unsigned short> path;
  TString<unsigned short> cosmeticName;
  TString<unsigned short> uniqueName;
  TString<unsigned short> author;
  TString<unsigned short> urlTitle;
  TString<unsigned short> url;
  std::vector<WindowExport> exports;
  std::vector<WindowExport> remotes;
  PackageStamp stamp;
};

// The shortest unique name an interface may have: shorter names are refused.
inline constexpr int kMinUniqueNameLength = 13;

}  // namespace gui
