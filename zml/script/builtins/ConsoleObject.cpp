// console: Write and Echo put text into the process's console log at a
// level named by the level table; EnableDiskLogging switches the log's copy
// to disk.
#include "framework/foundation/ModuleLookupTable.h"
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/log/IConsoleLog.h"
#include "zml/script/ScriptMethodResults.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/builtins/BuiltinObjects.h"

namespace {

constexpr ModuleLookupEntry kLevels[] = {
    {"debug", 1}, {"info", 2}, {"logtext", 3}, {"commandtext", 4}, {"commandresult", 5}, {"warning", 6}, {"error", 7},
};
constexpr ModuleLookupTable kConsoleLevelTable{kLevels};
constexpr int32_t kLogTextLevel = 3;

enum WriteSelector : int32_t { kWrite = 0, kEcho = 1 };

int WriteMethod(ScriptCallContext* context) {
  auto* console = ContextHost<ConsoleObject>(context);
  TString<unsigned short> text;
  int32_t level = kLogTextLevel;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Wt"), &text, &kConsoleLevelTable, &level) < 0)
    return kScriptBadArguments;
  // A secret never reaches the log, nor the file the log is copied to.
  if (ArgumentMarks(context, 0) & kScriptMarkSecret) text = TString<unsigned short>(W(script_texts::kSecretShown));
  if (context->selector == kEcho && (text.IsEmpty() || text[text.Length() - 1] != 10)) text += W(u"\n");
  if (console->Log()) console->Log()->Write(level, text.Chars(), true);
  return kOk;
}

int EnableDiskLoggingMethod(ScriptCallContext* context) {
  auto* console = ContextHost<ConsoleObject>(context);
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("B"), &on) < 1) return kScriptBadArguments;
  if (console->Log()) console->Log()->SetFileLogging(on);
  SetResultText(context, on ? u"enabled" : u"disabled");
  return kOk;
}

}  // namespace

ConsoleObject::ConsoleObject(IConsoleLog* log) : ScriptHostObject(u"console", u"Console"), m_log(log) {
  if (m_log) m_log->AddRef();
  AddMethod(u"Write", u"/zml/help/console/", &WriteMethod, kWrite);
  AddMethod(u"Echo", u"/zml/help/console/", &WriteMethod, kEcho);
  AddMethod(u"EnableDiskLogging", u"/zml/help/console/", &EnableDiskLoggingMethod);
}

ConsoleObject::~ConsoleObject() {
  if (m_log) m_log->Release();
}
