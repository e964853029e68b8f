// ScriptExtension: what the script objects of players and playlists share
// (IScriptPlayer.h, IScriptPlaylist.h): an extension of the engine it
// belongs to, newest above the markup module's aggregated script object that
// carries its methods, with the entry's raw name and the callbacks scripts
// register for its events.
//
//   class ScriptPlaylistObject final : public ScriptExtension<IScriptPlaylist, IID_ScriptPlaylist> { ... };
//
// Identity: slots 0-2 of both the face and the extension are the engine's,
// so the assembly has one identity and one count; GetInterface answers Face
// for iid (the methods find the object through it). The extension's own
// count is held by the engine's extension list; it is destroyed when the
// engine releases it.
//
// Threading: the name has a lock of its own; the script object is made
// before the object is shared and never changes.
#pragma once

#include <atomic>

#include "core/scriptobjects/ScriptMethods.h"
#include "framework/IExtension.h"
#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "zml/script/IScriptObject.h"

template <class Face, const Guid& kIid>
class ScriptExtension : public Face, public IExtension {
 public:
  using Text = TString<unsigned short>;
  using FaceType = Face;
  static constexpr const Guid& kFaceIid = kIid;

  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return m_host->QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return m_host->AddRef(); }
  int Release() override { return m_host->Release(); }
  void* GetInterface(const Guid& iid) override { return iid == kIid ? static_cast<Face*>(this) : nullptr; }
  int OwnAddRef() override { return m_ownRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
  int OwnRelease() override {
    const int left = m_ownRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  int GetName(Text* out) override {
    if (!out) return kErrInvalidParameter;
    LockGuard guard(m_nameLock);
    *out = m_name;
    return kOk;
  }
  int SetName(const Text& name) override {
    {
      LockGuard guard(m_nameLock);
      m_name = name;
    }
    m_script->SetName(core_script::ScriptNameOf(name));
    return kOk;
  }

  ScriptCallbackList& Callbacks() { return m_callbacks; }
  IScriptObject* Script() const { return m_script; }

 protected:
  explicit ScriptExtension(IExtensionHost* host) : m_host(host) {}
  virtual ~ScriptExtension() = default;
  ScriptExtension(const ScriptExtension&) = delete;
  ScriptExtension& operator=(const ScriptExtension&) = delete;

  // The script object (named "default") with its methods, then this object
  // above it as the host's newest extension: the host asks its newest
  // extension first, and this one answers only kIid. False when either
  // cannot be added (the object is then the caller's to delete).
  bool Build(const char16_t* className, const core_script::Method* methods, int count) {
    m_script = core_script::MakeScriptObject(m_host, {u"default", className}, methods, count);
    return m_script && m_host->AddExtension(static_cast<IExtension*>(this)) == kOk;
  }

  IExtensionHost* const m_host;  // the engine, not counted: the object is part of it
  ScriptCallbackList m_callbacks;
  IScriptObject* m_script = nullptr;  // the aggregated script object, uncounted

 private:
  std::atomic<int32_t> m_ownRefs{0};
  CriticalSection m_nameLock;
  Text m_name;
};

namespace core_script {

// The object a method was called on, found through the engine the call's
// object belongs to and counted for the call; false when there is none or
// it is not attached (Object::Attached).
template <class Extension>
class CalledExtension {
 public:
  explicit CalledExtension(const ScriptCallContext* context)
      : m_face(static_cast<typename Extension::FaceType*>(CalledObject(context, Extension::kFaceIid))) {}
  ~CalledExtension() {
    if (m_face) m_face->Release();
  }
  CalledExtension(const CalledExtension&) = delete;
  CalledExtension& operator=(const CalledExtension&) = delete;

  explicit operator bool() const { return m_face && Object().Attached(); }
  Extension& Object() const { return *static_cast<Extension*>(m_face); }

 private:
  typename Extension::FaceType* m_face;
};

}  // namespace core_script
