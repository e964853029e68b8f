// The script object "uninstaller" (class "UnInstaller-Script-Object", version 1.0) through which the
// uninstall window's scripts reach the first phase. It is the markup module's aggregated script object
// made as an extension of the UninstallerObject; its four methods are registered with one callback
// (no help key), then it is made read-only, attached to the process's engine and registered as a
// global under its own name, so scripts call it as `:uninstaller`:
//
//   method              selector  arguments  result
//   GetPackageList      0         none       the "name" of every package of the log, in document order
//   PrepareToUninstall  1         "W" id     none; the package is chosen (in the order of the calls)
//   BeginUninstall      2         none       none; the script is written and the window closed
//   GetPackageIDList    3         none       the "ID" of every package, in document order
//
// The texts read from the log carry the outside mark (never run as code).
//
// Threading: the methods run on the thread of the calling script (the GUI thread).
#pragma once

class IExtensionHost;
class IScriptObject;

// The script object made in host (the UninstallerObject), uncounted (the host holds it); null when
// the markup module or its script engine cannot be had.
IScriptObject* AddUninstallerScriptObject(IExtensionHost* host);
// Takes the script object out of the engine's globals and handles.
void RemoveUninstallerScriptObject(IScriptObject* script);
