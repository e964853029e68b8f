// Where visual plug-ins and their settings live: the installation's "vis" folder beside the
// program (read-only data of the installation), the user's own "vis" folder and the settings file
// of first-version plug-ins in the program's data folder ($XDG_DATA_HOME/Team Zimbrel/<program>,
// <program> the program file's name up to its first "."). Absolute paths; empty when the program's
// path or the user's home cannot be had.
//
// Threading: pure functions of the process's environment.
#pragma once

#include <string>

namespace visual {

std::string InstalledVisFolder();
std::string UserVisFolder();
std::string VisSettingsFile();

}  // namespace visual
