#pragma once
// DialogScript: canned answers for the toolkit's dialogs, so tests answer them without a user.
//
// When ZB2_DIALOG_SCRIPT names a file, every dialog's Show takes the next answer from it instead of
// showing a window. The file is a list of answers, one command a line (blank lines and lines
// starting with '#' are skipped):
//   folder <path>   the folder the user went to
//   select <name>   a name picked in the list of that folder (repeated: a multiple selection)
//   type <text>     the text typed into the name entry
//   filter <index>  the filter picked (zero-based)
//   button <value>  a button of the caller's extension area was pressed: the area receives
//                   ChildNotify(kNotifyClick, null, value) as from a button of that value
//   ok | cancel     ends the answer: OK pressed, or the dialog cancelled
// An answer the file does not finish (the file ends first) counts as cancelled. The answers are
// taken in order across the whole process; naming another file starts again at its first answer.
//
// Threading: any thread; one lock guards the position in the file.

#include <cstdint>
#include <string>
#include <vector>

namespace dialogs {

// What the user did in one dialog (a canned answer or one read from the dialog's own window).
struct DialogAnswer {
  bool accepted = false;  // OK rather than cancel
  std::string folder;     // UTF-8
  std::vector<std::string> selected;
  std::string typed;
  int32_t filterIndex = -1;  // -1: the user left the filter as it was
  std::vector<int32_t> buttons;
};

// The commands of text, as answers in order (an unfinished last one is cancelled). A line that is
// no command leaves an error text in *error (when given) and is skipped.
std::vector<DialogAnswer> ParseDialogScript(const std::string& text, std::string* error);

// True and the next canned answer when ZB2_DIALOG_SCRIPT names a readable file; false otherwise
// (the dialog shows its window). Past the file's last answer every dialog is cancelled.
bool NextCannedAnswer(DialogAnswer* answer);

// The path of a picked name: folder and name joined by one '/' (a name that is absolute already
// stands alone; a folder ending in '/' gets no second one).
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace dialogs
