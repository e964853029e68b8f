// Small helpers of native methods: writing the result value and reading the
// context's objects.
#pragma once

#include "framework/foundation/TString.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptNumbers.h"

inline void SetResultText(const ScriptCallContext* context, const TString<unsigned short>& text) {
  if (auto* data = context->result ? static_cast<IScriptData*>(context->result->GetKindInterface()) : nullptr)
    data->SetText(text);
}

inline void SetResultText(const ScriptCallContext* context, const char16_t* text) {
  SetResultText(context, TString<unsigned short>(W(text)));
}

// SetResultText(context, FormatScriptNumber(value)), where a writable value
// of this library keeps the number and writes its text only when it is read.
inline void SetResultNumber(const ScriptCallContext* context, double value) {
  ScriptDataObject* own = context->result ? AsOwnData(context->result) : nullptr;
  if (own && !own->IsReadOnly())
    own->SetNumberDirect(value);
  else
    SetResultText(context, FormatScriptNumber(value));
}

// The arguments as numbers, as UnpackScriptArguments reads them with "D"
// items, where the call has exactly count and each is a scalar of this
// library holding a number an operation made: the reading of its writing is
// known without writing it. False (nothing read) otherwise.
inline bool ReadMadeNumbers(const ScriptCallContext* context, double* out, int count) {
  ScriptDataObject* params = context->params ? AsOwnData(context->params) : nullptr;
  if (!params || params->GetCount() != count) return false;
  for (int i = 0; i < count; ++i) {
    ScriptDataObject* own = AsOwnData(params->GetElementAt(i, false));
    double made = 0;
    const ScriptDataObject::Made kind = own ? own->MadeNumber(&made) : ScriptDataObject::Made::kNone;
    if (kind == ScriptDataObject::Made::kNone) return false;
    out[i] = kind == ScriptDataObject::Made::kExact ? made : ScriptGeneralReading(made);
  }
  return true;
}

// The marks of argument index of the call (kScriptMarkNone when absent).
inline uint32_t ArgumentMarks(const ScriptCallContext* context, int index) {
  auto* params =
      context->params ? static_cast<IScriptData*>(context->params->QueryScriptInterface(IID_ScriptData)) : nullptr;
  IScriptObject* argument = params ? params->GetElement(index) : nullptr;
  auto* data = argument ? static_cast<IScriptData*>(argument->QueryScriptInterface(IID_ScriptData)) : nullptr;
  return data ? data->GetMarks() : kScriptMarkNone;
}

// True when argument index of the call came from outside the program: such a
// text must never be run as a script.
inline bool ArgumentFromOutside(const ScriptCallContext* context, int index) {
  return (ArgumentMarks(context, index) & kScriptMarkOutside) != 0;
}

// The host behind a method's context value (bound at registration).
template <class Host>
Host* ContextHost(const ScriptCallContext* context) {
  return reinterpret_cast<Host*>(context->context);
}
