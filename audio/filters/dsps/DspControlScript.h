// What the script methods of both control objects share: the control a call
// was made on, the reports, the results, the error texts of codes, and the
// two change-callback methods.
//
// A method finds its control through the object it was called on (the
// function's parent, else the object named in the call): that object's
// identity is the control's, so asking it for the control's face answers the
// control, counted for the call, or nothing when the control is gone (the
// method then reports "Attatched object no longer exists.").
//
// Threading: a method runs on the thread of the calling script.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "zml/script/IScriptFunctionBinding.h"

class IScriptData;

namespace dsp_script {

using Text = TString<unsigned short>;

// The face iid of the control the call was made on, counted; null (and
// reported) when there is none.
void* CalledControl(const ScriptCallContext* context, const Guid& iid);
template <class Face>
QorPtr<Face> Called(const ScriptCallContext* context, const Guid& iid) {
  return QorPtr<Face>(static_cast<Face*>(CalledControl(context, iid)));
}

// "<method>: <message>\n" as an error through the calling engine's log.
void Report(const ScriptCallContext* context, const Text& message);
void Report(const ScriptCallContext* context, const char16_t* message);
// The message followed by the error text of code.
void ReportWithError(const ScriptCallContext* context, const char16_t* message, int code);
// The error text of code in the framework's registry, else "unknown error".
Text ErrorText(int code);

// The call's arguments value (null when the call has none) and their count.
IScriptData* Arguments(const ScriptCallContext* context);
int ArgumentCount(const ScriptCallContext* context);

void SetResult(const ScriptCallContext* context, const Text& text);
void SetResult(const ScriptCallContext* context, const char16_t* text);
// A number as the system's "%g".
Text GeneralText(double value);

// RegisterChangeCallback (selector kRegister: "WWw" event, script text,
// object) and UnregisterChangeCallback (selector kUnregister: "Ww" event,
// object); the omitted object is the calling script's this object.
enum ChangeCallbackSelector : int32_t { kUnregister = 0, kRegister = 1 };
int ChangeCallbackMethod(ScriptCallContext* context);

}  // namespace dsp_script
