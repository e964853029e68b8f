// UninstallLog: the install step's log, as the first phase lists and edits it. The log is XML:
//
//   <UninstallLog>
//     <packages>
//       <package ID="..." name="...">                  an installed package
//         <file path="..." QorRegister="true"/>        a file it installed; QorRegister: a component
//                                                      library registered with the framework
//         <WinRegister root="HKCU" dest="<key path>" key="<value name>" created="true"/>
//                                                      a registry entry it made (created) or changed
//         <dir path="..."/>                            a folder it made, inner folders first
//       </package>
//     </packages>
//     <files>                                          what several packages share:
//       <file path="..." RefCount="2"/>                how many installed packages use the file
//       <WinRegister root=".." dest=".." key=".." RefCount="2"/>
//     </files>
//   </UninstallLog>
//
// A files entry matches a package's file when the paths are equal (exactly: file names keep their
// case here); it matches a package's registry entry when the roots, key paths and value names are
// equal without regard to case (the store's names are), an absent value name being the empty one.
//
// Taking packages out (PlanUninstall), in the order they were chosen, each package's entries in
// document order:
//   - a file or registry entry that its files entry counts as used by more than this package has its
//     count lowered by one and stays; a count that is missing, unreadable or 0 is taken as the number
//     of the other packages in the log that still list the entry;
//   - otherwise its files entry (if any) goes, and the script gets its del line (and a library
//     marked QorRegister is taken out of the framework's registration) or its regdelete (created) or
//     regrevert (changed) line;
//   - then an rd line for every folder, and the package leaves the log.
// The edited log is saved as the working copy beside the log (16-bit text); when the last package is
// gone, the script also deletes the working copy and the log, so nothing of the installation stays.
// Every path the script names must lie below the installation root and every argument must be able
// to stand in the script (UninstallScript.h): a log that asks for anything else is refused whole.
//
// Threading: the thread that runs the first phase's scripts.
#pragma once

#include <string>
#include <vector>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "uninstaller/InstallPlaces.h"
#include "uninstaller/UninstallScript.h"

// The attribute ("name" or "ID") of every package of the log, in document order; none when the log
// cannot be read.
StringArrayW ReadPackageAttributes(const std::string& logPath, const char* attribute);

enum class PlanResult {
  kPlanned,  // the working copy is saved, the script and the libraries to unregister are in the plan
  kNotALog,  // the log does not read as one (no UninstallLog, packages or files); no working copy left
  kRefused,  // the log asks for what no script may do (plan.refused says what); no working copy left
};

struct UninstallPlan {
  UninstallScriptWriter script;
  std::vector<TString<unsigned short>> unregister;  // the libraries to take out of the registration
  std::string refused;
};

PlanResult PlanUninstall(const InstallPlaces& places, const StringArrayW& ids, UninstallPlan* plan);
