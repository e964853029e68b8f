/*
 * Script-callable methods for two base objects, one set for objects in general and one for data
 * values. RegisterBaseMethods walks a table per set and registers every row with the set's single
 * callback, told apart by selector. On a call the callback resolves its target, switches on the
 * selector and writes the answer into context->result, while the returned code tells the caller
 * how it went.
 */
#include "zml/script/BaseObjectMethods.h"

#include "framework/foundation/ScriptArguments.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptMethodResults.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/ScriptTexts.h"

namespace {

using Text = TString<unsigned short>;

// The first four selectors are the kind constants themselves, so ObjectMethods can pass its
// selector to ListNames as the kind. The rest count on from kScriptAnyKind; a clash would stop the
// build as a duplicate case label.
enum ObjectMethod : int32_t {
  kListContainers = kScriptContainer,
  kListMembers = kScriptData,
  kListFunctions = kScriptFunction,
  kListAll = kScriptAnyKind,
  kHelp,
  kDoesChildExist,
  kName,
  kObjectType,
  kVersion,
  kBroadcast,
};

// Values may coincide with those of ObjectMethod, since each table has its own callback and
// switch.
enum DataMethod : int32_t { kIsScalar, kIsArray, kArraySize, kIsValidIndex };

QorPtr<IScriptObject> Target(const ScriptCallContext* context) {
  IScriptObject* target = nullptr;
  if (context->target) context->target->Dereference(&target);
  return QorPtr<IScriptObject>(target);
}

// Each name is appended to the result as a value of its own; with no names the result stays as it
// came in. A name whose value cannot be made is skipped.
void ListNames(const ScriptCallContext* context, IScriptObject* target, int kind) {
  StringArray<unsigned short> names;
  target->ListChildNames(names, kind, kind == kScriptAnyKind || target->GetKind() == kScriptData);
  IScriptData* result = AsScriptData(context->result);
  for (const Text& name : names) {
    QorPtr<IScriptObject> v(NewScriptValue());
    if (!v) continue;
    AsScriptData(v.Get())->SetText(name);
    result->AppendElement(v.Get());
  }
}

// Depth first, parent before children, last child first: a root whose list reads A, B gives root,
// B, A. Each entry in out carries its own reference, which the caller must release.
void Collect(IScriptObject* object, ScriptObjectList& out) {
  object->AddRef();
  out.Append(object);
  ScriptObjectList children;
  object->ListChildren(children, kScriptContainer, true);
  for (int i = children.Count() - 1; i >= 0; --i) Collect(children[i], out);
  ReleaseScriptObjects(children);
}

int Broadcast(const ScriptCallContext* context, IScriptObject* target) {
  Text script;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &script) < 1) return kOk;
  if (ArgumentFromOutside(context, 0)) {
    script_values::ReportError(context->method, Text(W(script_texts::kOutsideNotScript)));
    return kScriptReported;
  }
  // The whole tree is gathered and referenced before the first script runs, so a script that adds
  // or removes containers neither disturbs the loop nor frees an object still waiting. Execute's
  // answer is ignored: an error on one object does not stop the rest.
  ScriptObjectList targets;
  Collect(target, targets);
  IScriptEngine* engine = context->engine ? context->engine : script_values::Engine();
  for (IScriptObject* o : targets)
    if (engine) engine->Execute(script, nullptr, o, nullptr, nullptr);
  ReleaseScriptObjects(targets);
  return kOk;
}

int ObjectMethods(ScriptCallContext* context) {
  QorPtr<IScriptObject> target = Target(context);
  if (!target) return kScriptReported;
  Text text;
  switch (context->selector) {
    case kListContainers:
    case kListMembers:
    case kListFunctions:
    case kListAll:
      ListNames(context, target.Get(), context->selector);
      return kOk;
    case kHelp:
      target->Help(text, false);
      break;
    case kDoesChildExist: {
      Text name;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 1) {
        script_values::ReportError(context->method, Text(W(u"Child name required.")));
        return kScriptReported;
      }
      QorPtr<IScriptObject> child;
      text = target->GetChild(name, reinterpret_cast<IScriptObject**>(child.Out()), false) ? W(u"1") : W(u"0");
      break;
    }
    case kName:
      target->GetName(text);
      break;
    case kObjectType:
      target->GetClassName(text);
      break;
    case kVersion:
      // Hexadecimal without a prefix: version 26 reads "1a".
      text.Format(W(u"%x"), target->GetVersion());
      break;
    case kBroadcast:
      return Broadcast(context, target.Get());
    default:
      return kScriptBadArguments;
  }
  SetResultText(context, text);
  return kOk;
}

int DataMethods(ScriptCallContext* context) {
  QorPtr<IScriptObject> target = Target(context);
  IScriptData* data = AsScriptData(target.Get());
  switch (context->selector) {
    case kIsScalar:
      SetResultText(context, data && data->IsScalar() ? u"true" : u"false");
      return kOk;
    case kIsArray:
      SetResultText(context, data && data->IsArray() ? u"true" : u"false");
      return kOk;
    case kArraySize: {
      // A target that is no array is an error here, not a size of 0; the two tests above answer
      // "false" instead.
      if (!data || !data->IsArray()) {
        script_values::ReportError(context->method, Text(W(u"This function can only operate on an array.")));
        return kScriptReported;
      }
      Text text;
      text.Format(W(u"%u"), static_cast<unsigned>(data->GetCount()));
      SetResultText(context, text);
      return kOk;
    }
    case kIsValidIndex: {
      Text index;
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &index) < 1) return kScriptBadArguments;
      SetResultText(context, data && data->IsValidIndex(index) ? u"true" : u"false");
      return kOk;
    }
    default:
      return kScriptBadArguments;
  }
}

struct MethodRow {
  const char16_t* name;
  int32_t selector;
};

constexpr MethodRow kObjectMethods[] = {
    {u"BroadcastScript", kBroadcast},
    {u"Funcs", kListFunctions},
    {u"Help", kHelp},
    {u"Children", kListContainers},
    {u"Members", kListMembers},
    {u"All", kListAll},
    {u"DoesChildExist", kDoesChildExist},
    {u"Name", kName},
    {u"ObjectType", kObjectType},
    {u"Version", kVersion},
};

constexpr MethodRow kDataMethods[] = {
    {u"IsScalar", kIsScalar}, {u"IsArray", kIsArray}, {u"ArraySize", kArraySize}, {u"IsValidIndex", kIsValidIndex}};

template <size_t N>
void RegisterRows(IScriptObject* base, const MethodRow (&rows)[N], const char16_t* helpPrefix,
                  ScriptMethodCallback callback) {
  // The cast from void* is valid only for a container, so both base objects must be containers.
  auto* container = static_cast<IScriptContainer*>(base->GetKindInterface());
  for (const MethodRow& row : rows) {
    // The name also completes the help key, as in "/zml/help/base/Name", so renaming a row changes
    // its key too.
    Text help(W(helpPrefix));
    help += W(row.name);
    container->RegisterMethod(Text(W(row.name)), help, true, callback, nullptr, 0, row.selector);
  }
}

}  // namespace

void RegisterBaseMethods(IScriptObject* objectBase, IScriptObject* dataBase) {
  RegisterRows(objectBase, kObjectMethods, u"/zml/help/base/", &ObjectMethods);
  RegisterRows(dataBase, kDataMethods, u"/zml/help/data/", &DataMethods);
}
