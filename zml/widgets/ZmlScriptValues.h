// Script values as the window methods and event scripts build them: texts formatted in the
// system's forms, arrays of texts (numbered or named) and arrays holding objects by reference, and
// the result of a native method set from text or filled as an array.
//
// Threading: values are built on the thread of the calling script and handed over whole.
//
// Ownership: the builders answer a new value counted once for the caller.
#pragma once

#include <initializer_list>
#include <utility>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IScriptData;
class IScriptObject;
struct ScriptCallContext;

namespace zml_values {

using Text = TString<unsigned short>;

// printf-style text (the system's formatter) as a 16-bit text.
Text Format(const char* format, ...);
// The data face of a value, or null (not counted).
IScriptData* DataOf(IScriptObject* value);
// An array of the texts, in order.
QorPtr<IScriptObject> Texts(std::initializer_list<Text> texts);
// An array of named texts ({name, text} in order).
QorPtr<IScriptObject> NamedTexts(std::initializer_list<std::pair<const char16_t*, Text>> members);
// An array holding the objects themselves.
QorPtr<IScriptObject> Objects(std::initializer_list<IScriptObject*> objects);

// The call's result as one text; as the array of those texts.
void SetResult(const ScriptCallContext* context, const Text& text);
void SetResult(const ScriptCallContext* context, const char* text);
void SetResultArray(const ScriptCallContext* context, std::initializer_list<Text> texts);
// How many arguments the call was given.
int ArgumentCount(const ScriptCallContext* context);
// The argument at index as text (false when absent or no scalar).
bool ArgumentText(const ScriptCallContext* context, int index, Text* out);

}  // namespace zml_values
