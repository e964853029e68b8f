// ConsoleLog: the process-wide console log behind IConsoleLog (see that header
// for the threading contract). The ioworks module makes the one instance and
// holds it; tests make their own.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/TArray.h"
#include "ioworks/log/IConsoleLog.h"
#include "platform/File.h"

class ConsoleLog final : public QorObject<ConsoleLog, IConsoleLog> {
 public:
  static constexpr int kMaxLines = 100;
  static constexpr Face kFaces[] = {Face::Of<IConsoleLog>(IID_ConsoleLog)};

  // Starts at count 0: the creator counts it once (AddRef).
  ConsoleLog() = default;

  // The log's own answer for a face it does not have is -5 (not found), not
  // the -15 of other objects: its clients test for that code.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  void AddListener(IConsoleListener* listener, bool add) override;
  void Write(int level, const unsigned short* text, bool notify) override;
  void Printf(int level, const unsigned short* format, ...) override;
  void GetLineRange(int* last, int* count) override;
  void GetLine(TString<unsigned short>& text, int number, int* level) override;
  void SetFileLogging(bool on) override;

 private:
  // Whether a piece of text ends its line (an LF followed it).
  enum class LineEnd { kOpen, kEnded };
  // Both need the lines lock held.
  void AppendToOpenLine(int level, const unsigned short* text, int count, LineEnd end);
  void LogToFile(const unsigned short* text, int count, LineEnd end);

  // The number of the first kept line: lines removed from the front so far.
  int32_t m_dropped = 0;
  CriticalSection m_linesLock;
  CriticalSection m_listenersLock;
  TPairArray m_lines;                     // the last one is the open line
  TArray<IConsoleListener*> m_listeners;  // not counted
  bool m_fileLogging = false;
  platform::NativeFile m_file;
};
