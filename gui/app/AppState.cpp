/*
 * Launches the windows of the selected interface, keeps the list of those open and asks the
 * application to quit when the last one goes. Every launch from an interface passes through
 * LaunchInterfaceWindow, which gets a definition from the package registry, builds the window,
 * places it and lists it. A shared watcher element hears each listed window's end and takes it off
 * the list. ReopenWindows closes and relaunches windows by the export name stored on them. Where
 * locks nest, the interface lock comes first, then the pass lock, then the window lock.
 */
#include "gui/app/AppState.h"

#include <mutex>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "gui/IGuiClasses.h"
#include "gui/app/GuiServices.h"
#include "gui/app/WindowPropertySet.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "gui/packages/PackageDocuments.h"
#include "gui/packages/PackageRegistry.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/x11/Display.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindow.h"
#include "toolkit/element/ElementBase.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/script/IScriptEngine.h"

namespace gui {

namespace {

// The element properties of an interface window.
constexpr char kStateProperty[] = "_app_state_";
// Given to each window at creation by CreateWindow, with the duration Init read from the
// preferences.
constexpr char kAnimationProperty[] = "AnimationDuration";
// The export name a window was launched under; ReopenWindows looks the same name up in the
// interface that is current by then.
constexpr char kExportProperty[] = "vis_app_window";
// The definition whose package use the window holds; RemoveInterfaceWindow reads it to know what
// to give back.
constexpr char kPackageProperty[] = "vis_zml_iface";

// Where a window without a remembered place starts before it is centred.
constexpr int32_t kNewWindowX = 200;
constexpr int32_t kNewWindowY = 100;

// Callers set size to zeros first, so that a failed query can be told from a real size.
bool ReadSize(IElement* window, TPoint* size) { return window->QueryInfo(kInfoSize, size, sizeof *size) != 0; }

// The text is copied out, so it stays valid after the window is closed; an absent property or one
// of another type gives an empty text.
TString<unsigned short> TextProperty(IElement* window, const char* name) {
  int32_t type = 0;
  const void* value = window->GetProperty(name, &type, false, false);
  TString<unsigned short> text;
  if (value && type == kPropertyText) text.AssignW(static_cast<const unsigned short*>(value));
  return text;
}

// Asks for the value with a count of its own, which the returned pointer takes over; the type is
// checked before the cast because the same call also hands out texts and integers.
QorPtr<IQorObject> ObjectProperty(IElement* window, const char* name) {
  int32_t type = 0;
  void* value = window->GetProperty(name, &type, false, true);
  if (!value || (type != kPropertyCounted && type != kPropertyCountedOwned)) return QorPtr<IQorObject>();
  return QorPtr<IQorObject>(static_cast<IQorObject*>(value));
}

// The query's answer is an interface pointer carried in an integer. The QorPtr takes over its
// count without adding one, and is empty for an element without a window.
QorPtr<IWindow> WindowOf(IElement* element) {
  return QorPtr<IWindow>(reinterpret_cast<IWindow*>(element->QueryInfo(kInfoWindow, nullptr, 0)));
}

// Closing is only a detach event; the list changes when the watcher is told of it, or when the
// caller also calls RemoveInterfaceWindow.
void Close(IElement* window) { window->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0); }

// The middle of the screen's work area, where a new window is centred; (0, 0) without a display.
TPoint ScreenCentre() {
  std::unique_ptr<platform::x11::Display> display = platform::x11::Display::Open();
  if (!display) return TPoint{0, 0};
  const platform::x11::ScreenRect area = display->WorkArea();
  // Both edges are added, not just the width halved, so an area that does not start at 0 is
  // centred too: left 100 and right 1900 give 1000.
  return TPoint{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

}  // namespace

// The element that hears of the end of every interface window (it listens to each one) and takes
// it off the list.
class WindowWatcher final : public ElementBase {
 public:
  // The state is held uncounted, which is why the state's destructor has to call Forget.
  explicit WindowWatcher(AppState* state) : ElementBase(&IID_Element, nullptr), m_state(state) {}

  int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) override {
    if (code == kNotifyDetached && watched) {
      // Held through the whole removal, so Forget waits for a notification already running and the
      // state cannot go away in the middle of it.
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_state) m_state->RemoveInterfaceWindow(watched);
    }
    return ElementBase::ListenerNotify(code, watched, value);
  }
  // The state goes: later ends are not told.
  void Forget() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = nullptr;
  }

 private:
  std::mutex m_lock;
  AppState* m_state;
};

// A toolkit object that cannot be made leaves m_toolkitValues empty; the toolkit methods below
// test for that and then do nothing or answer the fallback.
AppState::AppState(GuiServices& services) : m_services(services) {
  QorClient::CreateInstance(CLSID_Tovrin, IID_WindowList, m_toolkitValues.Out(), nullptr);
  SetToolkitValue("radialknobcontrol", 0);
  SetToolkitValue("knobsensitivity", 150);
  // The element comes back as an untyped pointer to its IElement face, so it must be cast to
  // IElement first and only then down to WindowWatcher; a direct cast could give a wrong address.
  void* made = nullptr;
  if (HandOutElement<WindowWatcher, IElement>(&made, this) == kOk)
    m_watcher = QorPtr<WindowWatcher>(static_cast<WindowWatcher*>(static_cast<IElement*>(made)));
}

// Shutdown runs first, while the watcher can still reach the state. Forget follows because windows
// or others may hold the counted watcher longer than the state lives.
AppState::~AppState() {
  Shutdown();
  if (m_watcher) m_watcher->Forget();
}

// Succeeds only when the mood interface was found. A missing global init interface is no failure:
// RunScript ignores a null definition.
bool AppState::Init() {
  const TString<unsigned short> path = MakePath(m_services.executableDirectory.Chars(), W(kResourceArchive));
  QorPtr<IArchive> archive = OpenPackage(path);
  if (!archive) {
    m_services.console->Write(kConsoleError, W(u"Fatal error: Resource file missing.\n"), true);
  } else {
    const LoadedDocument loaded = LoadPackageDocument(m_services, archive.Get(), kResourceIndex);
    if (!loaded.document) {
      m_services.console->Write(kConsoleError, W(u"Fatal error: Unable to load resources.\n"), true);
    } else {
      // The document is kept for the state's whole life beside the two definitions taken from it;
      // Shutdown lets it go after them.
      m_resources = loaded.document;
      m_mood = FindInterface(m_resources.Get(), TString<unsigned short>(W(kMoodInterface)));
      m_globalInit = FindInterface(m_resources.Get(), TString<unsigned short>(W(kGlobalInitInterface)));
      RunScript(m_globalInit.Get(), W(u"ZimbrelAppInit"));
    }
  }
  // Read even when the resources failed to load; a missing preference leaves m_animationDuration
  // as it was.
  int32_t duration = 0;
  if (m_services.guiSection && m_services.guiSection->GetLong(W(u"AnimationDuration"), duration) == kOk)
    m_animationDuration = duration;
  return static_cast<bool>(m_mood);
}

// Scripts are optional: without a definition, an engine or a script of that name, nothing runs and
// nothing is reported.
void AppState::RunScript(IZmlInterfaceDefinition* definition, const unsigned short* name) {
  if (!definition || !m_services.engine) return;
  TString<unsigned short> script;
  if (definition->FindScript(name, &script) != kOk || script.IsEmpty()) return;
  m_services.engine->Execute(script, nullptr, nullptr, nullptr, nullptr);
}

bool AppState::LaunchDefaultInterface(IElement* parent) {
  if (!m_services.enumerator) return false;
  const std::vector<InterfaceInfo> installed = m_services.enumerator->List();
  if (installed.empty()) return false;
  // The first installed interface stands in when there is no preference section to name another.
  InterfaceInfo preferred = installed.front();
  if (m_services.quarnSection) {
    m_services.quarnSection->EnsureStringW(W(u"DefaultInterface"), TString<unsigned short>(W(kDefaultInterfaceName)));
    TString<unsigned short> name;
    m_services.quarnSection->GetStringW(W(u"DefaultInterface"), name);
    m_services.enumerator->FindByUniqueName(name, &preferred);
  }
  if (TryInterface(preferred, parent)) return true;
  // The preferred one was tried already and is skipped by its id. With A, B and C installed and B
  // preferred, the order is B, A, C.
  for (const InterfaceInfo& info : installed)
    if (info.id != preferred.id && TryInterface(info, parent)) return true;
  return false;
}

// Selecting comes first because OpenNamedWindow looks "main" up in the current interface.
// Selecting also stores the preference, so when B fails and A opens, A is the remembered default.
bool AppState::TryInterface(const InterfaceInfo& info, IElement* parent) {
  SelectInterface(info);
  return OpenNamedWindow(TString<unsigned short>(W(u"main")), parent, nullptr);
}

bool AppState::SelectInterface(const InterfaceInfo& info) {
  LockGuard guard(m_interfaceLock);
  // The package mounted for the old interface must go before m_current changes; otherwise
  // GetInterfacePackage would go on answering the old definition for the new interface.
  GiveBackPackage(m_currentPackage);
  m_current = info;
  if (m_services.quarnSection) m_services.quarnSection->SetStringW(W(u"DefaultInterface"), info.uniqueName);
  return true;
}

InterfaceInfo AppState::CurrentInterface() const {
  LockGuard guard(m_interfaceLock);
  return m_current;
}

// Ends one use in the registry and empties the caller's pointer, so a second call with the same
// variable does nothing. The registry is told first, while the pointer still holds the definition.
void AppState::GiveBackPackage(QorPtr<IZmlInterfaceDefinition>& package) {
  if (package && m_services.packages) m_services.packages->Release(package.Get());
  package.Reset();
}

// Mounted at the first request after a selection and kept until the next one or Shutdown. The
// state owns that one registry use; a caller gets a counted pointer and must not give the use
// back.
QorPtr<IZmlInterfaceDefinition> AppState::GetInterfacePackage() {
  LockGuard guard(m_interfaceLock);
  if (!m_currentPackage && m_services.packages && !m_current.uniqueName.IsEmpty())
    m_currentPackage = m_services.packages->Mount(m_current);
  return m_currentPackage;
}

namespace {

// The window exported under name, searched from the last export to the first; null when none.
const WindowExport* FindExport(const std::vector<WindowExport>& exports, const TString<unsigned short>& name) {
  // Going backwards lets the later of two exports with the same name win. The index is unsigned,
  // so it is tested before it is lowered, and an empty list ends at once.
  for (size_t i = exports.size(); i-- > 0;)
    if (exports[i].name == name) return &exports[i];
  return nullptr;
}

}  // namespace

bool AppState::OpenNamedWindow(const TString<unsigned short>& exportName, IElement* parent, QorPtr<IElement>* out) {
  // Held until the launch is over: found points into m_current.exports, which SelectInterface
  // would replace.
  LockGuard guard(m_interfaceLock);
  const WindowExport* found = FindExport(m_current.exports, exportName);
  return found && LaunchExport(m_current, *found, exportName, parent, nullptr, false, out);
}

// Opens a window of an interface that need not be the selected one: the name is looked up among
// its remotes, not its exports, and a successful launch is reported on the console.
bool AppState::OpenNamedWindowOf(const InterfaceInfo& info, const TString<unsigned short>& remoteName, IElement* parent,
                                 QorPtr<IElement>* out) {
  LockGuard guard(m_interfaceLock);
  const WindowExport* found = FindExport(info.remotes, remoteName);
  return found && LaunchExport(info, *found, remoteName, parent, nullptr, true, out);
}

// Both types are fixed here, so no type name is looked up in the definition.
bool AppState::LaunchExport(const InterfaceInfo& info, const WindowExport& exported,
                            const TString<unsigned short>& exportName, IElement* parent,
                            IWindowPropertySet* properties, bool remote, QorPtr<IElement>* out) {
  Launch launch;
  launch.windowType = &CLSID_ZmlGenericWindow;
  launch.menuType = &CLSID_PopupMenuWindowType;
  launch.windowName = exported.window;
  launch.properties = properties;
  launch.parent = parent;
  launch.remote = remote;
  QorPtr<IElement> window;
  if (!LaunchInterfaceWindow(info, launch, &window)) return false;
  // Without this name ReopenWindows would keep the window as it is instead of launching it again
  // from the new interface.
  window->SetProperty(kExportProperty, const_cast<unsigned short*>(exportName.Chars()), kPropertyText);
  if (out) *out = window;
  return true;
}

bool AppState::LaunchInterfaceWindow(const InterfaceInfo& info, const Launch& launch, QorPtr<IElement>* out) {
  // 1. The property set and the place the window takes.
  QorPtr<IWindowPropertySet> properties;
  bool isNew = false;
  // A set handed in means a window is being made again and its remembered place counts; a fresh
  // set marks a new window, which gets centred. The AddRef is needed because QorPtr takes over a
  // count.
  if (launch.properties) {
    launch.properties->AddRef();
    properties = QorPtr<IWindowPropertySet>(launch.properties);
  } else {
    properties = NewWindowPropertySet();
    isNew = true;
  }
  QorPtr<ILaunchPlacement> placement = PlacementOf(properties.Get());
  if (isNew && placement) {
    // These values are already in the set while the window is being built; PlaceWindow replaces
    // them with the centred position once the size is known.
    placement->Values()->x = kNewWindowX;
    placement->Values()->y = kNewWindowY;
  }
  // 2. The interface's definition, with one use held for the window.
  QorPtr<IZmlInterfaceDefinition> definition;
  if (launch.package) {
    launch.package->AddRef();
    definition = QorPtr<IZmlInterfaceDefinition>(launch.package);
    // A definition handed in brings no use for this window, so one is added; Mount in the other
    // branch brings its own. Every failure below therefore gives one use back.
    if (m_services.packages) m_services.packages->Retain(definition.Get());
  } else if (m_services.packages) {
    definition = m_services.packages->Mount(info);
  }
  if (!definition) return false;
  // 3. The types.
  Guid windowType{}, menuType{};
  // An explicit type id wins over a type name. An unknown window type name ends the launch, while
  // a missing or unknown menu type name falls back to the window type.
  if (launch.windowType)
    windowType = *launch.windowType;
  else if (definition->FindWindowType(launch.typeName.Chars(), &windowType) != kOk) {
    GiveBackPackage(definition);
    return false;
  }
  if (launch.menuType)
    menuType = *launch.menuType;
  else if (launch.menuTypeName.IsEmpty() || definition->FindWindowType(launch.menuTypeName.Chars(), &menuType) != kOk)
    menuType = windowType;
  // 4. The window.
  QorPtr<IElement> window =
      CreateWindow(definition.Get(), windowType, menuType, launch.windowName, launch.parent,
                   launch.parent ? kInterfaceWindowAttachWithParent : kInterfaceWindowAttach, properties.Get());
  if (!window) {
    GiveBackPackage(definition);
    return false;
  }
  // 5. Its place.
  TPoint size{0, 0};
  const bool sized = ReadSize(window.Get(), &size);
  if (placement) PlaceWindow(window.Get(), placement.Get(), isNew);
  // 6. Listed, or closed again when it has no usable size. The window keeps the use of its
  // package until it goes (RemoveInterfaceWindow gives it back).
  if (!sized && size.x == 0 && size.y == 0) {
    // The window is not listed yet and has no watcher, so its end reaches nobody here and the
    // package use must be given back by hand.
    Close(window.Get());
    GiveBackPackage(definition);
    return false;
  }
  // Stored before the window is listed: from then on its end may be told at any moment, and
  // RemoveInterfaceWindow needs the property to find the package.
  window->SetProperty(kPackageProperty, definition.Get(), kPropertyCounted);
  AddInterfaceWindow(window.Get());
  if (launch.remote) ReportRemoteLaunch(definition.Get());
  if (out) *out = window;
  return true;
}

// Sends position, and size where one is remembered, as a single change, so the window does not
// move and resize in two steps.
void AppState::PlaceWindow(IElement* window, ILaunchPlacement* placement, bool isNew) {
  LaunchPlacementValues* values = placement->Values();
  TPoint size{0, 0};
  ReadSize(window, &size);
  ElementChange change{};
  uint32_t parts = kChangePosition;
  if (isNew) {
    const TPoint centre = ScreenCentre();
    // With the centre at (960, 540) and a window of 400 by 300, the corner lands at (760, 390).
    // The result is written into the record, so the set remembers it as well.
    values->x = centre.x - size.x / 2;
    values->y = centre.y - size.y / 2;
  } else if (values->rectRight > values->rectLeft && values->rectBottom > values->rectTop) {
    // A window made again takes the size it had.
    parts |= kChangeSize;
    // Edges 100, 50, 500 and 350 give 400 by 300. The test above keeps out an all-zero record of a
    // window never placed, which would shrink it to nothing.
    change.target.width = values->rectRight - values->rectLeft;
    change.target.height = values->rectBottom - values->rectTop;
  }
  change.target.x = values->x;
  change.target.y = values->y;
  // The event code is itself the set of change flags, telling the window which fields of change to
  // read.
  window->HandleEvent(static_cast<int32_t>(parts), 0, 0, &change, nullptr, 0, 0);
}

// GetAttribute fills its first argument and also returns it, so each test reads the text just
// fetched. Empty attributes leave no line, and the address appears only together with a title.
void AppState::ReportRemoteLaunch(IZmlInterfaceDefinition* definition) {
  TString<unsigned short> text(W(u"Remote launched:\n"));
  TString<unsigned short> value, title;
  if (!definition->GetAttribute(value, "cosmetic_name").IsEmpty())
    text.AppendFormat(W(u"\nInterface:\t%s"), value.Chars());
  if (!definition->GetAttribute(value, "author").IsEmpty()) text.AppendFormat(W(u"\nAuthor:\t%s"), value.Chars());
  if (!definition->GetAttribute(title, "author_url_title").IsEmpty()) {
    definition->GetAttribute(value, "author_url");
    text.AppendFormat(W(u"\nURL \"%s\" : \t%s"), title.Chars(), value.Chars());
  }
  if (!definition->GetAttribute(value, "comments").IsEmpty()) text.AppendFormat(W(u"\nComments:\n%s"), value.Chars());
  m_services.console->Write(kConsoleInfo, text.Chars(), true);
}

QorPtr<IElement> AppState::CreateWindow(IZmlInterfaceDefinition* definition, const Guid& windowType, const Guid&,
                                        const TString<unsigned short>& windowName, IElement* parent, uint32_t flags,
                                        IWindowPropertySet* properties) {
  TArray<ZmlWindowProperty> list;
  // Passed along with the creation, so the set is already there while the window tree is being
  // built.
  if (properties) list.Append(ZmlWindowProperty{TString<char>(kStateProperty), properties, kPropertyCounted, true});
  // The number itself travels in the pointer field, marked by the integer type; it is not an
  // address.
  list.Append(ZmlWindowProperty{TString<char>(kAnimationProperty),
                                reinterpret_cast<void*>(intptr_t{m_animationDuration}), kPropertyInteger, true});
  IElement* made = nullptr;
  const int answer = definition->CreateWindowTree(
      windowType, windowType, windowName.Chars(), windowName.Chars(), parent, nullptr, &made, nullptr, nullptr, 0, 0,
      flags, kZmlUseDefinitionOffsets | kZmlUseDefinitionAlignment, &list, true, nullptr);
  // Taken over before the answer is checked, so a window handed out together with an error is
  // still released.
  QorPtr<IElement> window(made);
  if (answer == kOk && window) {
    if (properties) window->SetProperty(kStateProperty, properties, kPropertyCounted);
    return window;
  }
  // Only a "not found" answer is blamed on the window's name; every other failure, including
  // success without a window, is reported as a type that could not be made.
  if (answer == kErrNotFound)
    m_services.Log(kConsoleError, W(u"Unable to find window \"%s\" for creation.\n"), windowName.Chars());
  else {
    TString<unsigned short> type(windowType.ToStringA());
    m_services.Log(kConsoleError, W(u"Unable to create window type: \"%s\" for creation.\n"), type.Chars());
  }
  return QorPtr<IElement>();
}

// The window made here is not put on the list: it gets no watcher, no common title and no part in
// ReopenWindows, and its end does not count towards quitting. The caller owns it.
QorPtr<IElement> AppState::CreateInterfaceWindow(IArchiveSource* package, const char* resource,
                                                 const unsigned short* interfaceName, const unsigned short* windowName,
                                                 IElement* parent, uint32_t flags, IWindowPropertySet* properties) {
  if (!package || !resource || !interfaceName || !windowName) return QorPtr<IElement>();
  const LoadedDocument loaded = LoadPackageDocument(m_services, package, resource);
  if (!loaded.document) {
    ReportDocumentError(m_services, loaded, resource);
    return QorPtr<IElement>();
  }
  QorPtr<IZmlInterfaceDefinition> definition =
      FindInterface(loaded.document.Get(), TString<unsigned short>(interfaceName));
  if (!definition) return QorPtr<IElement>();
  return CreateWindow(definition.Get(), CLSID_ZmlGenericWindow, CLSID_ZmlGenericWindow,
                      TString<unsigned short>(windowName), parent, flags, properties);
}

void AppState::AddInterfaceWindow(IElement* window) {
  if (!window) return;
  LockGuard guard(m_windowLock);
  window->AddRef();
  m_windows.push_back(QorPtr<IElement>(window));
  if (m_watcher) window->SetListener(m_watcher.Get(), kListenerAdd);
  // Gives a window opened after SetWindowTitle the same title as the others.
  if (QorPtr<IWindow> top = WindowOf(window)) top->SetTitle(m_title.Chars());
}

// May be called twice for one window, by the watcher and by the code that closed it. Only the call
// that finds it listed goes on, so the package use is given back once.
void AppState::RemoveInterfaceWindow(IElement* window) {
  QorPtr<IElement> gone;  // let go after the lock is left
  bool quit = false;
  {
    LockGuard guard(m_windowLock);
    for (size_t i = 0; i < m_windows.size(); ++i) {
      if (m_windows[i].Get() != window) continue;
      gone = m_windows[i];
      m_windows.erase(m_windows.begin() + static_cast<long>(i));
      // An empty list in the middle of ReopenWindows or Shutdown is no reason to quit; m_reopening
      // marks both.
      quit = m_windows.empty() && !m_reopening;
      break;
    }
  }
  if (!gone) return;
  // The property holds the definition LaunchInterfaceWindow stored (definitions answer no
  // QueryInterface of their own face).
  if (QorPtr<IQorObject> package = ObjectProperty(window, kPackageProperty)) {
    // Detach passes the property's count on to the new pointer, so none is added or lost.
    QorPtr<IZmlInterfaceDefinition> definition(static_cast<IZmlInterfaceDefinition*>(package.Detach()));
    GiveBackPackage(definition);
  }
  // Called after the window lock is left, so whatever quitting sets off can use the list.
  if (quit && m_services.quit) m_services.quit(0);
}

void AppState::CloseAll() {
  // Works on a copy because each close takes its window off m_windows through the watcher. Newest
  // goes first, and the end of the last one can quit the application.
  std::vector<QorPtr<IElement>> windows = GetWindows();
  for (size_t i = windows.size(); i-- > 0;) Close(windows[i].Get());
}

std::vector<QorPtr<IElement>> AppState::GetWindows() const {
  LockGuard guard(m_windowLock);
  return m_windows;
}

bool AppState::GetWindows(TArray<IElement*>& out) const {
  LockGuard guard(m_windowLock);
  for (const QorPtr<IElement>& window : m_windows) {
    // Counted only after it was appended, so a failed append leaves no stray count. Windows
    // appended before the failure stay in out, and the caller has to release them.
    if (!out.Append(window.Get())) return false;
    window->AddRef();
  }
  return true;
}

void AppState::SetWindowTitle(const TString<unsigned short>& title) {
  LockGuard guard(m_windowLock);
  // Kept for windows that open later; AddInterfaceWindow reads it under the same lock.
  m_title = title;
  for (const QorPtr<IElement>& window : m_windows)
    if (QorPtr<IWindow> top = WindowOf(window.Get())) top->SetTitle(m_title.Chars());
}

void AppState::ReopenWindows() {
  LockGuard interfaceGuard(m_interfaceLock);
  LockGuard passGuard(m_passLock);
  std::vector<QorPtr<IElement>> windows;
  {
    LockGuard guard(m_windowLock);
    // The list is emptied in one step and the flag set under the same lock, so no window's end can
    // see an empty list without the flag and quit.
    windows.swap(m_windows);
    m_reopening = true;
  }
  for (const QorPtr<IElement>& window : windows) {
    const TString<unsigned short> exportName = TextProperty(window.Get(), kExportProperty);
    // A window without an export name cannot be found in the new interface, so it goes back on the
    // list and stays open.
    if (exportName.IsEmpty()) {
      AddInterfaceWindow(window.Get());
      continue;
    }
    QorPtr<IWindowPropertySet> properties;
    if (QorPtr<IQorObject> state = ObjectProperty(window.Get(), kStateProperty))
      state->QueryInterface(IID_WindowPropertySet, properties.Out(), true, nullptr);
    // The place is read from the live window before it is closed. The same set goes to the new
    // window, where PlaceWindow turns the rectangle back into a size.
    if (QorPtr<ILaunchPlacement> placement = PlacementOf(properties.Get())) {
      TRect rect{0, 0, 0, 0};
      TPoint position{0, 0};
      window->QueryInfo(kInfoRect, &rect, sizeof rect);
      window->QueryInfo(kInfoPosition, &position, sizeof position);
      LaunchPlacementValues* values = placement->Values();
      *values = LaunchPlacementValues{rect.left, rect.top, rect.right, rect.bottom, position.x, position.y};
    }
    // Asked for before the close as well, since a detached window may no longer know its parent.
    QorPtr<IElement> parent(reinterpret_cast<IElement*>(window->QueryInfo(kInfoParent, nullptr, 0)));
    // The closed window's end comes through the watcher while the pass runs: it is no longer
    // listed, so it changes nothing (and, above all, does not end the application).
    Close(window.Get());
    RemoveInterfaceWindow(window.Get());
    // A name the current interface does not export is not opened again: with "main" and "list"
    // open and only "main" exported now, one window comes back.
    if (const WindowExport* found = FindExport(m_current.exports, exportName))
      LaunchExport(m_current, *found, exportName, parent.Get(), properties.Get(), false, nullptr);
  }
  bool quit = false;
  {
    LockGuard guard(m_windowLock);
    m_reopening = false;
    // Quits when windows were open before the pass and none is left after it; a pass that began
    // with no windows does not end the application.
    quit = m_windows.empty() && !windows.empty();
  }
  if (quit && m_services.quit) m_services.quit(0);
}

int32_t AppState::GetToolkitValue(const char* name, int32_t fallback) const {
  int32_t type = 0;
  void* value = m_toolkitValues ? m_toolkitValues->GetGlobalProperty(name, &type, false) : nullptr;
  // The type is checked because the pointer holds the number itself; a property of another kind
  // would turn an address into a value.
  return value && type == kPropertyInteger ? static_cast<int32_t>(reinterpret_cast<intptr_t>(value)) : fallback;
}

void AppState::SetToolkitValue(const char* name, int32_t value) {
  // Widened to pointer size with its sign first, so a negative value comes back unchanged from
  // GetToolkitValue.
  if (m_toolkitValues)
    m_toolkitValues->SetGlobalProperty(name, reinterpret_cast<void*>(intptr_t{value}), kPropertyInteger);
}

void AppState::EnableDithering(bool on) {
  if (m_toolkitValues) m_toolkitValues->EnableDithering(on);
}

void AppState::Shutdown() {
  // The closing script runs first, while windows, packages and resources still exist. Resetting
  // the definition afterwards keeps a second Shutdown, such as the destructor's, from running it
  // again.
  RunScript(m_globalInit.Get(), W(u"ZimbrelAppDeinit"));
  m_globalInit.Reset();
  {
    LockGuard guard(m_interfaceLock);
    GiveBackPackage(m_currentPackage);
  }
  {
    LockGuard passGuard(m_passLock);
    // Newest first; each leaves the list here (its end, told by the watcher later, finds it gone).
    for (;;) {
      // The list is read afresh each round because closing one window may end others too. The lock
      // is left before Close, whose notification needs it.
      QorPtr<IElement> window;
      {
        LockGuard guard(m_windowLock);
        if (m_windows.empty()) break;
        window = m_windows.back();
        m_reopening = true;  // the application is ending already
      }
      Close(window.Get());
      // Called directly as well, so the loop moves on even when there is no watcher to take the
      // window off the list.
      RemoveInterfaceWindow(window.Get());
    }
  }
  m_mood.Reset();
  m_resources.Reset();
}

}  // namespace gui
