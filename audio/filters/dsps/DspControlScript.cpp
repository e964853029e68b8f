/*
 * Gives script methods their common plumbing: it reaches the control behind a call's target, reads
 * the arguments, writes the result and words the reports. ChangeCallbackMethod shows the usual
 * path: read the arguments, fetch the control, act on it, then either report a failure or set a
 * result.
 */
#include "audio/filters/dsps/DspControlScript.h"

#include "audio/filters/dsps/DspControlHost.h"
#include "audio/filters/dsps/DspControlTexts.h"
#include "audio/filters/dsps/DspLibraryErrors.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace dsp_script {
namespace {

// A missing object and one without a data face both give null, so callers need a single test.
IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

// The looked-up reference is released at once, so the answer holds only for the moment of the
// call.
bool ObjectExists(IScriptEngine* engine, const Text& handle) {
  IScriptObject* found = nullptr;
  if (!engine->LookupObject(handle, &found) || !found) return false;
  found->Release();
  return true;
}

}  // namespace

void* CalledControl(const ScriptCallContext* context, const Guid& iid) {
  void* face = nullptr;
  // The face is asked for counted and that reference passes to the caller; Called puts it into a
  // QorPtr.
  if (context->target && context->target->QueryInterface(iid, &face, true, nullptr) == kOk && face) return face;
  Report(context, dsp_texts::kObjectGone);
  return nullptr;
}

void Report(const ScriptCallContext* context, const Text& message) { ReportScriptError(context, message); }

void Report(const ScriptCallContext* context, const char16_t* message) { Report(context, Text(W(message))); }

void ReportWithError(const ScriptCallContext* context, const char16_t* message, int code) {
  Text line(W(message));
  line += ErrorText(code);
  Report(context, line);
}

// No registry, an unknown code and an entry without a text all end in the same fallback, so
// ReportWithError needs no check of its own.
Text ErrorText(int code) {
  IErrorStrings* errors = DspErrorTexts();
  ErrorEntry* entry = errors ? errors->FindEntryByCode(code, nullptr) : nullptr;
  Text text;
  text.AssignA(entry && entry->text ? entry->text : dsp_texts::kUnknownError);
  return text;
}

IScriptData* Arguments(const ScriptCallContext* context) { return DataOf(context->params); }

int ArgumentCount(const ScriptCallContext* context) {
  IScriptData* arguments = Arguments(context);
  return arguments ? arguments->GetCount() : 0;
}

// A call without a result value is passed over silently, so the method still succeeds.
void SetResult(const ScriptCallContext* context, const Text& text) {
  if (IScriptData* result = DataOf(context->result)) result->SetText(text);
}

void SetResult(const ScriptCallContext* context, const char16_t* text) { SetResult(context, Text(W(text))); }

Text GeneralText(double value) {
  Text text;
  text.Format(W(u"%g"), value);
  return text;
}

int ChangeCallbackMethod(ScriptCallContext* context) {
  const bool add = context->selector == kRegister;
  ScriptCallbackArguments arguments;
  // Read before the control is fetched, so a call with bad arguments ends with the reader's code
  // and does not touch the control.
  const int read = ReadScriptCallbackArguments(context, add, &arguments);
  if (read != kOk) return read;
  // Held until the method returns, which keeps the callback list referred to below alive while it
  // is changed.
  QorPtr<DspScriptHost> control = Called<DspScriptHost>(context, IID_DspScriptHost);
  // CalledControl has already reported the missing control, so only the code is left to return.
  if (!control) return kScriptReported;
  ScriptCallbackList& callbacks = control->Parts().Callbacks();
  // A registration whose object cannot be found now could never run.
  const bool done = add ? ObjectExists(arguments.engine, arguments.object) &&
                              callbacks.Add(arguments.event, arguments.object, arguments.script, arguments.engine)
                        : callbacks.Remove(arguments.event, arguments.object);
  if (!done) {
    Report(context, dsp_texts::kCallbackFailed);
    return kScriptReported;
  }
  SetResult(context, add ? dsp_texts::kRegistered : dsp_texts::kUnregistered);
  return kOk;
}

}  // namespace dsp_script
