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

// The host behind a method's context value (bound at registration).
template <class Host>
Host* ContextHost(const ScriptCallContext* context) {
  return reinterpret_cast<Host*>(context->context);
}
