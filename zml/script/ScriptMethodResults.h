// Small helpers of native methods: writing the result value and reading the
// context's objects.
#pragma once

#include "framework/foundation/TString.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

inline void SetResultText(const ScriptCallContext* context, const TString<unsigned short>& text) {
  if (auto* data = context->result ? static_cast<IScriptData*>(context->result->GetKindInterface()) : nullptr)
    data->SetText(text);
}

inline void SetResultText(const ScriptCallContext* context, const char16_t* text) {
  SetResultText(context, TString<unsigned short>(W(text)));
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
