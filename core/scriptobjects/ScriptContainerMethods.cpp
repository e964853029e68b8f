/*
 * Carries out the calls scripts make on the players and playlists containers, and lists them in
 * the tables the container registers. A registry method finds the container and its core through
 * Called, unpacks its arguments, calls the registry with the executor left, and turns the returned
 * code into a result or a reported error. The audio methods need no container: they make an audio
 * system for the call and walk its modules or ask for its default endpoint. Callback needs the
 * container but not its core, so it also works before Init.
 */
#include "core/scriptobjects/ScriptContainerMethods.h"

#include "audio/system/contract/IAudioModule.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/contract/IModuleProperties.h"
#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/playlist/IPlaylist.h"
#include "core/scriptobjects/ScriptContainer.h"
#include "core/scriptobjects/ScriptValueForms.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"

namespace script_container {

namespace {

using core_script::kScriptMissing;
using core_script::Text;

// The trailing dash leads into the error's own text, which Reported adds from the code. The first
// text serves adding and removing alike.
constexpr char16_t kManipulateFailed[] = u"Core::Player or Playlist::Manipilate failed - ";
constexpr char16_t kRenameFailed[] = u"Core::Player/Playlist::Rename failed - ";
constexpr char16_t kListFailed[] = u"Core::Player/Playlist::GetList failed - ";
constexpr char16_t kMakeTempFailed[] = u"Core::Player/Playlist::MakeTemp failed - ";
constexpr char16_t kCombineFailed[] = u"MPlaylist::Rename failed - ";
constexpr char16_t kIdleScanFailed[] = u"Core::Player/Playlist::SetIdleScan failed - ";

// The container a call was made on, and the core it follows; both counted.
class Called {
 public:
  // CalledObject answers a counted face as a bare pointer. GetInterface made it from an
  // IScriptRegistryContainer*, so it must be cast to that very type before Container() casts it
  // down to the class. Without a face the core stays null and the destructor has nothing to
  // release.
  explicit Called(const ScriptCallContext* context)
      : m_face(static_cast<IScriptRegistryContainer*>(core_script::CalledObject(context, IID_ScriptContainerHost))) {
    if (m_face) m_core = Container().Core();
  }
  ~Called() {
    m_core.Reset();
    if (m_face) m_face->Release();
  }
  Called(const Called&) = delete;
  Called& operator=(const Called&) = delete;

  // A container, and Init has given it its core.
  explicit operator bool() const { return m_face && m_core; }
  ScriptContainer& Container() const { return *static_cast<ScriptContainer*>(m_face); }
  IMediaCore* Core() const { return m_core.Get(); }
  bool Players() const { return Container().GetKind() == ScriptContainer::Kind::kPlayers; }

  // f(registry) with the script executor left.
  template <class F>
  int WithRegistry(const ScriptCallContext* context, F f) const {
    // The pause ends when this function returns, so the methods unpack their arguments before the
    // call and write their result after it. f is compiled for both registries and may use only
    // what they share.
    ScriptExecutorPause pause(context->engine);
    if (Players()) return f(*m_core->GetPlayerManager());
    return f(*m_core->GetPlaylistManager());
  }
  // f(the playlist registry) with the script executor left (methods only
  // "playlists" has).
  template <class F>
  int WithPlaylists(const ScriptCallContext* context, F f) const {
    ScriptExecutorPause pause(context->engine);
    return f(*m_core->GetPlaylistManager());
  }

 private:
  IScriptRegistryContainer* m_face;
  QorPtr<IMediaCore> m_core;
};

// The answer of a registry call: the result text, or the failure text with
// the error's.
int Answer(const ScriptCallContext* context, int code, const Text& result, const char16_t* failure) {
  // Only negative codes are failures: a code of 1 is answered with the result text just as 0 is,
  // and the script does not see the difference.
  if (code < 0) return core_script::Reported(context, failure, code);
  core_script::SetResult(context, result);
  return kOk;
}

// AddPlayer and AddPlaylist (selector 1), RemovePlayer and RemovePlaylist
// (selector 0).
int Manipulate(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &name) < 0) return kScriptBadArguments;
  const bool add = context->selector == 1;
  // The container's child is not touched here. The registry tells its listener on this same
  // thread, so OnRegistryChanged has run Added or Removed by the time the script reads "done".
  const int rc = called.WithRegistry(context, [&](auto& registry) { return registry.Manipulate(name, add); });
  return Answer(context, rc, Text(W(u"done")), kManipulateFailed);
}

int Rename(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text oldName, newName;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &oldName, &newName) < 0) return kScriptBadArguments;
  // The old name comes first in the script's arguments. As with Manipulate, the child gets its new
  // name through the listener, not from this method.
  const int rc = called.WithRegistry(context, [&](auto& registry) { return registry.Rename(oldName, newName); });
  return Answer(context, rc, Text(W(u"renamed")), kRenameFailed);
}

int GetList(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  // The names are gathered in a local list while the executor is left; the script's result is
  // filled only after it is back.
  StringArray<unsigned short> names;
  const int rc = called.WithRegistry(context, [&](auto& registry) { return registry.GetList(&names); });
  if (rc < 0) return core_script::Reported(context, kListFailed, rc);
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  // The entries are appended without member names, in the registry's order. An empty registry
  // leaves the result without entries and still counts as success.
  for (const Text& name : names) core_script::AppendText(result, nullptr, name);
  return kOk;
}

int MakeTemp(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text base, name;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &base) < 0) return kScriptBadArguments;
  const int rc = called.WithRegistry(context, [&](auto& registry) { return registry.MakeTemp(base, &name); });
  // The script gets the name the registry wrote to name, which need not be the base it passed in;
  // on failure name is ignored.
  return Answer(context, rc, name, kMakeTempFailed);
}

// The target's entries followed (or, without append, replaced) by the
// source's. The copy reads the source as it stands at one moment and takes
// only one playlist's lock at a time, so no lock of the source is held
// around it (two combinations in opposite directions would wait for each
// other for ever).
int CombinePlaylists(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text target, source;
  // The flag starts as true, so entries are appended unless the unpacking sets it to false.
  bool append = true;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWb"), &target, &source, &append) < 0) return kScriptBadArguments;
  const int rc = called.WithPlaylists(context, [&](IPlaylistManager& registry) {
    IPlaylist* to = nullptr;
    IPlaylist* from = nullptr;
    int found = registry.Find(target, &to);
    // Each playlist is held as soon as it is looked up, so every way out gives it back. If the
    // target exists and the source does not, the second Find makes found negative, CopyFrom is not
    // reached, and the target's count is still released.
    QorPtr<IPlaylist> heldTarget(to);
    if (found >= 0) found = registry.Find(source, &from);
    QorPtr<IPlaylist> heldSource(from);
    if (found < 0) return found;
    return to->CopyFrom(from, append);
  });
  return Answer(context, rc, Text(W(u"combined")), kCombineFailed);
}

// The idle scan of every playlist: "quick" and "thorough" with the start
// flag, "none" stops (compared without regard to case).
int SetIdleScan(ScriptCallContext* context) {
  Called called(context);
  if (!called) return kScriptMissing;
  Text type;
  bool start = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WB"), &type, &start) < 0) return kScriptBadArguments;
  // The word is checked before the registry is called, so an unknown one changes nothing.
  // "thorough" with true calls SetIdleScan(true, true), "quick" with true calls it with (false,
  // true), and "none" gives (false, false) whatever flag came with it.
  bool thorough = false;
  if (CompareTextWithA(type, "thorough", TextCase::Ignore) == 0) {
    thorough = true;
  } else if (CompareTextWithA(type, "none", TextCase::Ignore) == 0) {
    start = false;
  } else if (CompareTextWithA(type, "quick", TextCase::Ignore) != 0) {
    return core_script::Reported(context, u"Valid idle scan types are 'none', 'quick' or 'thorough'.");
  }
  const int rc =
      called.WithPlaylists(context, [&](IPlaylistManager& registry) { return registry.SetIdleScan(thorough, start); });
  return Answer(context, rc, Text(W(u"set")), kIdleScanFailed);
}

int Callback(ScriptCallContext* context) {
  // The face is held until CallbackMethod returns, because the callback list is a member of the
  // container. A call on some other object passes a null list on.
  QorPtr<IScriptRegistryContainer> face(
      static_cast<IScriptRegistryContainer*>(core_script::CalledObject(context, IID_ScriptContainerHost)));
  ScriptCallbackList* callbacks = face ? &static_cast<ScriptContainer*>(face.Get())->Callbacks() : nullptr;
  return core_script::CallbackMethod(context, callbacks);
}

// The audio system's modules ----------------------------------------------

// A fresh audio system for one call, counted; null when there is none.
QorPtr<IAudioSystem> AudioSystem() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, &made, nullptr) != kOk)
    return QorPtr<IAudioSystem>();
  return QorPtr<IAudioSystem>(static_cast<IAudioSystem*>(made));
}

// The module's text property, false when it lacks it.
bool ModuleText(IAudioModule* module, const char16_t* name, Text* out) {
  void* face = nullptr;
  // The face is asked for counted and released on return, so the module's own count ends as it
  // was. A module without the face and one whose GetString fails both answer false.
  if (module->QueryInterface(IID_ModuleProperties, &face, true, nullptr) != kOk || !face) return false;
  QorPtr<IModuleProperties> properties(static_cast<IModuleProperties*>(face));
  return properties->GetString(W(name), out) >= 0;
}

using Walk = int (IAudioSystem::*)(IAudioModule**, Guid*);

// Calls f(module, class ID) for each module of one kind, in the walk's
// order, until f answers true or the walk ends (a null module or an error).
template <class F>
void WalkModules(IAudioSystem* system, Walk walk, F f) {
  // Both variables go back into each step as the step before left them, so f must not release the
  // module it is shown. When f stops the walk, module is still set and is released below; a walk
  // that ended with null leaves nothing to release.
  IAudioModule* module = nullptr;
  Guid classId = kNullGuid;
  while ((system->*walk)(&module, &classId) >= 0 && module)
    if (f(module, classId)) break;
  // The walk holds the module it answered last.
  if (module) module->Release();
}

// The modules of one kind that name and describe themselves, each a value
// with members "name", "description" and "factoryID" (its class ID without
// braces); the failure text when there is none.
int ModuleList(ScriptCallContext* context, Walk walk, const char16_t* failure) {
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  IScriptData* result = core_script::DataOf(context->result);
  if (!result) return kScriptMissing;
  int listed = 0;
  {
    // The audio system goes at the end of the inner block, before the pause does, so its release
    // also happens with the executor left.
    ScriptExecutorPause pause(context->engine);
    if (QorPtr<IAudioSystem> system = AudioSystem()) {
      WalkModules(system.Get(), walk, [&](IAudioModule* module, const Guid& classId) {
        // Both texts are read before an entry is appended, so a module lacking either leaves no
        // half-filled value behind. Answering false moves the walk on to the next module.
        Text name, description;
        if (!ModuleText(module, u"modulename", &name) || !ModuleText(module, u"moduledescription", &description))
          return false;
        IScriptData* entry = core_script::AppendValue(result, nullptr);
        core_script::AppendText(entry, u"name", name);
        core_script::AppendText(entry, u"description", description);
        Text id;
        id.AssignA(classId.ToStringA().Chars());
        core_script::AppendText(entry, u"factoryID", id);
        ++listed;
        return false;
      });
    }
  }
  // An audio system that could not be made ends here too, with the same text as an empty walk. Of
  // three modules, one without a description, two are listed and the call succeeds.
  if (listed == 0) return core_script::Reported(context, failure);
  return kOk;
}

int GetEndpointList(ScriptCallContext* context) {
  return ModuleList(context, &IAudioSystem::GetNextEndpoint, u"No endpoints found");
}
int GetStreamList(ScriptCallContext* context) {
  return ModuleList(context, &IAudioSystem::GetNextStreamReader, u"No streams found");
}
// What scripts know as filters are the audio system's decoders; the audio system's own filters are
// listed by GetDSPList.
int GetFilterList(ScriptCallContext* context) {
  return ModuleList(context, &IAudioSystem::GetNextDecoder, u"No streams found");
}
int GetDSPList(ScriptCallContext* context) {
  return ModuleList(context, &IAudioSystem::GetNextFilter, u"No streams found");
}
// For scripts, the miscellaneous modules are the audio system's writers.
int GetMiscAudioList(ScriptCallContext* context) {
  return ModuleList(context, &IAudioSystem::GetNextWriter, u"No misc. audio plugins found");
}

int QueryDefaultEndpoint(ScriptCallContext* context) {
  if (core_script::HasArguments(context)) return kScriptBadArguments;
  Text name;
  bool named = false;
  {
    ScriptExecutorPause pause(context->engine);
    if (QorPtr<IAudioSystem> system = AudioSystem()) {
      IAudioModule* module = nullptr;
      if (system->CreateDefaultEndpoint(&module) >= 0 && module) {
        // The name is copied out before the module is released, so it can be answered after the
        // audio system has gone.
        named = ModuleText(module, u"modulename", &name);
        module->Release();
      }
    }
  }
  // One report covers three cases: no audio system, no default endpoint, and a default endpoint
  // without a "modulename".
  if (!named) return core_script::Reported(context, u"Default endpoint is invalid");
  core_script::SetResult(context, name);
  return kOk;
}

// The first endpoint whose "modulename" is the name (without regard to
// case) becomes the default; the audio system's answer is the method's.
int SelectDefaultEndpoint(ScriptCallContext* context) {
  Text wanted;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &wanted) < 0) return kScriptBadArguments;
  // Two variables are needed because rc stays kOk when no endpoint matches; found alone tells that
  // case from a successful change.
  bool found = false;
  int rc = kOk;
  {
    ScriptExecutorPause pause(context->engine);
    if (QorPtr<IAudioSystem> system = AudioSystem()) {
      WalkModules(system.Get(), &IAudioSystem::GetNextEndpoint, [&](IAudioModule* module, const Guid& classId) {
        Text name;
        if (!ModuleText(module, u"modulename", &name) || CompareTextW(name.Chars(), wanted.Chars(), false) != 0)
          return false;
        found = true;
        rc = system->SetDefaultEndpoint(classId);
        // The walk ends at the first match even if setting it failed, so a later endpoint of the
        // same name is not tried.
        return true;
      });
    }
  }
  if (!found) return core_script::Reported(context, u"Endpoint not found");
  if (rc < 0) return core_script::ReportedError(context, rc);
  core_script::SetResult(context, u"set");
  return kOk;
}

// A row holds the script's name for the method, its help path, the function and, where one
// function serves two names, the selector that tells them apart. These rows are registered by
// Build, before there is a core, so none of them may depend on one.
constexpr core_script::Method kPlayersOwn[] = {
    {u"GetEndpointList", u"/zimbrel/help/players/GetEndpointList", &GetEndpointList},
    {u"GetStreamList", u"/zimbrel/help/players/GetsSreamList", &GetStreamList},
    {u"GetFilterList", u"/zimbrel/help/players/GetFilterList", &GetFilterList},
    {u"GetDSPList", u"/zimbrel/help/players/GetDSPList", &GetDSPList},
    {u"GetMiscAudioList", u"/zimbrel/help/players/GetMiscAudioList", &GetMiscAudioList},
    {u"QueryDefaultEndpoint", u"/zimbrel/help/players/QueryDefaultEndpoint", &QueryDefaultEndpoint},
    {u"SelectDefaultEndpoint", u"/zimbrel/help/players/SelectDefaultEndpoint", &SelectDefaultEndpoint},
    {u"RegisterCallback", u"/zimbrel/help/players/RegisterCallback", &Callback, 1},
    {u"UnregisterCallback", u"/zimbrel/help/players/UnregisterCallback", &Callback, 0},
};

constexpr core_script::Method kPlaylistsOwn[] = {
    {u"RegisterCallback", u"/zimbrel/help/playlists/RegisterCallback", &Callback, 1},
    {u"UnregisterCallback", u"/zimbrel/help/playlists/UnregisterCallback", &Callback, 0},
};

// The functions are shared with the playlists table under other names; Called::Players picks the
// registry at the time of the call. The selectors must stay 1 for adding and 0 for removing, as
// Manipulate compares with 1.
constexpr core_script::Method kPlayersRegistry[] = {
    {u"AddPlayer", u"/zimbrel/help/players/AddPlayer", &Manipulate, 1},
    {u"RemovePlayer", u"/zimbrel/help/players.removeplayer", &Manipulate, 0},
    {u"RenamePlayer", u"/zimbrel/help/players/RenamePlayer", &Rename},
    {u"GetPlayerList", u"/zimbrel/help/players/GetPlayerList", &GetList},
    {u"MakeTempPlayer", u"/zimbrel/help/players/MakeTempPlayer", &MakeTemp},
};

// The last two rows go to the playlist registry whatever the container's kind, so they belong in
// this table only.
constexpr core_script::Method kPlaylistsRegistry[] = {
    {u"AddPlaylist", u"/zimbrel/help/playlists/AddPlaylist", &Manipulate, 1},
    {u"RemovePlaylist", u"/zimbrel/help/playlists/RemovePlaylist", &Manipulate, 0},
    {u"RenamePlaylist", u"/zimbrel/help/playlists/RenamePlayList", &Rename},
    {u"GetPlaylistList", u"/zimbrel/help/playlists/GetPlaylistList", &GetList},
    {u"MakeTempPlaylist", u"/zimbrel/help/playlists/MakeTempPlaylist", &MakeTemp},
    {u"CombinePlaylists", u"/zimbrel/help/playlists/CombinePlaylists", &CombinePlaylists},
    {u"SetIdleScan", u"/zimbrel/help/playlists/SetIdleScan", &SetIdleScan},
};

// The count comes from the array's type, so a row added to a table is counted without further
// change: kPlaylistsOwn has two rows and gives a count of 2.
template <int N>
constexpr Table TableOf(const core_script::Method (&methods)[N]) {
  return {methods, N};
}

}  // namespace

// The tables are made at the first call and last as long as the program, so the references
// answered here stay valid for the caller.
const Table& OwnMethods(bool players) {
  static const Table kPlayers = TableOf(kPlayersOwn), kPlaylists = TableOf(kPlaylistsOwn);
  return players ? kPlayers : kPlaylists;
}

const Table& RegistryMethods(bool players) {
  static const Table kPlayers = TableOf(kPlayersRegistry), kPlaylists = TableOf(kPlaylistsRegistry);
  return players ? kPlayers : kPlaylists;
}

}  // namespace script_container
