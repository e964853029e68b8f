/*
 * Joins the uninstall window's scripts to the first phase's object. Setting up makes a script
 * object as an extension of the host, gives it its methods and publishes it as an engine global;
 * taking down withdraws the global and then detaches it. In between, each script call lands in one
 * callback, which finds the host through the call's target and picks the work by selector. No
 * state is kept here: the engine is asked for afresh each time.
 */
#include "uninstaller/UninstallerScriptObject.h"

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "uninstaller/UninstallerObject.h"

namespace {

using Text = TString<unsigned short>;

constexpr char16_t kObjectName[] = u"uninstaller";
constexpr char16_t kClassName[] = u"UnInstaller-Script-Object";

// The number goes out through RegisterMethod and comes back in context->selector, so kMethods may
// be in any order, but each value needs its case in Call.
enum Selector : int32_t { kGetPackageList = 0, kPrepareToUninstall = 1, kBeginUninstall = 2, kGetPackageIdList = 3 };

struct Method {
  const char16_t* name;
  Selector selector;
};
constexpr Method kMethods[] = {
    {u"GetPackageList", kGetPackageList},
    {u"GetPackageIDList", kGetPackageIdList},
    {u"PrepareToUninstall", kPrepareToUninstall},
    {u"BeginUninstall", kBeginUninstall},
};

QorPtr<IScriptEngine> ProcessEngine() {
  QorPtr<IScriptEngine> engine;
  // A failed creation leaves the pointer null, so callers need test only that.
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk) engine.Reset();
  return engine;
}

// The UninstallerObject the call was made on, counted; null for a function taken elsewhere.
QorPtr<UninstallerObject> CalledObject(const ScriptCallContext* context) {
  void* face = nullptr;
  if (!context->target || context->target->QueryInterface(IID_UninstallerObject, &face, true, nullptr) != kOk)
    return QorPtr<UninstallerObject>();
  // The pointer takes over the count the query added, which keeps the object alive until Call
  // returns. The cast from void* holds only while GetInterface answers this id with a
  // UninstallerObject pointer, not one to a base.
  return QorPtr<UninstallerObject>(static_cast<UninstallerObject*>(face));
}

void SetList(const ScriptCallContext* context, const StringArrayW& texts) {
  auto* result = context->result ? static_cast<IScriptData*>(context->result->QueryScriptInterface(IID_ScriptData))
                                 : nullptr;
  if (!result) return;
  for (int i = 0; i < texts.Count(); ++i) {
    IScriptObject* made = result->AddElement();
    auto* element = made ? static_cast<IScriptData*>(made->QueryScriptInterface(IID_ScriptData)) : nullptr;
    if (!element) return;
    element->SetText(texts[i]);
    // Or-ed in, so marks the element already has are kept.
    element->SetMarks(element->GetMarks() | kScriptMarkOutside);
  }
}

int Call(ScriptCallContext* context) {
  QorPtr<UninstallerObject> self = CalledObject(context);
  if (!self) return kErrNotFound;
  switch (context->selector) {
    case kGetPackageList:
      SetList(context, self->PackageAttributes("name"));
      return kOk;
    case kGetPackageIdList:
      SetList(context, self->PackageAttributes("ID"));
      return kOk;
    case kPrepareToUninstall: {
      Text id;
      // Arguments that do not unpack end the call before anything is chosen.
      if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &id) < 0) return kScriptBadArguments;
      self->PrepareToUninstall(id);
      return kOk;
    }
    case kBeginUninstall:
      return self->BeginUninstall(context);
  }
  return kErrNotFound;
}

}  // namespace

IScriptObject* AddUninstallerScriptObject(IExtensionHost* host) {
  QorPtr<IScriptEngine> engine = ProcessEngine();
  if (!engine || host->CreateExtension(CLSID_ZmlModule, CLSID_AggregatedScriptObject) != kOk) return nullptr;
  // The newest extension answers first: the one just made. Uncounted: the host holds it.
  void* face = nullptr;
  if (host->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk || !face) return nullptr;
  auto* script = static_cast<IScriptObject*>(face);
  auto* container = static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return nullptr;
  // RegisterGlobal below gets an empty name, so this one is used; removal looks up the same
  // kObjectName.
  script->SetName(Text(W(kObjectName)));
  script->AddClassName(Text(W(kClassName)));
  script->SetVersion(kScriptVersion1);
  for (const Method& m : kMethods) container->RegisterMethod(Text(W(m.name)), Text(), false, &Call, script, 0, m.selector);
  script->SetReadOnly(true);
  // If Attach fails, RegisterGlobal is not tried.
  if (!script->Attach(nullptr) || !engine->RegisterGlobal(script, Text())) {
    script->Detach(nullptr);
    return nullptr;
  }
  return script;
}

void RemoveUninstallerScriptObject(IScriptObject* script) {
  if (!script) return;
  // Withdrawn by name before the detach; without an engine the detach still happens.
  if (QorPtr<IScriptEngine> engine = ProcessEngine()) engine->UnregisterGlobal(Text(W(kObjectName)));
  script->Detach(nullptr);
}
