// IConsoleListener: the face the console log tells about new text.
//
// Threading: the log calls it on the writing thread, after the log's lines
// lock is left and under its listeners lock, so a listener may read lines
// from inside the call but must not add or remove listeners there.
// Ownership: the log does not count its listeners: a listener removes itself
// (IConsoleLog::AddListener) before it goes away.
#pragma once

// The code of the listener call that tells of added lines.
constexpr int kConsoleLinesAdded = 0x10001;

class IConsoleListener {
 public:
  // (kConsoleLinesAdded, 0, 0) when lines were added; the answer is not used.
  virtual int OnConsoleEvent(int code, int param1, int param2) = 0;

 protected:
  ~IConsoleListener() = default;
};
