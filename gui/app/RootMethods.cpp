// The methods of the root script object ":zimbrel" and the four the GUI object adds to the markup
// module's ":app": languages, interfaces, status texts, files, web pages and help, toolkit values
// and the core's texts. Each runs on the thread of the calling script; queued work goes to the
// GUI object's worker.
#include <string>

#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/TextCompare.h"
#include "gui/app/AppState.h"
#include "gui/app/DialogMethods.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Process.h"
#include "surface/IProcessorMode.h"
#include "toolkit/IElement.h"
#include "surface/ISurface.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

// A needed service or value is missing: the call fails without a message.
constexpr int kScriptMissing = -2;
constexpr char16_t kModule[] = u"zimbrel gui";
// The part after the slash is compared in LaunchHelp to detect a missing entry, so the two must
// change together.
constexpr char kHelpFolderKey[] = "topmenu/help.location";
constexpr char16_t kDefaultHelpFolder[] = u"lang/english/";
constexpr char16_t kRasterizerHelp[] = u"Select a graphics rendering device.  Options are: pentium or mmx ";

// The context value is the QuarnGui pointer that RegisterMethods gave to Register.
QuarnGui& GuiOf(const ScriptCallContext* context) { return *reinterpret_cast<QuarnGui*>(context->context); }
// Declared here for the methods and defined further down, after QuarnGui::ServicesFor, which as a
// member can reach the private services reference.
GuiServices& ServicesOf(const ScriptCallContext* context);

// Takes null and gives null, so a value can be fetched and asked for its data face in one
// expression with one test.
IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

// A call without a parameter object counts as a call without arguments.
int ArgumentCount(const ScriptCallContext* context) {
  IScriptData* params = DataOf(context->params);
  return params ? params->GetCount() : 0;
}

// Does nothing when the call has no result value, so methods need not test for one.
void SetResult(const ScriptCallContext* context, const Text& text) {
  if (IScriptData* result = DataOf(context->result)) result->SetText(text);
}

// The return code tells a failure already logged here from kScriptMissing, which fails without a
// message.
int Reported(const ScriptCallContext* context, const char16_t* message) {
  QuarnGui::ReportScriptError(context, W(message));
  return kScriptReported;
}

// The format must hold one %s for the value: "Interface %s not installed.\n" with "abc" logs
// "Interface abc not installed."
int ReportedWith(const ScriptCallContext* context, const char16_t* format, const Text& value) {
  Text message;
  message.Format(W(format), value.Chars());
  QuarnGui::ReportScriptError(context, message.Chars());
  return kScriptReported;
}

// An interface named by its id (a number, "0x" hexadecimal) or by its unique name.
bool LookUpInterface(GuiServices& services, const Text& name, InterfaceInfo* out) {
  if (!services.enumerator || name.IsEmpty()) return false;
  const TString<char> narrow(name);
  char* end = nullptr;
  // One digit read is enough to make the name an id. "12" is read in base 10 as 12 and "0x1F" in
  // base 16 as 31, while for "teamzimbrel/x" nothing is read, end stays at the start and the
  // unique name is looked up instead.
  const unsigned long id = std::strtoul(narrow.Chars(), &end, CompareTextWithA(name, "0x", TextCase::Ignore, 2) == 0 ? 16 : 10);
  if (end != narrow.Chars()) return services.enumerator->GetInfo(static_cast<uint32_t>(id), out);
  return services.enumerator->FindByUniqueName(name, out);
}

// The installed language names of the interface's texts.
StringArrayW InstalledLanguages(GuiServices& services) {
  // The list is empty when there is no language service; callers treat that as no language
  // installed.
  StringArrayW names;
  if (services.languages) services.languages->GetLanguages(W(kModule), names);
  return names;
}

// The windows are reopened after the languages have been switched, so that they are built with the
// new texts. If the switch is refused, the windows stay as they are.
bool UseLanguages(GuiServices& services, const StringArrayW& chosen) {
  if (!services.setLanguages || !services.setLanguages(chosen)) return false;
  if (services.appState) services.appState->ReopenWindows();
  return true;
}

// Takes any number of names and keeps their order. A name that is not installed is logged and
// skipped, and the call fails only when none is left: with "French" installed, the arguments "xyz"
// and "french" log the first and set "French".
int SetLanguage(ScriptCallContext* context) {
  GuiServices& services = ServicesOf(context);
  IScriptData* params = DataOf(context->params);
  if (!params || params->GetCount() == 0) return kScriptBadArguments;
  const StringArrayW installed = InstalledLanguages(services);
  if (installed.Count() == 0) return kScriptMissing;
  StringArrayW chosen;
  for (int i = 0; i < params->GetCount(); ++i) {
    Text name;
    if (IScriptData* argument = DataOf(params->GetElement(i))) argument->GetText(name);
    const TString<char> narrow(name);
    int match = -1;
    // The case is ignored in the comparison, and the installed spelling is what gets chosen, not
    // the script's.
    for (int j = 0; j < installed.Count() && match < 0; ++j)
      if (CompareTextWithA(installed[j], narrow.Chars(), TextCase::Ignore) == 0) match = j;
    if (match < 0)
      ReportedWith(context, u"(%s) - Not a valid language.\n", name);
    else
      chosen.Append(installed[match]);
  }
  if (chosen.Count() == 0) return Reported(context, u"No languages set.");
  UseLanguages(services, chosen);
  return kOk;
}

int SetLanguageIndex(ScriptCallContext* context) {
  uint32_t index = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &index) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  const StringArrayW installed = InstalledLanguages(services);
  // The index starts at 0, so with three languages 0 to 2 are accepted. With none installed, each
  // index is out of range.
  if (index >= static_cast<uint32_t>(installed.Count())) return Reported(context, u"Language out of range.");
  StringArrayW chosen;
  chosen.Append(installed[static_cast<int>(index)]);
  UseLanguages(services, chosen);
  return kOk;
}

int GetLanguageList(ScriptCallContext* context) {
  const StringArrayW installed = InstalledLanguages(ServicesOf(context));
  IScriptData* result = DataOf(context->result);
  // An empty list is a failure rather than an empty array, so the result is left untouched.
  if (installed.Count() == 0 || !result) return kScriptMissing;
  for (int i = 0; i < installed.Count(); ++i)
    if (IScriptData* element = DataOf(result->AddElement())) element->SetText(installed[i]);
  return kOk;
}

int InstallInterface(ScriptCallContext* context) {
  Text path;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &path) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  // A missing enumerator and a negative result both end up as "0 interfaces loaded"; the call
  // itself still succeeds.
  const int added = services.enumerator ? services.enumerator->AddInterfaces(path) : 0;
  Text result;
  result.Format(W(u"%u interfaces loaded"), static_cast<unsigned>(added < 0 ? 0 : added));
  SetResult(context, result);
  return kOk;
}

int LoadInterface(ScriptCallContext* context) {
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  InterfaceInfo info;
  if (!LookUpInterface(services, name, &info)) return ReportedWith(context, u"Interface %s not installed.\n", name);
  // The new interface must be selected before the windows are reopened, or they would come back
  // from the old one. When selecting fails, the open windows are left alone.
  if (!services.appState || !services.appState->SelectInterface(info))
    return ReportedWith(context, u"Interface %s failed to load.\n", name);
  services.appState->ReopenWindows();
  return kOk;
}

int RemoveInterface(ScriptCallContext* context) {
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  InterfaceInfo info;
  // The enumerator needs no test of its own: LookUpInterface returns false without one, and the ||
  // then stops before RemoveById.
  if (!LookUpInterface(services, name, &info) || !services.enumerator->RemoveById(info.id))
    return ReportedWith(context, u"Interface %s not installed.\n", name);
  return kOk;
}

int RemoveInterfacePackage(ScriptCallContext* context) {
  Text path;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &path) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  // RemovePath must answer more than zero for the package to count as removed.
  if (!services.enumerator || services.enumerator->RemovePath(path) <= 0)
    return ReportedWith(context, u"Package %s is not registered or does not exist.\n", path);
  return kOk;
}

// The status levels by their script words.
bool StatusLevel(const Text& word, uint32_t* level) {
  // A word's place is its level: "fallback" gives 0, "info" 1, "warning" 2 and "error" 3. A
  // reordered list would change what the hub receives as the record's kind.
  static const char* const kLevels[] = {"fallback", "info", "warning", "error"};
  for (uint32_t i = 0; i < 4; ++i)
    if (CompareTextWithA(word, kLevels[i], TextCase::Ignore) == 0) {
      *level = i;
      return true;
    }
  return false;
}

constexpr char16_t kUnknownStatusType[] =
    u"Unknown status type message text for SetStatusText. Valid types are 'fallback', 'info', 'warning' and "
    u"'error'.\n";

// The type is checked before anything is posted, so an unknown word leaves the status line alone.
// Without a hub the script still gets "set".
int PostStatus(ScriptCallContext* context, StatusRecord& record, const Text& type) {
  if (!StatusLevel(type, &record.kind)) return Reported(context, kUnknownStatusType);
  if (IStatusListener* hub = GuiOf(context).Status()) hub->Post(record);
  SetResult(context, Text(W(u"set")));
  return kOk;
}

int Status(ScriptCallContext* context) {
  StatusRecord record;
  // Preset before unpacking, so a call that gives the text alone is posted as "info". The other
  // methods here preset their lower-case arguments in the same way.
  Text type(W(u"info"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ww"), &record.text, &type) < 0) return kScriptBadArguments;
  record.type = kStatusText;
  return PostStatus(context, record, type);
}

int StatusProportion(ScriptCallContext* context) {
  StatusRecord record;
  Text type(W(u"info"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WDww"), &record.text, &record.value, &record.valueText, &type) < 0)
    return kScriptBadArguments;
  // Marks the record as a named value, so the hub gets the label, the number and the number's own
  // text apart, instead of one line.
  record.type = kStatusNamedValue;
  return PostStatus(context, record, type);
}

// The element query that answers an element's parent, counted.
constexpr int32_t kInfoParent = 12;
constexpr char16_t kNoWindowContext[] =
    u"You must be in the context of a window (i.e. have a 'this') to be able to set local status.\n";

// The status listener of the top-level window of the call's context: the given context's object,
// else the calling script's this. Answers kOk with *out null when the window has none.
int LocalListener(ScriptCallContext* context, const Text& contextText, QorPtr<IStatusListener>* out) {
  // Three steps: find the script object, ask it for its element, and climb to the top element for
  // the listener. Failing in either of the first two is reported; a top element without a listener
  // is not an error.
  QorPtr<IScriptObject> object;
  if (!contextText.IsEmpty()) {
    QorPtr<IScriptEngine> engine = CallEngine(context);
    if (!engine || !engine->LookupObject(contextText, OutPtr(object)) || !object)
      return Reported(context, u"The context provided is invalid.\n");
  } else if (context->callerThis) {
    // The counted pointer takes over a count rather than adding one, so callerThis, which is only
    // borrowed from the context, gets its own count first.
    context->callerThis->AddRef();
    object = QorPtr<IScriptObject>(context->callerThis);
  }
  QorPtr<IElement> element;
  if (!object || object->QueryInterface(IID_Element, element.Out(), true, nullptr) != kOk || !element)
    return Reported(context, kNoWindowContext);
  // Up to the top element, whose window status it is.
  for (;;) {
    // The parent comes back already counted and the pointer takes that count over; assigning it
    // releases the element below. The climb ends at the element that has no parent.
    auto* parent = reinterpret_cast<IElement*>(element->QueryInfo(kInfoParent, nullptr, 0));
    if (!parent) break;
    element = QorPtr<IElement>(parent);
  }
  element->QueryInterface(IID_StatusListener, out->Out(), true, nullptr);
  return kOk;
}

// Works like PostStatus with the window's listener in place of the hub. The code from
// LocalListener is passed on as it is, since the message has been logged there.
int PostLocalStatus(ScriptCallContext* context, StatusRecord& record, const Text& type, const Text& where) {
  if (!StatusLevel(type, &record.kind)) return Reported(context, kUnknownStatusType);
  QorPtr<IStatusListener> listener;
  const int found = LocalListener(context, where, &listener);
  if (found != kOk) return found;
  if (listener) listener->Post(record);
  SetResult(context, Text(W(u"set")));
  return kOk;
}

int LocalStatus(ScriptCallContext* context) {
  StatusRecord record;
  // An empty where makes LocalListener use the calling script's own object.
  Text type(W(u"info")), where;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Www"), &record.text, &type, &where) < 0)
    return kScriptBadArguments;
  record.type = kStatusText;
  return PostLocalStatus(context, record, type, where);
}

int LocalStatusProportion(ScriptCallContext* context) {
  StatusRecord record;
  Text type(W(u"info")), where;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WDWww"), &record.text, &record.value, &record.valueText, &type,
                            &where) < 0)
    return kScriptBadArguments;
  record.type = kStatusNamedValue;
  return PostLocalStatus(context, record, type, where);
}

// Only web addresses are handed to the desktop; "misc/disablelaunchURL" refuses them all.
bool LaunchAllowed(const Text& url) {
  QorPtr<IPrefs> misc;
  // Starts as false, so launching stays allowed when the preferences cannot be read. The setting
  // is read on each call, so a change takes effect without a restart.
  bool disabled = false;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, misc.Out(), nullptr) == kOk && misc &&
      misc->OpenSection(W(u"misc"), true) >= 0)
    misc->GetBool(W(u"disablelaunchURL"), disabled);
  if (disabled) return false;
  return CompareTextWithA(url, "http://", TextCase::Ignore, 7) == 0 ||
         CompareTextWithA(url, "https://", TextCase::Ignore, 8) == 0;
}

// Does no checking itself. LaunchURL asks LaunchAllowed first, and LaunchHelp passes a file
// address built from a page name it has tested, which LaunchAllowed would refuse.
bool OpenOnDesktop(const Text& target) {
  const TString<char> narrow(target);
  return platform::OpenWithDesktop(std::string(narrow.Chars(), static_cast<size_t>(narrow.Length())));
}

int LaunchURL(ScriptCallContext* context) {
  Text url;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &url) < 0) return kScriptBadArguments;
  // The && keeps a refused address from reaching the desktop. Refusal and a failed launch both
  // give the script "0", and the call still succeeds.
  SetResult(context, Text(W(LaunchAllowed(url) && OpenOnDesktop(url) ? u"1" : u"0")));
  return kOk;
}

// A help page is a plain file name in the help folder: [A-Za-z0-9._-]+.html.
bool IsHelpPageName(const Text& page) {
  constexpr int kSuffix = 5;  // ".html"
  // The name must be longer than the suffix, so ".html" alone is refused. For "index.html", length
  // 10, the last five characters are compared, here with the case counting.
  if (page.Length() <= kSuffix || CompareTextWithA(page.Mid(page.Length() - kSuffix), ".html", TextCase::Exact) != 0)
    return false;
  // Slashes, colons and percent signs are outside the set, so "../a.html" is refused at its first
  // slash and a page cannot lead out of the help folder.
  for (int i = 0; i < page.Length(); ++i) {
    const unsigned short c = page[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

int LaunchHelp(ScriptCallContext* context) {
  Text page;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &page) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  // A refused name is not a script error: the script gets "0", as it does when the desktop cannot
  // open the page.
  if (!IsHelpPageName(page)) {
    SetResult(context, Text(W(u"0")));
    return kOk;
  }
  Text folder;
  if (QorPtr<ITranslator> table = services.LanguageTable()) table->GetText(folder, kHelpFolderKey);
  // A missing entry answers its own key's last part.
  if (folder.IsEmpty() || CompareTextWithA(folder, "help.location", TextCase::Exact) == 0) folder = W(kDefaultHelpFolder);
  Text address(W(u"file://"));
  address += services.executableDirectory;
  address += W(u"/");
  address += folder;
  address += page;
  SetResult(context, Text(W(OpenOnDesktop(address) ? u"1" : u"0")));
  return kOk;
}

int LaunchAppWindow(ScriptCallContext* context) {
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  // The code from Reported is dropped on purpose of the return below: the message is logged, and
  // the script goes on.
  if (!services.appState || !services.appState->OpenNamedWindow(name, nullptr, nullptr)) Reported(context, u"failed");
  return kOk;
}

int LaunchRemote(ScriptCallContext* context) {
  Text name, exportName;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &name, &exportName) < 0) return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  InterfaceInfo info;
  // An interface that is not installed fails the call, unlike a window that does not open.
  if (!LookUpInterface(services, name, &info)) return ReportedWith(context, u"Interface %s not found.\n", name);
  // A window that cannot be opened does not stop the script.
  if (!services.appState || !services.appState->OpenNamedWindowOf(info, exportName, nullptr, nullptr))
    Reported(context, u"Failed");
  return kOk;
}

int LaunchWindow(ScriptCallContext* context) {
  Text name, typeName, windowName, menu;
  Guid windowType{};
  // The window type may be given as a class id or as a name. The class id form is tried first; if
  // the arguments do not fit it, they are unpacked again with the type as text. Exactly one of
  // windowType and typeName is therefore used.
  bool byClass = UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WMWw"), &name, &windowType, &windowName, &menu) >= 0;
  if (!byClass && UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWWw"), &name, &typeName, &windowName, &menu) < 0)
    return kScriptBadArguments;
  GuiServices& services = ServicesOf(context);
  InterfaceInfo info;
  if (!LookUpInterface(services, name, &info)) return ReportedWith(context, u"Interface %s not found.\n", name);
  Guid menuType{};
  // The menu is told apart by its text: what parses as a class id is one, and anything else is
  // passed on as a type name. An empty menu leaves both unset.
  const bool menuByClass = !menu.IsEmpty() && menuType.FromString(menu.Chars());
  AppState::Launch launch;
  // These point at locals of this function, so the launch record is valid just for the call below.
  launch.windowType = byClass ? &windowType : nullptr;
  launch.menuType = menuByClass ? &menuType : nullptr;
  launch.windowName = windowName;
  launch.typeName = typeName;
  if (!menuByClass) launch.menuTypeName = menu;
  if (!services.appState || !services.appState->LaunchInterfaceWindow(info, launch, nullptr)) Reported(context, u"Failed");
  return kOk;
}

int LaunchSettingsPopup(ScriptCallContext* context) {
  GuiServices& services = ServicesOf(context);
  AppState::Launch launch;
  // The window comes from the package the application state has in use, so the interface
  // description passed below is an empty one.
  launch.package = services.appState ? services.appState->Mood() : nullptr;
  launch.windowName = W(u"settings_popup");
  launch.typeName = W(u"Generic");
  launch.menuTypeName = W(u"Zimbrel2_Frame");
  // Without an application state the package is null as well, so the first test also guards the
  // call after it.
  if (!launch.package || !services.appState->LaunchInterfaceWindow(InterfaceInfo(), launch, nullptr))
    Reported(context, u"Failed");
  return kOk;
}

// Accepts the call and does nothing, so scripts that use it keep running.
int CompactMem(ScriptCallContext*) { return kOk; }

// The surfaces' pixel routines by name; the answer names the mode in force.
int SetRasterizer(ScriptCallContext* context) {
  Text mode;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("w"), &mode) < 0) return kScriptBadArguments;
  QorPtr<IProcessorMode> processor;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_ProcessorMode, processor.Out(), nullptr) != kOk || !processor)
    return kScriptMissing;
  struct Named {
    const char* name;
    uint32_t high;
  };
  static const Named kModes[] = {{"pentium", 0x4000000}, {"mmx", 0x8000000}, {"sse", 0xC000000}};
  // A word that matches none of the names, or no word, changes nothing; the call then just answers
  // which mode is in force.
  for (const Named& named : kModes)
    if (CompareTextWithA(mode, named.name, TextCase::Ignore) == 0) processor->SetProcessorMode(0, named.high);
  const uint64_t current = processor->GetProcessorMode();
  // The named modes lie in the upper half and need a lower half of zero: 0x0800000000000000 splits
  // into high 0x8000000 and low 0, which answers "mmx". With any bit set in the lower half, the
  // mode is reported as unknown.
  const uint32_t high = static_cast<uint32_t>(current >> 32), low = static_cast<uint32_t>(current);
  const char16_t* answer = nullptr;
  if (current == 0) answer = u"rasterizer=reference\n";
  for (const Named& named : kModes)
    if (low == 0 && high == named.high) answer = named.high == 0x4000000 ? u"rasterizer=pentium\n"
                                                 : named.high == 0x8000000 ? u"rasterizer=mmx\n"
                                                                           : u"rasterizer=sse\n";
  if (!answer) return Reported(context, u"rasterizer=unknown\n");
  SetResult(context, Text(W(answer)));
  return kOk;
}

int SetKnobRadialControl(ScriptCallContext* context) {
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("B"), &on) < 0) return kScriptBadArguments;
  // Stored as 1 or 0, which GetKnobRadialControl turns back into "true" or "false". Without an
  // application state the setter still succeeds, while the getter fails with kScriptMissing.
  if (AppState* state = ServicesOf(context).appState.get()) state->SetToolkitValue("radialknobcontrol", on ? 1 : 0);
  return kOk;
}

int GetKnobRadialControl(ScriptCallContext* context) {
  if (ArgumentCount(context) > 0) return kScriptBadArguments;
  AppState* state = ServicesOf(context).appState.get();
  if (!state) return kScriptMissing;
  SetResult(context, Text(W(state->GetToolkitValue("radialknobcontrol", 0) ? u"true" : u"false")));
  return kOk;
}

int SetKnobSensitivity(ScriptCallContext* context) {
  uint32_t sensitivity = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &sensitivity) < 0) return kScriptBadArguments;
  if (AppState* state = ServicesOf(context).appState.get())
    state->SetToolkitValue("knobsensitivity", static_cast<int32_t>(sensitivity));
  return kOk;
}

int GetKnobSensitivity(ScriptCallContext* context) {
  if (ArgumentCount(context) > 0) return kScriptBadArguments;
  AppState* state = ServicesOf(context).appState.get();
  if (!state) return kScriptMissing;
  Text number;
  // The 0 is the value shown when no sensitivity has been set.
  number.Format(W(u"%d"), state->GetToolkitValue("knobsensitivity", 0));
  SetResult(context, number);
  return kOk;
}

int EnableDithering(ScriptCallContext* context) {
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("B"), &on) < 0) return kScriptBadArguments;
  if (AppState* state = ServicesOf(context).appState.get()) state->EnableDithering(on);
  return kOk;
}

int AddFile(ScriptCallContext* context) {
  QuarnGui& gui = GuiOf(context);
  uint32_t flags = 0;
  // The user's preferences are the defaults and the script's arguments override them: with both
  // preferences on, AddFile("a.mp3", "default", false) queues with append alone.
  gui.GetAddFileFlags(&flags);
  Text file, playlist(W(u"default"));
  bool play = (flags & kAddFilesPlayNow) != 0, append = (flags & kAddFilesAppend) != 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Wwbb"), &file, &playlist, &play, &append) < 0)
    return kScriptBadArguments;
  StringArrayW files;
  files.Append(file);
  // The file is only queued here, so the call succeeds before the file has been looked at. A later
  // failure shows up as a status text from the worker.
  gui.QueueFiles(playlist.Chars(), files, (append ? kAddFilesAppend : 0u) | (play ? kAddFilesPlayNow : 0u), false);
  return kOk;
}

// Scramble only: the reverse would hand scripts the stored proxy password.
int Scramble(ScriptCallContext* context) {
  // The method tables register this callback twice: "Scramble" with selector 1 and "Unscramble"
  // with selector 0, which ends here.
  if (context->selector == 0) return kScriptMissing;
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  PlayerContext* player = ServicesOf(context).player.get();
  IMediaCore* core = player ? player->Core() : nullptr;
  if (!core) return kScriptMissing;
  Text out;
  core->ScrambleProxyPassword(&out, text, false);
  if (out.IsEmpty()) return Reported(context, u"Data to unscramble was not originally scrambled.");
  SetResult(context, out);
  return kOk;
}

// :app's methods.
int AppExit(ScriptCallContext* context) {
  GuiServices& services = ServicesOf(context);
  // The windows are closed before the application is asked to quit.
  if (services.appState) services.appState->CloseAll();
  if (services.quit) services.quit(0);
  return kOk;
}

int CoreText(ScriptCallContext* context) {
  if (ArgumentCount(context) > 0) return kScriptBadArguments;
  PlayerContext* player = ServicesOf(context).player.get();
  IMediaCore* core = player ? player->Core() : nullptr;
  if (!core) return kScriptMissing;
  Text text;
  // One callback serves two rows of kAppMethods: GetVersion has selector 0 and GetBuildTime has 1.
  if (context->selector == 0)
    core->GetVersion(&text);
  else
    core->GetBuildDate(&text);
  SetResult(context, text);
  return kOk;
}

int AppName(ScriptCallContext* context) {
  SetResult(context, Text(W(u"zimbrel")));
  return kOk;
}

// One row of the method tables. The selector comes back in the call context, which lets one
// callback stand behind two names, as with CoreText and Scramble.
struct Method {
  const char16_t* name;
  const char16_t* help;  // the word after "/zimbrel/help/zimbrel/", or a whole key
  ScriptMethodCallback callback;
  int32_t selector;
};

// Scripts call a method by the exact name in the first column, so changing a spelling breaks them.
// The help word is separate and may differ, as "LoadSkin" does for LoadInterface.
constexpr Method kRootMethods[] = {
    {u"SetLanguage", u"SetLanguage", SetLanguage, 0},
    {u"SetLanguageIndex", u"SetLanguageIndex", SetLanguageIndex, 0},
    {u"GetLanguageList", u"GetLanguageList", GetLanguageList, 0},
    {u"InstallInterface", u"InstallInterface", InstallInterface, 0},
    {u"OpenFiles", u"OpenFiles", OpenFilesMethod, 0},
    {u"BrowseForFolder", u"BrowseForFolder", BrowseForFolderMethod, 0},
    {u"LoadPlaylistFile", u"LoadPlaylistFile", LoadPlaylistFileMethod, 0},
    {u"SavePlaylistFile", u"SavePlaylistFile", SavePlaylistFileMethod, 0},
    {u"LoadInterface", u"LoadSkin", LoadInterface, 0},
    {u"SetRasterizer", nullptr, SetRasterizer, 0},
    {u"Status", u"Status", Status, 0},
    {u"LocalStatus", u"LocalStatus", LocalStatus, 1},
    {u"StatusProportion", u"StatusProportion", StatusProportion, 0},
    {u"LocalStatusPorportion", u"LocalStatusProportion", LocalStatusProportion, 1},
    {u"LaunchRemote", u"LaunchRemote", LaunchRemote, 0},
    {u"LaunchAppWindow", u"LaunchAppWindow", LaunchAppWindow, 0},
    {u"LaunchWindow", u"LaunchWindow", LaunchWindow, 0},
    {u"LaunchSettingsPopup", u"LaunchSettingsPopup", LaunchSettingsPopup, 0},
    {u"LaunchURL", u"LaunchURL", LaunchURL, 0},
    {u"LaunchHelp", u"LaunchHelp", LaunchHelp, 0},
    {u"RemoveInterface", u"RemoveInterface", RemoveInterface, 0},
    {u"RemoveInterfacePackage", u"RemoveInterfacePackage", RemoveInterfacePackage, 0},
    {u"CompactMem", u"CompactMem", CompactMem, 0},
    {u"SetKnobRadialControl", u"SetKnobRadialControl", SetKnobRadialControl, 0},
    {u"GetKnobRadialControl", u"GetKnobRadialControl", GetKnobRadialControl, 0},
    {u"SetKnobSensitivity", u"SetKnobSensitivity", SetKnobSensitivity, 0},
    {u"GetKnobSensitivity", u"GetKnobSensitivy", GetKnobSensitivity, 0},
    {u"EnableDithering", u"EnableDithering", EnableDithering, 0},
    {u"AddFile", u"AddFile", AddFile, 0},
    {u"Scramble", u"/zml/help/system/Scramble", Scramble, 1},
    {u"Unscramble", u"/zml/help/system/Unscramble", Scramble, 0},
};

// Both RegisterMethods and UnregisterAppMethods walk this table, so a row added here is also
// removed again.
constexpr Method kAppMethods[] = {
    {u"Exit", u"Exit", AppExit, 0},
    {u"GetVersion", u"GetVersion", CoreText, 0},
    {u"GetBuildTime", u"GetBuildTime", CoreText, 1},
    {u"GetAppName", u"GetAppName", AppName, 0},
};

// The row count is taken from the array itself, so a table can grow without other changes. An
// owner that is null or no container gets no methods.
template <size_t N>
void Register(IScriptObject* owner, const Method (&methods)[N], intptr_t context) {
  auto* container = owner ? static_cast<IScriptContainer*>(owner->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
  if (!container) return;
  for (const Method& method : methods) {
    // SetRasterizer's help is a text of its own, not a key.
    if (!method.help) {
      container->RegisterMethod(Text(W(method.name)), Text(W(kRasterizerHelp)), false, method.callback, owner,
                                context, method.selector);
      continue;
    }
    // A word such as "Status" becomes "/zimbrel/help/zimbrel/Status". A leading slash marks a
    // whole key, so "/zml/help/system/Scramble" is used as it stands.
    Text help;
    if (method.help[0] != u'/') help = W(u"/zimbrel/help/zimbrel/");
    help += W(method.help);
    container->RegisterMethod(Text(W(method.name)), help, true, method.callback, owner, context, method.selector);
  }
}

}  // namespace

// The GUI object's services, through the GUI object the method was registered with.
GuiServices& QuarnGui::ServicesFor(const ScriptCallContext* context) {
  // The cast is right only because RegisterMethods stores a QuarnGui pointer; the address of one
  // of its base interfaces could differ and must not be stored instead.
  return reinterpret_cast<QuarnGui*>(context->context)->m_services;
}

namespace {
GuiServices& ServicesOf(const ScriptCallContext* context) { return QuarnGui::ServicesFor(context); }
}  // namespace

// The leading :: in the body picks the free function; without it the name would find this member
// first.
void QuarnGui::ReportScriptError(const ScriptCallContext* context, const unsigned short* message) {
  ::ReportScriptError(context, Text(message));
}

// :app outlives the GUI object (it is the markup module's): the methods that carry this object
// go with it.
void QuarnGui::UnregisterAppMethods() {
  // Without an engine or an :app object there is nothing to take back. The methods are children of
  // the container and are removed by name.
  QorPtr<IScriptObject> app;
  if (!m_services.engine || !m_services.engine->FindGlobal(Text(W(u"app")), OutPtr(app)) || !app) return;
  auto* container = static_cast<IScriptContainer*>(app->QueryScriptInterface(IID_ScriptContainer));
  if (!container) return;
  for (const Method& method : kAppMethods) container->RemoveChild(Text(W(method.name)));
}

// Called from the constructor, so the :app methods are added only if the engine already has that
// object by then. The root methods do not depend on the engine.
void QuarnGui::RegisterMethods() {
  const intptr_t self = reinterpret_cast<intptr_t>(this);
  Register(m_script, kRootMethods, self);
  QorPtr<IScriptObject> app;
  if (m_services.engine && m_services.engine->FindGlobal(Text(W(u"app")), OutPtr(app)) && app)
    Register(app.Get(), kAppMethods, self);
}

}  // namespace gui
