// UninstallerMain: the program zb2_uninstaller, which removes installed packages in two processes of
// the same program file.
//
// First phase (no argument): bind the framework from the installation (its "orvane" folder when
// qor.so lies there, else the program's folder; the library configuration the same way), run the
// interface (UninstallerObject.h), release it and unbind; when the user began an uninstall, start the
// program again with the script's path and its token, without waiting for it.
// Second phase (an argument: the script's path, then the token): run the script (ScriptExecutor.h)
// and end, loading no component library.
//
// Exit status: 0 when the phase did its work (the first phase also when the user closed the window
// without uninstalling); 1 when it could not: the framework or its window could not be had, the
// program file is damaged, the second phase could not be started (told in a box, and the script
// removed again), or a step of the second phase failed.
#pragma once

#include <string>

#include <vector>

#include "uninstaller/InstallPlaces.h"
#include "uninstaller/ScriptFolder.h"

int UninstallerMain(int argc, char** argv);
int RunFirstPhase(const InstallPlaces& places);

// Where the first phase looks for name ("qor.so", "qorlib.conf") below the installation root: its
// "orvane" folder when that holds it, else the root when that does; empty when neither.
std::string FolderHolding(const std::string& root, const char* name);

// The user chose: the second process (arguments: the program, the script, the token) runs the script
// on its own, not waited for. A start that failed is told in a box ("Error!") and leaves the
// installation as it was: the script's folder and the working copy are removed again. 0 when it
// started, else 1.
int StartSecondPhase(const InstallPlaces& places, const std::vector<std::string>& arguments,
                     const ScriptFolder& script);
