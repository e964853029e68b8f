// InstallPlaces: where an uninstall works. The installation root is the folder the uninstaller stands
// in, with links resolved; the install step's log stands there, with the first phase's working copy
// of it beside it. Everything an uninstall removes lies strictly below the root: a path is taken only
// in its plain absolute form (no empty, "." or ".." component, "\" read as "/"), so the text alone
// says where it leads; links on the way are checked where the path is used (DeleteBelow).
//
// Threading: pure functions of the file system.
#pragma once

#include <string>

struct InstallPlaces {
  std::string program;      // the uninstaller's own path, as the second phase is started with it
  std::string root;         // absolute and canonical; empty when the program's folder cannot be found
  std::string log;          // <root>/OrvaneUnInstall.xml
  std::string workingCopy;  // <root>/NewOrvaneUI.xml
};

// The places of the program at programPath.
InstallPlaces InstallPlacesFor(const std::string& programPath);

// path relative to root ("orvane/qor.so" for "<root>/orvane/qor.so") when it lies strictly below
// root in the plain form above; empty otherwise.
std::string PathBelowRoot(const std::string& root, const std::string& path);
