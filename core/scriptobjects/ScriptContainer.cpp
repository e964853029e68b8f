/*
 * Keeps a script container's children in step with a registry of players or playlists. Build makes
 * the script object; Init then takes the core, subscribes to the registry and replays its present
 * entries as additions. From then on a registry change arrives in OnRegistryChanged and goes to
 * Added, Removed or Renamed. These read or change the child list under m_childLock, and update the
 * script tree and fire the callbacks with that lock released. Build must come before Init, which
 * refuses to run without the script object.
 */
#include "core/scriptobjects/ScriptContainer.h"

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/scriptobjects/ScriptContainerMethods.h"
#include "core/scriptobjects/ScriptMethods.h"
#include "core/scriptobjects/ScriptPlayerObject.h"
#include "core/scriptobjects/ScriptPlaylistObject.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "framework/foundation/PathUtils.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = ScriptContainer::Text;

IScriptContainer* ContainerOf(IScriptObject* script) {
  return script ? static_cast<IScriptContainer*>(script->QueryScriptInterface(IID_ScriptContainer)) : nullptr;
}

// The script object an engine's extensions answer, uncounted (the engine
// holds it).
IScriptObject* ScriptOfEngine(IQorObject* engine) {
  void* face = nullptr;
  if (engine->QueryInterface(IID_ScriptObject, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<IScriptObject*>(face);
}

// The extension of the engine that answers Face, counted: the one made
// before (a container over the same registry made it) or a new one.
template <class Object, class Engine>
typename Object::FaceType* ExtensionOf(Engine* engine) {
  void* face = nullptr;
  if (engine->QueryInterface(Object::kFaceIid, &face, true, nullptr) == kOk && face)
    return static_cast<typename Object::FaceType*>(face);
  void* host = nullptr;
  if (engine->QueryInterface(IID_ExtensionHost, &host, false, nullptr) != kOk || !host) return nullptr;
  Object* made = Object::Make(static_cast<IExtensionHost*>(host));
  if (!made) return nullptr;
  // The first query hands back a counted face, so a new object is counted too and the caller
  // releases both alike.
  made->AddRef();
  return made;
}

}  // namespace

// A child made by CreateChild has one of the two pointers set, so a single branch runs; a child
// with neither gives the empty name.
Text ScriptContainer::Child::Name() const {
  Text name;
  if (player) player->GetName(&name);
  if (playlist) playlist->GetName(&name);
  return name;
}

void ScriptContainer::Child::SetName(const Text& name) const {
  if (player) player->SetName(name);
  if (playlist) playlist->SetName(name);
}

void ScriptContainer::Child::Detach() const {
  if (player) player->Detach();
  if (playlist) playlist->Detach();
}

void ScriptContainer::Child::Release() const {
  if (player) player->Release();
  if (playlist) playlist->Release();
}

// f is instantiated for both registry types, so it may use only calls that both have, and must
// return the same type from each.
template <class F>
auto ScriptContainer::WithRegistry(IMediaCore* core, F f) {
  if (m_kind == Kind::kPlayers) return f(*core->GetPlayerManager());
  return f(*core->GetPlaylistManager());
}

bool ScriptContainer::Build() {
  const bool players = m_kind == Kind::kPlayers;
  const char16_t* name = players ? u"players" : u"playlists";
  const char16_t* className = players ? u"Script players Container Object" : u"Script playlists Container Object";
  const script_container::Table& own = script_container::OwnMethods(players);
  m_script = core_script::MakeScriptObject(this, {name, className}, own.methods, own.count);
  return m_script != nullptr;
}

ScriptContainer::~ScriptContainer() {
  IMediaCore* core = nullptr;
  {
    // The pointer is taken out under the lock, so Core() answers null from here on; the count
    // behind it is given back at the very end, after the registry has been used.
    std::lock_guard<std::mutex> guard(m_coreLock);
    core = m_core;
    m_core = nullptr;
  }
  // First of all: a change on another thread finishes before the listener
  // leaves, and none comes after.
  if (core) WithRegistry(core, [this](auto& registry) { return registry.SetListener(this, false); });
  for (const Child& child : m_children) child.Release();
  m_children.clear();
  ReleaseExtensions();
  if (core) core->Release();
}

void* ScriptContainer::GetInterface(const Guid& iid) {
  return iid == IID_ScriptContainerHost ? static_cast<IScriptRegistryContainer*>(this) : nullptr;
}

QorPtr<IMediaCore> ScriptContainer::Core() {
  std::lock_guard<std::mutex> guard(m_coreLock);
  // Counting under the lock keeps the destructor from releasing the core between the read and the
  // AddRef.
  if (m_core) m_core->AddRef();
  return QorPtr<IMediaCore>(m_core);
}

int ScriptContainer::ChildCount() {
  std::lock_guard<std::mutex> guard(m_childLock);
  return static_cast<int>(m_children.size());
}

int ScriptContainer::Init(IMediaCore* core) {
  if (!core) return kErrInvalidParameter;
  if (!m_script) return kErrLibraryMissing;
  {
    std::lock_guard<std::mutex> guard(m_coreLock);
    // A second Init leaves the first core and its children as they are.
    if (m_core) return kErrAlreadyInitialized;
    core->AddRef();
    m_core = core;
  }
  StringArray<unsigned short> names;
  WithRegistry(core, [&](auto& registry) {
    // Listening starts before the list is read, so an entry added in between is not missed. The
    // core is already stored by now, because CreateChild fetches it through Core().
    registry.SetListener(this, true);
    return registry.GetList(&names);
  });
  // An entry added between the two calls comes twice: its second child is
  // dropped as a duplicate.
  for (const Text& name : names) OnRegistryChanged(kRegistryAdded, name, Text());
  const script_container::Table& registry = script_container::RegistryMethods(m_kind == Kind::kPlayers);
  core_script::RegisterMethods(m_script, registry.methods, registry.count);
  return kOk;
}

// Names are read from the children at each search, so no index needs updating after a renaming.
// With children "Main" and "Second", "SECOND" gives 1 and "Third" gives -1.
int ScriptContainer::IndexLocked(const Text& name) const {
  for (size_t i = 0; i < m_children.size(); ++i)
    if (CompareTextW(m_children[i].Name().Chars(), name.Chars(), false) == 0) return static_cast<int>(i);
  return -1;
}

void ScriptContainer::OnRegistryChanged(int32_t change, const Text& name, const Text& newName) {
  // A change told while the container is going finds nothing to do.
  if (!TryAddRef()) return;
  // The count taken above keeps the container alive through the callbacks, even if a script they
  // run drops the last other reference.
  switch (change) {
    case kRegistryAdded:
      Added(name);
      break;
    case kRegistryRemoved:
      Removed(name);
      break;
    case kRegistryRenamed:
      Renamed(name, newName);
      break;
    default:
      break;
  }
  Release();
}

bool ScriptContainer::CreateChild(const Text& name, Child* out) {
  QorPtr<IMediaCore> core = Core();
  if (!core) return false;
  if (m_kind == Kind::kPlayers) {
    IPlayer* found = nullptr;
    if (core->GetPlayerManager()->Find(name, &found) < 0 || !found) return false;
    // This gives back the count from Find on return. The entry stays held through the child's
    // extension, whose AddRef counts the engine.
    QorPtr<IPlayer> player(found);
    out->player = ExtensionOf<ScriptPlayerObject>(found);
    if (!out->player) return false;
    out->player->Attach(found, core.Get());
    out->script = ScriptOfEngine(found);
  } else {
    IPlaylist* found = nullptr;
    if (core->GetPlaylistManager()->Find(name, &found) < 0 || !found) return false;
    QorPtr<IPlaylist> playlist(found);
    out->playlist = ExtensionOf<ScriptPlaylistObject>(found);
    if (!out->playlist) return false;
    out->playlist->Attach(found, core.Get());
    out->script = ScriptOfEngine(found);
  }
  if (!out->script) {
    out->Release();
    return false;
  }
  // The name must be set before Added hands the script object to the container, which finds
  // children by the name they had when added.
  out->SetName(name);
  out->script->Attach(nullptr);
  return true;
}

void ScriptContainer::Added(const Text& name) {
  Child child;
  if (CreateChild(name, &child)) {
    bool listed = false;
    {
      std::lock_guard<std::mutex> guard(m_childLock);
      // The search and the insertion share one hold of the lock, so of two announcements of one
      // entry only the first is listed. The second gives back its own count and leaves the script
      // tree alone.
      listed = IndexLocked(name) >= 0;
      if (!listed) m_children.push_back(child);
    }
    if (listed)
      child.Release();
    else if (IScriptContainer* container = ContainerOf(m_script))
      container->AddChild(child.script);
  }
  QorPtr<IScriptObject> value = core_script::NewValue();
  if (IScriptData* data = core_script::DataOf(value.Get())) data->SetText(name);
  m_callbacks.Fire(Text(W(u"Added")), value.Get());
}

void ScriptContainer::Removed(const Text& name) {
  Child gone;
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(m_childLock);
    const int at = IndexLocked(name);
    if (at >= 0) {
      // The list's count passes to this copy, so the Release below is the one that gives it back.
      gone = m_children[static_cast<size_t>(at)];
      m_children.erase(m_children.begin() + at);
      found = true;
    }
  }
  if (found) {
    if (IScriptContainer* container = ContainerOf(m_script)) container->RemoveChildObject(gone.script);
    // Release must stay last: gone.script is uncounted and lives by the count that Release gives
    // up.
    gone.Detach();
    gone.script->Detach(nullptr);
    gone.Release();
  }
  QorPtr<IScriptObject> value = core_script::NewValue();
  if (IScriptData* data = core_script::DataOf(value.Get())) data->SetText(name);
  m_callbacks.Fire(Text(W(u"Removed")), value.Get());
}

void ScriptContainer::Renamed(const Text& oldName, const Text& newName) {
  Child renamed;
  {
    std::lock_guard<std::mutex> guard(m_childLock);
    const int at = IndexLocked(oldName);
    // This copy borrows the list's count and so is not released here. SetName below works on the
    // extension both share, so IndexLocked finds the new name without a write to m_children.
    if (at >= 0) renamed = m_children[static_cast<size_t>(at)];
  }
  if (renamed.script) {
    // The container finds its children by the names they had when they
    // were added: the child leaves and comes back under its new name.
    IScriptContainer* container = ContainerOf(m_script);
    if (container) container->RemoveChildObject(renamed.script);
    renamed.SetName(newName);
    if (container) container->AddChild(renamed.script);
  }
  QorPtr<IScriptObject> value = core_script::NewValue();
  if (IScriptData* data = core_script::DataOf(value.Get())) {
    // Added and Removed pass the name as the value's own text; a renaming from "Main" to "Second"
    // passes two members, oldname "Main" and newname "Second".
    core_script::AppendText(data, u"oldname", oldName);
    core_script::AppendText(data, u"newname", newName);
  }
  m_callbacks.Fire(Text(W(u"Renamed")), value.Get());
}
