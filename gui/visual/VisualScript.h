// What the script objects of the visuals share: the answer of a call as text, a failed call told on
// the script log, named members of data values, and the script object a native host carries as its
// newest extension.
//
// Threading: the thread of the calling script (the host's face is made while the host is built).
#pragma once

#include <cstdio>

#include "framework/IQorObject.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/TString.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

class IScriptData;

namespace gui::visual_script {

using Text = TString<unsigned short>;

IScriptData* DataOf(IScriptObject* object);
IScriptData* ResultOf(const ScriptCallContext* context);
void SetResultText(const ScriptCallContext* context, const Text& text);
void SetResultText(const ScriptCallContext* context, const char16_t* text);
// The message on the script log; answers kScriptReported.
int Fail(const ScriptCallContext* context, const char16_t* message);
// Whether the call was given no arguments.
bool NoArguments(const ScriptCallContext* context);
// Sets the member name of the data value (made when absent) to text.
bool SetMember(IScriptObject* value, const char16_t* name, const Text& text);
// A new data value, counted; null when none can be made.
QorPtr<IScriptObject> NewData();
// A number printed by a format of one conversion that fits it ("%u", "%d", "%g", "%lf").
template <class Number>
Text NumberText(const char* format, Number value) {
  char digits[64];
  std::snprintf(digits, sizeof digits, format, value);
  Text text;
  text.AssignA(digits);
  return text;
}

// Aggregates a script object into host (an extension host still being built) and answers its face,
// uncounted (the host holds it); null when the markup module cannot make one.
template <class Host>
IScriptObject* AggregateScriptObject(Host* host) {
  if (host->CreateExtension(CLSID_ZmlModule, CLSID_AggregatedScriptObject) != kOk) return nullptr;
  // The newest extension answers first: the one just made.
  void* face = nullptr;
  if (host->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<IScriptObject*>(face);
}

}  // namespace gui::visual_script
