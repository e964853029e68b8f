#pragma once
// MessageBoxLog: the two forms a message box takes where no box is drawn.
//
// The log hook: when ZB2_MESSAGEBOX_LOG names a file, every message box appends its caption and text
// to that file and is answered OK at once, so tests read what the user would have been shown. A box is
// two lines:
//   caption: <caption>
//   text: <text>
// where a backslash is written "\\", a carriage return "\r" and a line feed "\n", so one box stays two
// lines whatever its text holds. The file is made owner-only when missing, and each box is appended
// with one write, so boxes of several processes do not mix.
//
// Without a display a box is written to standard error: the caption on one line, then the text.
//
// Threading: any thread; texts are UTF-8.

#include <string>

namespace platform {

// The file the hook names; false when ZB2_MESSAGEBOX_LOG is unset or empty.
bool MessageBoxLogPath(std::string* path);
// Appends the box to the hook's file; false when no hook is set or the file cannot be written.
bool RecordMessageBox(const std::string& caption, const std::string& text);
// The record RecordMessageBox appends (its two lines, each ending in a line feed).
std::string MessageBoxRecord(const std::string& caption, const std::string& text);
void WriteMessageBoxToStandardError(const std::string& caption, const std::string& text);

}  // namespace platform
