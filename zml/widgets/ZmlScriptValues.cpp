/*
 * Builds script values from texts and objects, and reads and fills the values of a native method
 * call. Everything goes through DataOf, which turns a missing object into a null data face, so the
 * call helpers treat a null context as a call without arguments or result. The array builders add
 * elements one at a time in the order given.
 */
#include "zml/widgets/ZmlScriptValues.h"

#include <cstdarg>
#include <cstdio>

#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptDataObject.h"

namespace zml_values {

// The buffer holds 127 characters and the terminator; longer output is cut there.
Text Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return Text(TString<char>(buffer));
}

IScriptData* DataOf(IScriptObject* value) {
  return value ? static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

namespace {

// The element is already in the array when its text is set, so a false answer does not take it out
// again.
bool AppendText(IScriptData* array, const char16_t* name, const Text& text) {
  IScriptObject* element = array->AddElement();
  IScriptData* data = DataOf(element);
  if (!data) return false;
  if (name) element->SetName(Text(W(name)));
  return data->SetText(text);
}

}  // namespace

QorPtr<IScriptObject> Texts(std::initializer_list<Text> texts) {
  QorPtr<IScriptObject> value(NewScriptValue());
  if (IScriptData* array = DataOf(value.Get()))
    for (const Text& text : texts) AppendText(array, nullptr, text);
  return value;
}

QorPtr<IScriptObject> NamedTexts(std::initializer_list<std::pair<const char16_t*, Text>> members) {
  QorPtr<IScriptObject> value(NewScriptValue());
  if (IScriptData* array = DataOf(value.Get()))
    for (const auto& member : members) AppendText(array, member.first, member.second);
  return value;
}

// Null objects are skipped and leave no gap: from {a, null, b}, b lands at index 1.
QorPtr<IScriptObject> Objects(std::initializer_list<IScriptObject*> objects) {
  QorPtr<IScriptObject> value(NewScriptValue());
  if (IScriptData* array = DataOf(value.Get()))
    for (IScriptObject* object : objects)
      if (object) array->AppendElement(object);
  return value;
}

void SetResult(const ScriptCallContext* context, const Text& text) {
  if (IScriptData* result = context ? DataOf(context->result) : nullptr) result->SetText(text);
}

void SetResult(const ScriptCallContext* context, const char* text) { SetResult(context, Text(TString<char>(text))); }

// Appends to whatever the result already holds; nothing is cleared first.
void SetResultArray(const ScriptCallContext* context, std::initializer_list<Text> texts) {
  IScriptData* result = context ? DataOf(context->result) : nullptr;
  if (!result) return;
  for (const Text& text : texts) AppendText(result, nullptr, text);
}

int ArgumentCount(const ScriptCallContext* context) {
  IScriptData* params = context ? DataOf(context->params) : nullptr;
  return params ? params->GetCount() : 0;
}

// The index counts from 0, so with two arguments index 2 is refused.
bool ArgumentText(const ScriptCallContext* context, int index, Text* out) {
  IScriptData* params = context ? DataOf(context->params) : nullptr;
  if (!params || index >= params->GetCount()) return false;
  return ScriptValue::ReadScalarText(params->GetElement(index), *out);
}

}  // namespace zml_values
