// ScriptExecutor: the second phase of the uninstaller. It runs in a process that loads no component
// library, so that it can remove the framework and the libraries the first phase had loaded; it uses
// the platform layer alone (files, folders, the registry store, the message box).
//
// A run, step by step:
//   1. Take the script from the first phase's private folder (ScriptFolder.h); without one, end
//      without changing anything.
//   2. Read its commands (UninstallScript.h) and check every one before any runs: del and rd only on
//      paths strictly below the installation root (InstallPlaces.h), registry commands only in their
//      plain form. A script that fails a check is refused whole: nothing is removed.
//   3. Run the commands in order: del deletes the file; regdelete deletes the value, or with an empty
//      value name the key with its subkeys; regrevert writes back the value the install step saved in
//      the key's subkey "OrvaneUIPrev" (with its type) and only then deletes the saved copy, and the
//      subkey once it holds nothing more; rd folders are remembered.
//   4. Remove the remembered folders in the order they were listed (a folder that is not empty stays).
//   5. Replace the log with the working copy, when the first phase left one.
//   6. Tell the user: "Uninstall successful." when every step succeeded, else how many failed.
// Something already gone (a file, a folder, a value, a key) counts as removed. Root names are
// "HKEY_CLASSES_ROOT" / "HKCR" and "HKEY_CURRENT_USER" / "HKCU", exact text; the other roots have no
// hive in the store, so their commands fail.
//
// Threading: one thread, one run.
#pragma once

#include <string>

#include "uninstaller/InstallPlaces.h"

// The second phase's exit status: 0 when the script ran and every step succeeded; 1 when a step
// failed, or when no script was run (none from the first phase, or one refused), which standard error
// then says.
int RunUninstallScript(const InstallPlaces& places, const std::string& scriptPath, const std::string& token);
