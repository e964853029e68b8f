#pragma once
// DialogWindow: the window of the toolkit's file and folder dialogs, drawn with the toolkit's own
// elements: a folder list ("..", then the subfolders), a file list filtered by the filter's
// patterns (files toggle when clicked and the name goes to the name field), the caller's extension
// area below the lists, a name field and OK and Cancel. OK (or Enter in the name field) accepts,
// Cancel cancels; the answer is what the user left: the folder, the toggled files and the typed
// name, turned into paths as a canned answer is (FileDialogs.h).
//
// Run shows the window at the setup's screen position and waits for the answer; it is called off
// the GUI thread, which delivers the window's input meanwhile.
//
// Threading: Run on any thread but the GUI thread; the lists change on the GUI thread.

#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"
#include "toolkit/dialogs/DialogScript.h"

class IElement;

namespace dialogs {

struct DialogSetup {
  std::string folder;  // UTF-8; empty: the working folder
  std::vector<std::pair<TStringW, TStringW>> filters;
  int32_t filterIndex = 0;
  bool foldersOnly = false;  // a folder dialog: no files listed
  IElement* area = nullptr;  // the caller's extension area, not counted (the dialog holds it)
  int32_t areaHeight = 0;
  TPoint at{100, 100};  // the window's top left on the screen
};

// The size of the dialog's window for an extension area of that height.
TPoint DialogSize(int32_t areaHeight);

// Shows the dialog and answers what the user did; a cancelled answer when the window could not be
// made or the call came on the GUI thread.
DialogAnswer RunDialogWindow(const DialogSetup& setup);

// The names of folder's entries for the lists: subfolders, and files that match one of the
// patterns ("*.mp3;*.ogg"; empty: every file), each sorted.
void ListFolder(const std::string& folder, const TStringW& patterns, std::vector<std::string>* folders,
                std::vector<std::string>* files);

}  // namespace dialogs
