// CdNotices: what the CD reader shows the user before there is a user
// interface to show it in: its message boxes and its beeps become lines of
// the console log (the error or warning level) and of standard error.
//
// Threading: any thread; each notice is one write of the console log.
#pragma once

enum class NoticeIcon { kError, kWarning };

// A message box: its caption and its lines, one text, as the console log's
// error (kError) or warning (kWarning) line "caption: line line ...".
void ShowCdMessage(NoticeIcon icon, const char* caption, const char* const* lines, int count);
// The beep of a tray that could not be locked or unlocked: a warning line
// that says which.
void CdTrayBeep(bool locking);
