#pragma once
// MessageBox: the message box of a program before its toolkit is loaded (the launcher's errors):
// the caption as the window's title, the text line by line, and one OK button.
//
// Where it goes: the log hook first (ZB2_MESSAGEBOX_LOG, MessageBoxLog.h), which records the box and
// answers at once; else a window on the display $DISPLAY names, centred on the screen, which returns
// once the user has closed it (OK clicked, Return, Enter, Escape or space pressed, or closed through
// the window manager); else, without a display, standard error.
//
// The window draws with the server's "fixed" font, so characters beyond Latin-1 show as '?'; at most
// kMaxBoxLines lines of kMaxBoxColumns characters show (a longer text is cut, with "..." at the cut).
//
// Threading: any thread; the box has a connection of its own for as long as it shows.

#include <string>

namespace platform::x11 {

constexpr int kMaxBoxLines = 60;
constexpr int kMaxBoxColumns = 160;

// caption and text in UTF-8.
void ShowMessageBox(const std::string& caption, const std::string& text);

}  // namespace platform::x11
