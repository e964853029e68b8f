/*
 * Makes the markup library's objects from a class GUID and starts and stops the script runtime
 * behind them. CreateZmlObject is the way in: it first has EnsureZmlScriptRuntime bring the
 * runtime up, then picks the class by comparing GUIDs. The runtime is started with the log,
 * language and window-list services and a step budget read from the preferences. ZmlTeardown is
 * the other end, taking down the markup side and then the runtime.
 */
#include "zml/ZmlModule.h"

#include <cstdint>
#include <mutex>

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindowList.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDocument.h"
#include "zml/markup/ZmlStateImagePainter.h"
#include "zml/markup/ZmlWindowTypeRegistry.h"
#include "zml/script/GenericObject.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptRuntime.h"
#include "zml/widgets/ZmlMenuItem.h"
#include "zml/widgets/ZmlScrollBar.h"
#include "zml/widgets/ZmlWindowClasses.h"

namespace {

using Text = TString<unsigned short>;

// Held around the check, start and stop of the script runtime, so two threads cannot start it
// twice or stop it halfway through a start.
std::mutex g_runtimeLock;

template <class I>
I* Service(const Guid& iid, const Guid& clsid = CLSID_IoWorksModule) {
  void* out = nullptr;
  if (QorClient::CreateInstance(clsid, iid, &out, nullptr) != kOk) return nullptr;
  return static_cast<I*>(out);
}

// The step budget of every script run: the preference "stepbudget" of the
// section "zimbrel/script", written with the engine's default when absent or
// outside 1 ... 2^31 - 1; 0 (the engine's default) without preferences.
uint64_t StepBudgetPreference() {
  QorPtr<IPrefs> prefs(Service<IPrefs>(IID_Prefs));
  if (!prefs || prefs->OpenSection(W(u"zimbrel/script"), true) != kOk) return 0;
  const Text name(W(u"stepbudget"));
  int32_t budget = 0;
  prefs->EnsureLong(name.Chars(), static_cast<int32_t>(ScriptEngine::kDefaultStepBudget), 1, INT32_MAX);
  // A negative budget must not reach the cast below: -1 would become 2^64 - 1, a budget with
  // practically no limit.
  if (prefs->GetLong(name.Chars(), budget) != kOk || budget < 1) return 0;
  return static_cast<uint64_t>(budget);
}

}  // namespace

// The services are asked for before the runtime lock is taken: the framework
// answers under its own lock, and it holds that lock while it detaches this
// library (ZmlTeardown takes the runtime lock), so asking with the runtime
// lock held would order the two locks both ways.
bool EnsureZmlScriptRuntime() {
  {
    // The inner block ends the guard before the services are asked for; std::mutex is not
    // recursive, so the second guard below also depends on that.
    std::lock_guard<std::mutex> guard(g_runtimeLock);
    if (script_runtime::IsRunning()) return true;
  }
  QorPtr<IConsoleLog> log(Service<IConsoleLog>(IID_ConsoleLog));
  QorPtr<ILanguageServices> languages(Service<ILanguageServices>(IID_LanguageServices));
  const uint64_t stepBudget = StepBudgetPreference();
  QorPtr<IWindowList> windows(Service<IWindowList>(IID_WindowList, CLSID_Tovrin));
  std::lock_guard<std::mutex> guard(g_runtimeLock);
  // Another thread may have started the runtime while the lock was free; its start stands and the
  // services gathered here go unused.
  if (script_runtime::IsRunning()) return true;
  script_runtime::Services services;
  // A service that could not be had does not prevent the start: its field is simply null.
  services.log = log.Get();
  services.languages = languages.Get();
  services.stepBudget = stepBudget;
  services.windows = windows.Get();
  return script_runtime::Start(services);
}

void ZmlTeardown() {
  // Called before the guard is taken, so the markup teardown runs without the runtime lock and
  // ahead of Stop.
  ZmlMarkupTeardown();
  std::lock_guard<std::mutex> guard(g_runtimeLock);
  script_runtime::Stop();
}

IZmlWindowClass* NewZmlWindowClass(const Guid& type) { return NewZmlWindowTypeClass(type); }

// The runtime comes before the GUID is looked at, so even an unknown class gives
// kErrNotInitialized when the start fails. Only the aggregated script object uses outer; for the
// other classes it is ignored.
int CreateZmlObject(const Guid& clsid, void** out, IQorObject* outer) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (!EnsureZmlScriptRuntime()) return kErrNotInitialized;
  if (clsid == CLSID_ScriptObject) {
    IScriptObject* made = NewScriptContainer();
    *out = made;
    return made ? kOk : kErrOutOfMemory;
  }
  if (clsid == CLSID_AggregatedScriptObject) {
    if (!outer) return kErrInvalidParameter;
    auto* made = new (std::nothrow) ScriptObject(outer);
    if (!made) return kErrOutOfMemory;
    made->OwnAddRef();
    *out = static_cast<IExtension*>(made);
    return kOk;
  }
  if (clsid == CLSID_GenericObject) {
    auto* made = new (std::nothrow) GenericObject;
    if (!made) return kErrOutOfMemory;
    // The cast below fixes which base's address goes into the void*, since the caller can only
    // read it back as that same interface.
    made->AddRef();
    *out = static_cast<IScriptObject*>(made);
    return kOk;
  }
  if (clsid == CLSID_ScriptDataObject) {
    IScriptObject* made = NewScriptValue();
    *out = made;
    return made ? kOk : kErrOutOfMemory;
  }
  if (clsid == CLSID_ZmlDocument) return HandOutNew<ZmlDocument, IZmlDocument>(out);
  if (clsid == CLSID_ZmlStateImagePainter) return HandOutNew<ZmlStateImagePainter, IZmlStateImagePainter>(out);
  if (clsid == CLSID_ZmlWindowTypeRegistry) return HandOutNew<ZmlWindowTypeRegistry, IZmlWindowTypeRegistry>(out);
  if (clsid == CLSID_ZmlMenuItem) return HandOutNew<ZmlMenuItem, IZmlMenuItem>(out);
  if (clsid == CLSID_ZmlMenuItemEx) return HandOutNew<ZmlMenuItemEx, IZmlMenuItemEx>(out);
  if (clsid == CLSID_ZmlVerticalScrollBar || clsid == CLSID_ZmlHorizontalScrollBar) {
    // The flag tells the two GUIDs apart: true for the horizontal bar, false for the vertical one.
    IElement* made = NewZmlScrollBar(clsid == CLSID_ZmlHorizontalScrollBar);
    *out = made;
    return made ? kOk : kErrOutOfMemory;
  }
  if (clsid == CLSID_ZmlScrollBarStyle) return HandOutNew<ZmlScrollBarStyle, IQorObject>(out);
  if (clsid == CLSID_ScriptEngine) {
    // No engine is made here: callers share the runtime's own, each request adding one count.
    ScriptEngine* engine = script_runtime::Engine();
    engine->AddRef();
    *out = static_cast<IScriptEngine*>(engine);
    return kOk;
  }
  return kErrUnknownType;
}
