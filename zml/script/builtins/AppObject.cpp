// app: the data child "interfaces" and the key scripts. RegisterWindowKeyScript and
// RegisterGlobalKeyScript bind a key text to a script text (with an optional context object as its
// this object) in one window or in any; their Unregister twins remove the binding. One callback
// serves the four, told apart by the selector: bit 1 the global variants, bit 0 registration.
#include "framework/foundation/ScriptArguments.h"
#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptMethodResults.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/builtins/AppKeyScripts.h"
#include "zml/script/builtins/BuiltinObjects.h"
#include "zml/script/builtins/KeyNameTable.h"

namespace {

using Text = TString<unsigned short>;

enum KeyScriptSelector : int32_t {
  kUnregisterWindowKey = 0,
  kRegisterWindowKey = 1,
  kUnregisterGlobalKey = 2,
  kRegisterGlobalKey = 3,
};
constexpr int32_t kSelectorRegisters = 1;
constexpr int32_t kSelectorGlobal = 2;

// A failure with no line of its own: the engine stops the calling script.
constexpr int kKeyScriptRefused = kErrUnimplemented;

constexpr char16_t kBadKey[] = u"The key code specified (%s) is not a valid key code.";
constexpr char16_t kBadContext[] = u"The context passed (%s) is not a valid context.";
constexpr char16_t kBadWindow[] = u"The window context passed (%s) is not a valid context.";

// The method's arguments, as they are given.
struct KeyScriptArguments {
  Text key;
  Text script;
  Text context;
  Text window;
};

// Reports the message, filled with the argument's text (or the secret stand-in), under the method's
// name; the callback then answers kScriptBadArguments, which adds the call's own line.
int Refuse(const ScriptCallContext* context, const char16_t* message, int argument, const Text& text) {
  const bool secret = (ArgumentMarks(context, argument) & kScriptMarkSecret) != 0;
  const Text shown = secret ? Text(W(script_texts::kSecretShown)) : text;
  Text line;
  line.Format(W(message), shown.Chars());
  ReportScriptError(context, line);
  return kScriptBadArguments;
}

// Texts marked as coming from outside the program are neither run as scripts nor taken as object
// handles. kOk when the call may go on.
int RefuseOutsideTexts(const ScriptCallContext* context, bool registers) {
  if (registers && ArgumentFromOutside(context, 1)) {
    ReportScriptError(context, Text(W(script_texts::kOutsideNotScript)));
    return kScriptReported;
  }
  if (ArgumentFromOutside(context, 2) || ArgumentFromOutside(context, 3)) {
    ReportScriptError(context, Text(W(script_texts::kOutsideNotObject)));
    return kScriptReported;
  }
  return kOk;
}

// The object a handle names, counted; empty when it names none.
QorPtr<IScriptObject> Lookup(const ScriptCallContext* context, const Text& handle) {
  QorPtr<IScriptObject> found;
  QorPtr<IScriptEngine> engine = CallEngine(context);
  if (engine && !handle.IsEmpty()) engine->LookupObject(handle, reinterpret_cast<IScriptObject**>(found.Out()));
  return found;
}

// The window a window variant binds in: the top-level window of the element the window handle
// names, else of the calling script's this object. kOk with *window counted; kScriptBadArguments
// after the message; kKeyScriptRefused for an element without a window.
int WindowOf(const ScriptCallContext* context, const Text& handle, QorPtr<IWindow>* window) {
  QorPtr<IScriptObject> object;
  if (handle.IsEmpty()) {
    if (context->callerThis) context->callerThis->AddRef();
    object = QorPtr<IScriptObject>(context->callerThis);
  } else {
    object = Lookup(context, handle);
  }
  // Not counted: an element face answers for its host, which object holds (an element is no
  // IQorObject of its own to count through).
  void* element = nullptr;
  if (!object || object->QueryInterface(IID_Element, &element, false, nullptr) != kOk || !element)
    return Refuse(context, kBadWindow, 3, handle);
  *window =
      QorPtr<IWindow>(reinterpret_cast<IWindow*>(static_cast<IElement*>(element)->QueryInfo(kInfoWindow, nullptr, 0)));
  return *window ? kOk : kKeyScriptRefused;
}

int KeyScriptMethod(ScriptCallContext* context) {
  QorPtr<IAppKeyScripts> table;
  auto* app = ContextHost<AppObject>(context);
  if (!app || app->QueryInterface(IID_AppKeyScripts, table.Out(), true, nullptr) != kOk || !table)
    return kKeyScriptRefused;
  KeyScriptArguments given;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWww"), &given.key, &given.script, &given.context, &given.window) <
      0)
    return kScriptBadArguments;
  const bool registers = (context->selector & kSelectorRegisters) != 0;
  const bool global = (context->selector & kSelectorGlobal) != 0;
  if (int refused = RefuseOutsideTexts(context, registers); refused != kOk) return refused;
  KeyCombination combination;
  if (!ParseKeyText(given.key, &combination)) return Refuse(context, kBadKey, 0, given.key);
  QorPtr<IScriptObject> thisObject;
  if (!given.context.IsEmpty()) {
    thisObject = Lookup(context, given.context);
    if (!thisObject) return Refuse(context, kBadContext, 2, given.context);
  }
  QorPtr<IWindow> window;
  if (global) {
    if (!given.window.IsEmpty()) return kScriptBadArguments;
  } else if (int answer = WindowOf(context, given.window, &window); answer != kOk) {
    return answer;
  }
  const AppKeyBinding binding{combination.key, combination.modifiers, window.Get()};
  if (registers) {
    if (!table->Bind(binding, given.script, thisObject.Get())) return kKeyScriptRefused;
    SetResultText(context, u"registered");
  } else if (table->Unbind(binding)) {
    SetResultText(context, u"unregistered");
  }
  return kOk;
}

}  // namespace

AppObject::AppObject(IScriptEngine* engine, IWindowList* windows) : ScriptHostObject(u"app", u"App") {
  QorPtr<IScriptObject> interfaces(NewScriptValue());
  if (interfaces) {
    interfaces->SetName(Text(W(u"interfaces")));
    Container()->AddChild(interfaces.Get());
  }
  AddExtension(new AppKeyScripts(this, engine, windows));
  AddMethod(u"RegisterWindowKeyScript", u"/zml/help/app/", &KeyScriptMethod, kRegisterWindowKey);
  AddMethod(u"UnregisterWindowKeyScript", u"/zml/help/app/", &KeyScriptMethod, kUnregisterWindowKey);
  AddMethod(u"RegisterGlobalKeyScript", u"/zml/help/app/", &KeyScriptMethod, kRegisterGlobalKey);
  AddMethod(u"UnregisterGlobalKeyScript", u"/zml/help/app/", &KeyScriptMethod, kUnregisterGlobalKey);
}
