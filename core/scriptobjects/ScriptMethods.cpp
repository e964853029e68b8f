/*
 * Builds script objects on native hosts and gives script methods their shared plumbing.
 * MakeScriptObject creates the extension, names it and passes its method table to RegisterMethods,
 * which binds each row to a callback and selector. When a script calls such a method, the callback
 * finds its native object through CalledObject, reads its input through Argument and its
 * relatives, and answers through SetResult or one of the reporting helpers. Arguments and results
 * are both script objects, so both are reached through DataOf, which passes null along.
 */
#include "core/scriptobjects/ScriptMethods.h"

#include "framework/IErrorStrings.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace core_script {

namespace {

constexpr char kUnknownError[] = "unknown error";

}  // namespace

IScriptObject* MakeScriptObject(IExtensionHost* host, const ScriptName& names, const Method* methods, int count) {
  if (host->CreateExtension(CLSID_ZmlModule, CLSID_AggregatedScriptObject) != kOk) return nullptr;
  // The newest extension answers first: the one just made. Uncounted: the
  // host holds it.
  void* face = nullptr;
  if (host->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk || !face) return nullptr;
  auto* script = static_cast<IScriptObject*>(face);
  // RegisterMethods returns silently without a container face, so the test here keeps a script
  // object without methods from being handed out as a success.
  if (!script->QueryScriptInterface(IID_ScriptContainer)) return nullptr;
  script->SetName(Text(W(names.name)));
  script->AddClassName(Text(W(names.className)));
  script->SetVersion(kScriptVersion1);
  RegisterMethods(script, methods, count);
  return script;
}

void RegisterMethods(IScriptObject* script, const Method* methods, int count) {
  auto* container = static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return;
  // The script object itself goes along with each callback, and the selector comes from the row,
  // so several rows can share one callback and still be told apart.
  for (int i = 0; i < count; ++i)
    container->RegisterMethod(Text(W(methods[i].name)), Text(W(methods[i].help)), true, methods[i].callback, script, 0,
                              methods[i].selector);
}

void* CalledObject(const ScriptCallContext* context, const Guid& iid) {
  void* face = nullptr;
  // The face is asked for counted, so whoever receives it has to release it. A call without a
  // target answers null, just like a target of another class.
  if (context->target && context->target->QueryInterface(iid, &face, true, nullptr) == kOk && face) return face;
  return nullptr;
}

IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

IScriptData* Arguments(const ScriptCallContext* context) { return DataOf(context->params); }

int ArgumentCount(const ScriptCallContext* context) {
  IScriptData* arguments = Arguments(context);
  return arguments ? arguments->GetCount() : 0;
}

IScriptData* Argument(const ScriptCallContext* context, int index) {
  IScriptData* arguments = Arguments(context);
  // Only the upper end is tested, so index must not be negative. With two arguments, index 1 gives
  // the second and index 2 gives null.
  return arguments && index < arguments->GetCount() ? DataOf(arguments->GetElement(index)) : nullptr;
}

bool ArgumentIsArray(const ScriptCallContext* context, int index) {
  IScriptData* argument = Argument(context, index);
  return argument && argument->IsArray();
}

void SetResult(const ScriptCallContext* context, const Text& text, uint32_t marks) {
  IScriptData* result = DataOf(context->result);
  if (!result) return;
  result->SetText(text);
  // New marks are joined to those the result already carries, so an earlier mark is not lost. Zero
  // leaves them as they are.
  if (marks) result->SetMarks(result->GetMarks() | marks);
}

void SetResult(const ScriptCallContext* context, const char16_t* text) { SetResult(context, Text(W(text))); }

void Report(const ScriptCallContext* context, const Text& message) { ReportScriptError(context, message); }

void ReportWithError(const ScriptCallContext* context, const Text& message, int code) {
  Text line(message);
  line += ErrorText(code);
  Report(context, line);
}

int Reported(const ScriptCallContext* context, const char16_t* message) {
  Report(context, Text(W(message)));
  return kScriptReported;
}

// The message and the error text are joined without a separator, so the message has to bring its
// own, as in "Failed - ".
int Reported(const ScriptCallContext* context, const char16_t* message, int code) {
  ReportWithError(context, Text(W(message)), code);
  return kScriptReported;
}

int ReportedError(const ScriptCallContext* context, int code) {
  Report(context, ErrorText(code));
  return kScriptReported;
}

Text ErrorText(int code) {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr);
  QorPtr<IErrorStrings> errors(static_cast<IErrorStrings*>(made));
  // Without the service, without an entry or with an entry that has no text, the fallback is used,
  // so callers get something to print for every code. The text is copied into the result while
  // errors still holds the service.
  ErrorEntry* entry = errors ? errors->FindEntryByCode(code, nullptr) : nullptr;
  Text text;
  text.AssignA(entry && entry->text ? entry->text : kUnknownError);
  return text;
}

}  // namespace core_script

namespace core_script {

Text ScriptNameOf(const Text& name) { return name.IsEmpty() ? Text(W(u"default")) : name; }

int CallbackMethod(ScriptCallContext* context, ScriptCallbackList* callbacks) {
  // Selector 1 adds; every other value removes.
  const bool add = context->selector == 1;
  ScriptCallbackArguments arguments;
  // The arguments are read before the list is tested, so a malformed call gets the reader's answer
  // even when the native object is gone.
  const int read = ReadScriptCallbackArguments(context, add, &arguments);
  if (read != kOk) return read;
  if (!callbacks) return kScriptMissing;
  if (add)
    callbacks->Add(arguments.event, arguments.object, arguments.script, arguments.engine);
  else
    callbacks->Remove(arguments.event, arguments.object);
  SetResult(context, add ? u"registered" : u"unregistered");
  return kOk;
}

}  // namespace core_script
