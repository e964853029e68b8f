// IConsoleLog: the process-wide console log (one instance, handed out by the
// ioworks module as IID_ConsoleLog).
//
// Threading: any thread may write, read lines and switch file logging; the
// log's lines lock guards the kept lines, the line numbering and the log file,
// and its listeners lock guards the listener list and every notification.
// Listeners are called on the writing thread after the lines lock is left, so
// a listener may read lines from inside the call; it must not add or remove
// listeners there. The log does not count its listeners: a listener removes
// itself before it goes away. GetLine hands out a shared copy of the line's
// text, owned by the caller.
//
// Lines are numbered from the start of the run; the log keeps the last 100,
// the open line (the one the next text continues) included. Levels are chosen
// by the writers (1 debug, 2 info, 3 log text, 4 command text, 5 command
// result, 6 warning, 7 error) and handed back unchanged.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "ioworks/log/IConsoleListener.h"

// The levels the system's own lines are written at.
inline constexpr int kConsoleDebug = 1;
inline constexpr int kConsoleInfo = 2;
inline constexpr int kConsoleWarning = 6;
inline constexpr int kConsoleError = 7;

// {780383AD-6547-4A87-AA24-AAC6D2AC1CBA}
inline constexpr Guid IID_ConsoleLog = {0x780383AD, 0x6547, 0x4A87, {0xAA, 0x24, 0xAA, 0xC6, 0xD2, 0xAC, 0x1C, 0xBA}};

class IConsoleLog : public IQorObject {
 public:
  // QueryInterface answers this (counted when addRef) and 0 for IID_ConsoleLog;
  // anything else sets *out to null and answers kErrNotFound.

  // add: appended (a listener added twice is called twice); remove: the first
  // occurrence goes (nothing when absent).
  virtual void AddListener(IConsoleListener* listener, bool add) = 0;
  // Appends text at level: each LF ends the open line (which takes the level)
  // and opens a new one; text after the last LF continues the open line. A
  // null text adds nothing. notify: the listeners are told afterwards.
  virtual void Write(int level, const unsigned short* text, bool notify) = 0;
  // Formats with the system's 16-bit formatter, then Write(level, text, true).
  virtual void Printf(int level, const unsigned short* format, ...) = 0;
  // *count: kept lines; *last: the number of the newest (dropped + count - 1).
  virtual void GetLineRange(int* last, int* count) = 0;
  // The line with that number and its level (level may be null); a number
  // outside the kept range gives the empty text and level 0.
  virtual void GetLine(TString<unsigned short>& text, int number, int* level) = 0;
  // On: consolelog.txt in the user's data folder ("Team Zimbrel" in the
  // application-data folder; never the current directory) is made anew,
  // owner-only and never through a link, with the kept lines, and every later
  // text is copied to it. Off: the file is closed. Nothing happens when the
  // state does not change; a file that cannot be made leaves the log in
  // memory only.
  virtual void SetFileLogging(bool on) = 0;

 protected:
  ~IConsoleLog() = default;
};
