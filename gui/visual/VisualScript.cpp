/*
 * Gives script objects their shared steps: DataOf turns an object into its data face, and the
 * helpers for a call's answer, its arguments and named members all go through it. A null object or
 * one without that face yields null, which those helpers check before use.
 */
#include "gui/visual/VisualScript.h"

#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "zml/script/IScriptData.h"

namespace gui::visual_script {

IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

IScriptData* ResultOf(const ScriptCallContext* context) { return DataOf(context->result); }

void SetResultText(const ScriptCallContext* context, const Text& text) {
  if (IScriptData* result = ResultOf(context)) result->SetText(text);
}

void SetResultText(const ScriptCallContext* context, const char16_t* text) { SetResultText(context, Text(W(text))); }

int Fail(const ScriptCallContext* context, const char16_t* message) {
  ReportScriptError(context, Text(W(message)));
  return kScriptReported;
}

bool NoArguments(const ScriptCallContext* context) {
  IScriptData* arguments = DataOf(context->params);
  // A call without a params object, or whose params carry no data face, counts as one without
  // arguments.
  return !arguments || arguments->GetCount() == 0;
}

bool SetMember(IScriptObject* value, const char16_t* name, const Text& text) {
  IScriptData* data = DataOf(value);
  // DataOf also takes a null member, so a lookup that finds nothing ends in false.
  IScriptData* member = data ? DataOf(data->GetMemberByName(Text(W(name)), true, false)) : nullptr;
  return member && member->SetText(text);
}

QorPtr<IScriptObject> NewData() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, &made, nullptr) != kOk)
    return QorPtr<IScriptObject>();
  return QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
}

}  // namespace gui::visual_script
