#pragma once
// SpecialFolders: where the user's settings, temporary files and desktop are.
//
// Threading: any thread may call any function; each reads the environment (and for the desktop, one
// small file) afresh on every call, so a changed environment is seen at once. Every answer is an
// absolute path without a trailing "/", or empty when it cannot be found.

#include <string>
#include <vector>

namespace platform {

std::string AppDataDir();  // $XDG_CONFIG_HOME when absolute, else $HOME/.config
// Where the program keeps data the user has not written as settings (plug-in settings, downloaded
// packages, the desktop's entries): $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::string UserDataDir();
// This program's own folder in it: <UserDataDir>/Team Zimbrel/<program>, the program being the
// executable's file name up to its first "."; empty when either cannot be found. Nothing makes it.
std::string ProgramDataDir();
// The desktop's shared data folders, most important first: the absolute entries of $XDG_DATA_DIRS,
// else /usr/local/share and /usr/share.
std::vector<std::string> DataDirs();
std::string TempDir();  // $TMPDIR when set, else /tmp
// $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of <AppDataDir>/user-dirs.dirs, else $HOME/Desktop.
std::string DesktopDir();
std::string HomeDir();  // $HOME, else the home folder of the user's account entry
// The stand-in for the system directory: one fixed, system-wide configuration folder that only the
// administrator writes, /etc/zimbrel2. Nothing creates it; a missing folder holds no files.
std::string SystemLibDir();

}  // namespace platform
