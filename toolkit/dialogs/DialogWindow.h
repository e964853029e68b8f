#pragma once
// DialogWindow: the window of the toolkit's file and folder dialogs, drawn with the toolkit's own
// elements: a title line (when the setup has a title), a folder list ("..", then the subfolders), a
// file list filtered by the chosen filter's patterns (files toggle when clicked and the name goes to
// the name field), the caller's extension area below the lists, a name field, the filter picker
// (when there are filters) and OK and Cancel. OK (or Enter in the name field) accepts, Cancel
// cancels; the answer is what the user left: the folder, the toggled files, the typed name and the
// filter picked, turned into paths as a canned answer is (FileDialogs.h). The user moves the dialog
// by dragging its background; where it stood when it closed is answered beside the answer.
//
// Run shows the window at the setup's screen position and does not return before the answer.
// Called off the GUI thread it waits while the GUI thread delivers the window's input; called on
// the GUI thread it runs a loop nested in the GUI loop (Toolkit::RunNested), which goes on serving
// every window and every posted call until the answer came. A quit of the GUI loop asked meanwhile
// cancels the dialog.
//
// Threading: Run on any thread; the lists change on the GUI thread.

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
  TStringW title;  // the line above the lists; empty: none
  TPoint at{100, 100};  // the window's top left on the screen
};

// The size of the dialog's window for an extension area of that height, with or without a title.
TPoint DialogSize(int32_t areaHeight, bool titled);
TPoint DialogSize(const DialogSetup& setup);

struct DialogRun {
  DialogAnswer answer;
  bool shown = false;      // false: the window or its parts could not be made (the answer is cancelled)
  TPoint closedAt{0, 0};   // the window's top left on the screen when it closed
};

// Shows the dialog and answers what the user did.
DialogRun RunDialogWindow(const DialogSetup& setup);

// The names of folder's entries for the lists: subfolders, and files that match one of the
// patterns ("*.mp3;*.ogg"; empty: every file), each sorted.
void ListFolder(const std::string& folder, const TStringW& patterns, std::vector<std::string>* folders,
                std::vector<std::string>* files);

}  // namespace dialogs
