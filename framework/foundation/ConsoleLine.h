// ConsoleLine: one line of text onto the process's console log, for a library that has something to
// tell the user and no window of its own to tell it in. The log is asked of the ioworks module at
// each call; without the framework (or the module) the line goes nowhere.
//
// Threading: any thread (the console log takes its own locks).
#pragma once

#include <string>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"

// The UTF-8 text and a line feed at level, the listeners told.
inline void WriteConsoleLine(int level, const std::string& text) {
  IConsoleLog* log = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&log), nullptr) != 0 ||
      !log)
    return;
  TString<unsigned short> line;
  line.AssignA((text + "\n").c_str());
  log->Write(level, line.Chars(), true);
  log->Release();
}
