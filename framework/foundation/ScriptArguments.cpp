/*
 * Turns a script call's arguments into typed C++ values as directed by a pattern string, and
 * writes script errors to the engine's log. Unpack parses the pattern into items, checks the
 * number of arguments against them, then has Convert fill the caller's output pointers in order.
 * The output array is untyped, so pattern and pointers must agree exactly. Text, numbers and
 * keywords are read through ScriptValue.
 */
#include "framework/foundation/ScriptArguments.h"

#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

QorPtr<IScriptEngine> CallEngine(const ScriptCallContext* context) {
  if (context && context->engine) {
    // The returned pointer carries its own reference, so the context's engine is counted before it
    // is wrapped.
    context->engine->AddRef();
    return QorPtr<IScriptEngine>(context->engine);
  }
  void* engine = nullptr;
  QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, &engine, nullptr);
  return QorPtr<IScriptEngine>(static_cast<IScriptEngine*>(engine));
}

void ReportScriptError(const ScriptCallContext* context, const TString<unsigned short>& message) {
  QorPtr<IScriptEngine> engine = CallEngine(context);
  // Without an engine, for instance while the framework is unbound, the message is dropped.
  if (!engine) return;
  TString<unsigned short> line(context->method);
  line += W(u": ");
  line += message;
  line += W(u"\n");
  engine->Log(kScriptLogError, line);
}

namespace script_args {
namespace {

struct Item {
  int count;
  char letter;  // upper case
};

// The pattern's items: required ones counted in *required.
int ParseItems(const char* pattern, Item* items, int capacity, int* required) {
  int n = 0;
  *required = 0;
  bool optional = false;
  for (const char* p = pattern; *p && n < capacity;) {
    int count = 0;
    while (IsDigit(*p)) count = count * 10 + (*p++ - '0');
    if (!IsLetter(*p)) break;
    const bool lower = *p >= 'a';
    // A required item after an optional one ends the pattern, so "iI" yields a single item.
    if (optional && !lower) break;
    optional = lower;
    items[n++] = {count < 1 ? 1 : count, Upper(*p++)};
    if (!lower) ++*required;
  }
  return n;
}

// Empty text is refused. "0" and "false" in either case give false and other text gives true, even
// "no" or "0.0".
bool ReadBool(IScriptObject* value, bool* out) {
  TString<unsigned short> text;
  if (!ScriptValue::ReadScalarText(value, text) || text.IsEmpty()) return false;
  *out = CompareTextWithA(text, "0", TextCase::Ignore) != 0 && CompareTextWithA(text, "false", TextCase::Ignore) != 0;
  return true;
}

bool ReadGuid(IScriptObject* value, Guid* out) {
  TString<unsigned short> text;
  if (!ScriptValue::ReadScalarText(value, text)) return false;
  // The text form has exactly 36 characters and no braces.
  if (text.Length() != 36) return false;
  TString<char> narrow(text);
  return out->FromStringA(narrow.Chars());
}

// One argument into its outputs; *next moves past the outputs it used.
bool Convert(const Item& item, IScriptObject* value, void* const* outputs, int* next) {
  // Most letters use one output and T uses two, so for "W2Dt" with three arguments next goes 0, 1,
  // 2, 4. A repeat count does not take more outputs: the one pointer must lead to an array of that
  // many values.
  void* out = outputs[(*next)++];
  TString<unsigned short> text;
  switch (item.letter) {
    case 'A':
      // Reading into a local first leaves the caller's text alone when the read fails.
      if (!ScriptValue::ReadScalarText(value, text)) return false;
      *static_cast<TString<char>*>(out) = TString<char>(text);
      return true;
    case 'W':
      return ScriptValue::ReadScalarText(value, *static_cast<TString<unsigned short>*>(out));
    case 'B':
      return ReadBool(value, static_cast<bool*>(out));
    case 'M':
      return ReadGuid(value, static_cast<Guid*>(out));
    case 'D':
      return ScriptValue::ReadReals(static_cast<double*>(out), value, item.count);
    case 'I':
      return ScriptValue::ReadInts(static_cast<int32_t*>(out), value, item.count);
    case 'U':
      return ScriptValue::ReadUnsigneds(static_cast<uint32_t*>(out), value, item.count);
    case 'T': {
      // The first output is the keyword table, an input here; the second receives the integers
      // found in it.
      const auto* table = static_cast<const ModuleLookupTable*>(out);
      void* numbers = outputs[(*next)++];
      return table && ScriptValue::ReadKeywords(*table, static_cast<int32_t*>(numbers), value, item.count);
    }
    default:
      // An unknown letter passes ParseItems and fails only when an argument is actually given for
      // it.
      return false;
  }
}

}  // namespace

int Unpack(const ScriptCallContext* context, const char* pattern, void* const* outputs) {
  constexpr int kMaxItems = 64;
  Item items[kMaxItems];
  int required = 0;
  const int itemCount = ParseItems(pattern, items, kMaxItems, &required);
  auto* params = context && context->params
                     ? static_cast<IScriptData*>(context->params->QueryScriptInterface(IID_ScriptData))
                     : nullptr;
  // A missing context or parameter list counts as no arguments, which succeeds with 0 when the
  // pattern requires none.
  const int given = params ? params->GetCount() : 0;
  if (given < required || given > itemCount) return kScriptArgumentsFailed;
  int next = 0;
  for (int i = 0; i < given; ++i) {
    // Outputs converted before the failing argument stay written, so they mean nothing after a
    // failure.
    if (!Convert(items[i], params->GetElement(i), outputs, &next)) return kScriptArgumentsFailed;
  }
  // Outputs of optional arguments not given are untouched; the caller sets their defaults
  // beforehand or goes by this count.
  return given;
}

}  // namespace script_args
