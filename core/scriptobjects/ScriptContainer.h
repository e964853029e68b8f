// ScriptContainer: the players and playlists script containers
// (IScriptRegistryContainer.h), one class told apart by its kind: the name
// ("players" or "playlists", class "Script players Container Object" ...),
// the child it makes for an entry and its methods (ScriptContainerMethods.cpp).
//
// Faces: IScriptRegistryContainer (the primary table), the host face; every
// other interface from the extensions, newest first: the markup module's
// aggregated script object (IScriptObject), then the container's own private
// face IID_ScriptContainerHost, by which its methods find it.
//
// A removal or renaming finds its child by name as the registry does,
// without regard to case (the registry hands on the name its caller gave),
// and takes the child's own script object out of the container, so no
// child outlives its entry even when two entries share a script name (the
// empty name and "default").
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/managers/IRegistryListener.h"
#include "core/scriptobjects/IScriptRegistryContainer.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "framework/foundation/TString.h"

class IMediaCore;
class IPlayerManager;
class IPlaylistManager;
class IScriptObject;
class IScriptPlayer;
class IScriptPlaylist;

// {0B7E3F52-6C1D-4A8E-9F27-D43A15C8E6B0}: the container's private face (its
// IScriptRegistryContainer, counted), answered to nobody but its methods.
inline constexpr Guid IID_ScriptContainerHost = {
    0x0B7E3F52, 0x6C1D, 0x4A8E, {0x9F, 0x27, 0xD4, 0x3A, 0x15, 0xC8, 0xE6, 0xB0}};

class ScriptContainer final
    : public ExtensionHostObject<ScriptContainer, IScriptRegistryContainer, IExtensionHost, OwnExtension>,
      private IRegistryListener {
 public:
  using Text = TString<unsigned short>;
  enum class Kind { kPlayers, kPlaylists };

  explicit ScriptContainer(Kind kind) : m_kind(kind) {}
  // The second step of construction, once counted: the script object and,
  // for "players", its audio-module methods. False without the markup module.
  bool Build();

  int Init(IMediaCore* core) override;
  void* GetInterface(const Guid& iid) override;

  Kind GetKind() const { return m_kind; }
  // For the methods: the core Init was given, counted (null before Init).
  QorPtr<IMediaCore> Core();
  ScriptCallbackList& Callbacks() { return m_callbacks; }
  // The number of children (for tests and the players' list).
  int ChildCount();

 private:
  friend class ExtensionHostObject<ScriptContainer, IScriptRegistryContainer, IExtensionHost, OwnExtension>;
  static constexpr int kNoFaceAnswer = kErrUnknownType;
  ~ScriptContainer();

  // One child: the entry's script object, counted through its engine.
  struct Child {
    IScriptPlayer* player = nullptr;
    IScriptPlaylist* playlist = nullptr;
    IScriptObject* script = nullptr;  // the child's own, uncounted
    Text Name() const;
    void SetName(const Text& name) const;
    void Detach() const;
    void Release() const;
  };

  void OnRegistryChanged(int32_t change, const Text& name, const Text& newName) override;
  // The child of the named entry, made (or found on its engine) and
  // attached; false when the entry or its object cannot be had.
  bool CreateChild(const Text& name, Child* out);
  void Added(const Text& name);
  void Removed(const Text& name);
  void Renamed(const Text& oldName, const Text& newName);
  // The index of the first child named name without regard to case, -1 for
  // none; with m_childLock held.
  int IndexLocked(const Text& name) const;
  // Calls f(registry) with the registry of the container's kind.
  template <class F>
  auto WithRegistry(IMediaCore* core, F f);

  const Kind m_kind;
  ScriptCallbackList m_callbacks;
  IScriptObject* m_script = nullptr;  // the extension's face, uncounted
  std::mutex m_coreLock;              // guards m_core
  IMediaCore* m_core = nullptr;       // counted, from Init
  std::mutex m_childLock;             // guards m_children
  std::vector<Child> m_children;      // in the order they were added
};
