#pragma once
// SpecialFolders: where the user's settings, temporary files and desktop are.
//
// Threading: any thread may call any function; each reads the environment (and for the desktop, one
// small file) afresh on every call, so a changed environment is seen at once. Every answer is an
// absolute path without a trailing "/", or empty when it cannot be found.

#include <string>

namespace platform {

std::string AppDataDir();   // $XDG_CONFIG_HOME when absolute, else $HOME/.config
// The user's data folder, <AppDataDir>/Team Zimbrel: the console log's file, the registry, and the
// saved streams that cannot go where they were sent. Nothing here creates it.
std::string UserDataDir();
std::string TempDir();      // $TMPDIR when set, else /tmp
// $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of <AppDataDir>/user-dirs.dirs, else $HOME/Desktop.
std::string DesktopDir();
std::string HomeDir();      // $HOME, else the home folder of the user's account entry
// The stand-in for the system directory: one fixed, system-wide configuration folder that only the
// administrator writes, /etc/zimbrel2. Nothing creates it; a missing folder holds no files.
std::string SystemLibDir();

}  // namespace platform
