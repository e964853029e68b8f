/*
 * Builds the GUI object, runs its add-files worker and answers its callers. The constructor adds
 * the script object and the status hub, Init makes the script object global, and StartWorker lets
 * queued requests run; Shutdown and StopWorker undo these. QueueFiles puts a request on the queue
 * under its lock and wakes the worker, which takes requests off one at a time and reports failures
 * through the hub. The remaining calls answer numbered messages, manage children of the root
 * script object and tell listeners about newly installed interfaces.
 */
#include "gui/app/QuarnGui.h"

#include <algorithm>

#include "framework/foundation/QorClient.h"
#include "gui/app/AppState.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/StatusHub.h"
#include "core/managers/IPlaylistManager.h"
#include "core/playlistfiles/IPlaylistLoaderManager.h"
#include "framework/IErrorStrings.h"
#include "platform/MilliClock.h"
#include "toolkit/IElement.h"
#include "visual/IVisualHandler.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "gui/packages/PackageKinds.h"
#include "ioworks/archives/IArchive.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

constexpr int kGuiScriptVersion = 0x5000;

// The constructor names the script object with this and Shutdown unregisters the global by it, so
// both must use the same value.
const TString<unsigned short> kRootName(W(u"zimbrel"));

// Null when the preferences object cannot be made or the section cannot be opened. Init then skips
// its defaults, and GetAddFileFlags goes on with its own.
QorPtr<IPrefs> PlayerSection() {
  QorPtr<IPrefs> prefs;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk || !prefs ||
      prefs->OpenSection(W(u"zimbrel/player"), true) < 0)
    return QorPtr<IPrefs>();
  return prefs;
}

// Null for a null object, so callers test just the result. The pointer is not released by its
// callers and must not be used after the object has gone.
IScriptContainer* ContainerOf(IScriptObject* object) {
  return object ? static_cast<IScriptContainer*>(object->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
}

// A new container script object of the markup module for an installed interface, with its
// "windows" value, attached.
QorPtr<IScriptObject> NewInterfaceObject(const TString<unsigned short>& uniqueName) {
  // Both objects must be made before either is set up; if one fails, the other is dropped with its
  // pointer and the caller gets null.
  QorPtr<IScriptObject> object, windows;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, object.Out(), nullptr) != kOk || !object ||
      QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, windows.Out(), nullptr) != kOk || !windows)
    return QorPtr<IScriptObject>();
  object->SetName(uniqueName);
  object->AddClassName(TString<unsigned short>(W(u"Interface")));
  object->SetVersion(kScriptVersion1);
  windows->SetName(TString<unsigned short>(W(u"windows")));
  if (IScriptContainer* container = ContainerOf(object.Get())) container->AddChild(windows.Get());
  object->Attach(nullptr);
  return object;
}

// Progress texts of an add-files job: at most one in this many milliseconds.
constexpr uint32_t kProgressInterval = 100;
// The element event that minimises a window, with argument 1.
constexpr int32_t kEventMinimise = 1344;

// Falls back to "unknown error" when the error table, the entry or its text is missing, so the
// status line has something after its dash.
TString<unsigned short> ErrorText(int code) {
  QorPtr<IErrorStrings> errors;
  QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, errors.Out(), nullptr);
  ErrorEntry* entry = errors ? errors->FindEntryByCode(code, nullptr) : nullptr;
  TString<unsigned short> text;
  text.AssignA(entry && entry->text ? entry->text : "unknown error");
  return text;
}

}  // namespace

QuarnGui::QuarnGui(GuiServices& services) : m_services(services) {
  // The script object first: it answers the script faces for the object from then on.
  if (CreateExtension(CLSID_ZmlModule, CLSID_AggregatedScriptObject) == kOk) {
    // Asked for with false, where calls that fill a counted pointer pass true: the extension list
    // keeps the face alive, and m_script is not released here.
    void* face = nullptr;
    if (QueryInterface(IID_ScriptObject, &face, false, nullptr) == kOk) m_script = static_cast<IScriptObject*>(face);
  }
  // The status hub next: the newest extension, which answers IID_StatusListener.
  auto* hub = new StatusHub(static_cast<IQuarnGui*>(this), 0, m_services.languages.Get());
  if (AddExtension(hub) == kOk) m_hub = hub;
  if (!m_script) return;
  m_script->SetName(kRootName);
  m_script->AddClassName(TString<unsigned short>(W(u"Zimbrel2:QuarnGui")));
  m_script->SetVersion(kGuiScriptVersion);
  RegisterMethods();
}

// The worker is told to stop before the extensions are released because its loop shows texts
// through m_hub, which the extension list holds. The :app methods go before that too, as they
// carry a pointer to this object.
QuarnGui::~QuarnGui() {
  StopWorker();
  UnregisterAppMethods();
  ReleaseExtensions();
}

IStatusListener* QuarnGui::Status() const { return m_hub; }

// A second call does nothing while a worker exists, and m_stop is not set back once StopWorker has
// raised it.
void QuarnGui::StartWorker() {
  if (m_worker || m_stop) return;
  m_worker = platform::Thread::Start(&QuarnGui::WorkerMain, this, platform::ThreadPriority::Normal);
  // What was queued before the start is taken at once.
  m_wake.Set();
}

// The flag is raised before the event is set, so the loop sees it when it wakes. Without a worker
// the call ends after raising the flag, which also keeps a later StartWorker from starting one.
void QuarnGui::StopWorker() {
  m_stop = true;
  if (!m_worker) return;
  m_wake.Set();
  // The last reference may go on the worker itself (a request's status text): it is not waited for.
  if (m_worker->Id() != platform::CurrentThreadId()) m_worker->Join();
  m_worker.reset();
  LockGuard guard(m_queueLock);
  m_queue.clear();
}

unsigned QuarnGui::WorkerMain(void* self) {
  static_cast<QuarnGui*>(self)->WorkerLoop();
  return 0;
}

// One wake empties the whole queue, so signals that fall together lose nothing: three requests
// queued before the worker wakes may leave the event set once, and the inner loop still takes all
// three. The stop flag is tested between requests, not inside one.
void QuarnGui::WorkerLoop() {
  while (!m_stop) {
    m_wake.Wait(platform::kInfinite);
    AddFilesRequest request;
    while (!m_stop && TakeRequest(&request)) {
      const int result = ProcessRequest(request);
      // Zero and above is the number of entries added and needs no message; a negative result is
      // an error code.
      if (result >= 0 || !m_hub) continue;
      TString<unsigned short> line;
      line.Format(W(u"Unable to add files to playlist - %s"), ErrorText(result).Chars());
      m_hub->ShowText(line.Chars(), kStatusError);
    }
  }
}

// Moves the request out, so the lock is free again while the files are being processed and other
// threads can go on queueing.
bool QuarnGui::TakeRequest(AddFilesRequest* out) {
  LockGuard guard(m_queueLock);
  if (m_queue.empty()) return false;
  *out = std::move(m_queue.front());
  m_queue.pop_front();
  return true;
}

// The result counts the entries the loader added. Interface packages and visual files are handled
// on the way but count for nothing, so a request made up of these alone returns 0.
int QuarnGui::ProcessRequest(const AddFilesRequest& request) {
  PlayerContext* player = m_services.player.get();
  IMediaCore* core = player ? player->Core() : nullptr;
  IPlaylistManager* playlists = core ? core->GetPlaylistManager() : nullptr;
  if (!playlists) return kErrNotInitialized;
  QorPtr<IPlaylistLoaderManager> loader;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_PlaylistLoaderManager, loader.Out(), nullptr) != kOk || !loader)
    return kErrNotInitialized;
  // The clock starts with the job, so a job that takes 100 ms or less shows no progress text. The
  // unsigned subtraction below also holds when the counter wraps: from 0xFFFFFFF0 to 0x60 gives
  // 0x70, which is 112 ms.
  uint32_t lastProgress = platform::MilliClockNow();
  TString<unsigned short> temporary;
  const int made = playlists->MakeTemp(request.playlist, &temporary);
  if (made < 0) return made;
  int error = 0;
  uint32_t total = 0;
  for (size_t i = static_cast<size_t>(request.first); i < request.files.size() && error >= 0; ++i) {
    const TString<unsigned short>& file = request.files[i];
    // When the service for a package or a visual file is missing, the file is passed over without
    // an error and the rest go on.
    if (IsInterfacePackage(file)) {
      if (m_services.enumerator) m_services.enumerator->AddInterfaces(file);
      continue;
    }
    if (IsVisualFile(file)) {
      if (m_services.visualControl && m_services.visuals) m_services.visuals->LoadModules(file.Chars());
      continue;
    }
    const int added = loader->AddPathToPlaylist(temporary, file.Chars(), nullptr);
    // Leaves the loop instead of returning, so that the Manipulate call at the end is still made
    // for the temporary playlist.
    if (added < 0) {
      error = added;
      break;
    }
    total += static_cast<uint32_t>(added);
    const uint32_t now = platform::MilliClockNow();
    if (now - lastProgress > kProgressInterval && m_hub) {
      TString<unsigned short> line;
      line.Format(W(u"Adding files to %s playlist... %u"), request.playlist.Chars(), total);
      m_hub->ShowText(line.Chars(), kStatusNotice);
      lastProgress = now;
    }
  }
  // Nothing is copied or played after an error or when no entry was added, so a request holding
  // just an interface package does not start the player, even with kAddFilesPlayNow set.
  if (error >= 0 && total > 0) {
    QorPtr<IPlaylist> target, source;
    if (player->GetPlaylist(&target, request.playlist) >= 0 && target &&
        player->GetPlaylist(&source, temporary) >= 0 && source)
      target->CopyFrom(source.Get(), (request.flags & kAddFilesAppend) != 0);
    QorPtr<IPlayer> play;
    if ((request.flags & kAddFilesPlayNow) && player->GetPlayer(&play, request.playlist) >= 0 && play)
      play->Play(PlayerCall::kQueue);
  }
  playlists->Manipulate(temporary, false);
  return error < 0 ? error : static_cast<int>(total);
}

// Returns true even without a script object or preferences. m_attached and m_registered record
// what succeeded, so that Shutdown undoes just that.
bool QuarnGui::Init() {
  if (m_script) {
    m_attached = m_script->Attach(nullptr);
    if (m_services.engine)
      m_registered = m_services.engine->RegisterGlobal(static_cast<IQuarnGui*>(this), TString<unsigned short>());
  }
  if (QorPtr<IPrefs> prefs = PlayerSection()) {
    prefs->EnsureBool(W(u"append"), true);
    prefs->EnsureBool(W(u"playimmediately"), true);
  }
  return true;
}

// Reverses Init: the global goes before the script object is detached. The flags are cleared on
// the way, so a second call does nothing.
void QuarnGui::Shutdown() {
  if (m_registered && m_services.engine) m_services.engine->UnregisterGlobal(kRootName);
  m_registered = false;
  if (m_attached && m_script) m_script->Detach(nullptr);
  m_attached = false;
}

uint32_t* QuarnGui::GetAddFileFlags(uint32_t* out) {
  if (!out) return out;
  // Both start as true, so without the preferences section the answer is append and play at once.
  bool append = true, play = true;
  if (QorPtr<IPrefs> prefs = PlayerSection()) {
    prefs->GetBool(W(u"append"), append);
    prefs->GetBool(W(u"playimmediately"), play);
  }
  *out = (append ? kAddFilesAppend : 0u) | (play ? kAddFilesPlayNow : 0u);
  return out;
}

int QuarnGui::SetListener(IGuiListener* listener, bool add) {
  if (!listener) return kErrInvalidParameter;
  LockGuard guard(m_listenerLock);
  if (add) {
    // Not checked for duplicates: a listener added twice is called twice and needs two removals,
    // as each removal erases one entry. The pointer is not counted, so a listener must remove
    // itself before it is destroyed.
    m_listeners.push_back(listener);
    return kOk;
  }
  auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (at == m_listeners.end()) return kErrInvalidParameter;
  m_listeners.erase(at);
  return kOk;
}

int QuarnGui::QueueFiles(const unsigned short* playlist, const StringArrayW& files, uint32_t flags,
                         bool firstNamesPlaylist) {
  if (files.Count() == 0) return kOk;
  AddFilesRequest request;
  // With firstNamesPlaylist the list {"Mix", "a.mp3", "b.mp3"} gives the target "Mix" and first =
  // 1. The name stays in files at index 0, and processing starts at "a.mp3".
  request.playlist = firstNamesPlaylist ? files[0] : TString<unsigned short>(playlist);
  for (int i = 0; i < files.Count(); ++i) request.files.push_back(files[i]);
  request.flags = flags;
  request.first = firstNamesPlaylist ? 1 : 0;
  {
    LockGuard guard(m_queueLock);
    m_queue.push_back(std::move(request));
  }
  // Set after the lock's scope has ended, so the woken worker does not run straight into a lock
  // still held here.
  m_wake.Set();
  return kOk;
}

TString<unsigned short>* QuarnGui::GetAppDirectory(TString<unsigned short>* out) {
  if (out) *out = m_services.executableDirectory;
  return out;
}

// Detach hands the window's count to the caller through *out, which is null when there is no
// application state.
IElement** QuarnGui::CreateInterfaceWindow(IElement** out, IArchive* package, const char* resource,
                                           const unsigned short* interfaceName, const unsigned short* windowName,
                                           IElement* parent, uint32_t flags, IWindowPropertySet* properties) {
  if (!out) return out;
  *out = nullptr;
  if (m_services.appState)
    *out = m_services.appState
               ->CreateInterfaceWindow(package, resource, interfaceName, windowName, parent, flags, properties)
               .Detach();
  return out;
}

intptr_t QuarnGui::HandleMessage(uint32_t message, uintptr_t, intptr_t, bool* handled) {
  // Set for all messages up front and taken back in the default case; a known message with no
  // player behind it still counts as handled and answers 0.
  if (handled) *handled = true;
  PlayerContext* context = m_services.player.get();
  QorPtr<IPlayer> player;
  QorPtr<IPlaylist> playlist;
  const TString<unsigned short> any;
  switch (message) {
    case kMessageMinimiseAll:
      if (m_services.appState)
        for (const QorPtr<IElement>& window : m_services.appState->GetWindows())
          if (window) window->HandleEvent(kEventMinimise, 0, 0, reinterpret_cast<void*>(intptr_t{1}), nullptr, 0, 0);
      return 0;
    case kMessageGetPlayState: {
      PlayerStatus status;
      if (!context || context->GetPlayer(&player, any) < 0 || context->GetPlaylist(&playlist, any) < 0 ||
          player->GetInfo(&status) < 0)
        return 0;
      // Only the play state counts: a stopped player is stopped whatever else its word holds.
      const int32_t state = status.state & 3;
      return state == kChainPaused ? 1 : state == kChainPlaying ? 0 : 2;
    }
    case kMessageGetPlaylistLength:
      if (!context || context->GetPlaylist(&playlist, any) < 0) return 0;
      return playlist->GetCount();
    case kMessageGetPlaylistPosition: {
      PlayerStatus status;
      if (!context || context->GetPlaylist(&playlist, any) < 0 || context->GetPlayer(&player, any) < 0 ||
          player->GetInfo(&status) < 0)
        return 0;
      // The player knows its entry by uid, and the playlist turns that into a position.
      return playlist->GetUIDIndex(status.uid);
    }
    default:
      if (handled) *handled = false;
      return 0;
  }
}

int QuarnGui::RegisterScriptObject(IQorObject* object, bool add) {
  if (!object) return kErrInvalidParameter;
  QorPtr<IScriptObject> script;
  const int asked = object->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr);
  if (asked < 0 || !script) return asked < 0 ? asked : kErrUnknownType;
  IScriptContainer* root = ContainerOf(m_script);
  if (!root) return kErrNotInitialized;
  TString<unsigned short> name;
  script->GetName(name);
  // Removal goes by the object's name, not its identity: the child of that name is removed
  // whichever object it is.
  if (!add) return root->RemoveChild(name) ? kOk : kErrNotFound;
  // A name ":zimbrel" already has keeps its object: the container would hold a second one it
  // could not find by name.
  QorPtr<IScriptObject> present;
  if (m_script->FindChild(name, OutPtr(present))) return kErrAlreadyExists;
  return root->AddChild(script.Get()) ? kOk : kErrUnknown;
}

// The names are listed first because removing children changes the list being walked. The counted
// pointer keeps each child alive past RemoveChild, so it can still be detached.
void QuarnGui::RemoveScriptObjects() {
  IScriptContainer* root = ContainerOf(m_script);
  if (!root) return;
  StringArray<unsigned short> names;
  m_script->ListChildNames(names, kScriptAnyKind, false);
  for (int i = names.Count(); i-- > 0;) {
    QorPtr<IScriptObject> child;
    if (!m_script->FindChild(names[i], OutPtr(child)) || !child) continue;
    root->RemoveChild(names[i]);
    child->Detach(nullptr);
  }
}

void QuarnGui::RefreshInterfaceObjects() {
  QorPtr<IScriptObject> app, interfaces;
  if (m_services.engine && m_services.enumerator &&
      m_services.engine->FindGlobal(TString<unsigned short>(W(u"app")), OutPtr(app)) && app &&
      app->FindChild(TString<unsigned short>(W(u"interfaces")), OutPtr(interfaces)) && interfaces) {
    auto* list = static_cast<IScriptData*>(interfaces->QueryScriptInterface(IID_ScriptData));
    const std::vector<InterfaceInfo> installed = m_services.enumerator->List();
    // Walks from the end, so new objects are appended in reverse: with A, B and C installed and
    // none present, the order is C, B, A. An entry already in the array is left alone, which makes
    // repeated calls add nothing twice.
    for (size_t i = installed.size(); list && i-- > 0;) {
      if (list->IsArray() && list->GetMember(installed[i].uniqueName)) continue;
      QorPtr<IScriptObject> object = NewInterfaceObject(installed[i].uniqueName);
      if (object) list->AppendElement(object.Get());
    }
  }
  // With three listeners the walk calls index 2, then 1, then 0. If the call on 2 removes two
  // entries, one is left: index 1 fails the size test below and index 0 is still called.
  LockGuard guard(m_listenerLock);
  // A listener may remove itself from its call: the walk goes by index over what is left.
  for (size_t i = m_listeners.size(); i-- > 0;)
    if (i < m_listeners.size()) m_listeners[i]->OnGuiEvent(kGuiEventInterfacesChanged, 0, 0);
}

GuiServices* RunningServices() {
  QorPtr<IQuarnGui> face;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, face.Out(), nullptr) != kOk || !face) return nullptr;
  // The count on the GUI object is given back on return. The services are not part of that object,
  // which just refers to them, so the pointer does not depend on the count.
  return &static_cast<QuarnGui*>(face.Get())->Services();
}

}  // namespace gui
