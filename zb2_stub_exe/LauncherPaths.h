// LauncherPaths: where the launcher is and where it looks for the framework, and the place of its
// single-instance lock and hand-over socket.
//
// The launcher's own path is the executable the kernel started (/proc/self/exe), whatever the user
// typed. Beside it the framework is looked for in "orvane/" (the installed layout and the build
// tree's), then in the folder itself; the same for the library configuration "qorlib.conf".
//
// One player runs per user and display: the lock and the socket are named after $DISPLAY, with the
// screen number dropped (":0" and ":0.0" are one display) and every byte beyond [A-Za-z0-9._-]
// written as %XX, so any display name makes one file name and no two names meet; "none" without a
// display.
//
// Threading: pure functions of the file system and the environment.
#pragma once

#include <string>

#include "framework/foundation/TString.h"

struct LauncherPaths {
  TString<unsigned short> ownPath;          // absolute; empty when the kernel does not tell
  TString<unsigned short> executableFolder; // up to the last separator; "." without one
  TString<unsigned short> frameworkHint;    // where qor.so lies, or empty
  TString<unsigned short> configFolder;     // where qorlib.conf lies, or empty
};

LauncherPaths FindLauncherPaths();
// The same for a given own path (for tests).
LauncherPaths LauncherPathsFor(const std::string& ownPath);

struct InstancePlace {
  std::string folder;      // the owner-only instance folder; empty when refused
  std::string lockName;    // the lock file's name in it, without ".lock"
  std::string socketPath;  // the hand-over socket
};

InstancePlace FindInstancePlace();
// The part of the names that tells displays apart.
std::string DisplayKey(const std::string& display, bool hasDisplay);
