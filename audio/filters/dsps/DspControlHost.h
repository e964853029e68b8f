// What both script control objects (EqualizerControl, PitchAmpBalControl) are
// made of: an extension host (ExtensionHostObject) that is its own first
// extension and carries the aggregated script object of the markup module;
// the preference position of the control's section; the native listeners and
// the change callbacks of scripts; and the IDspControl slots they share.
//
//   class EqualizerControl final : public DspControl<EqualizerControl, IExtensionHost, IDspControlPeer> {
//     static constexpr Face kFaces[] = {Face::Of<IDspControlPeer>(IID_DspControlPeer)};
//   };
//
// Identity: the host answers IID_ExtensionHost; every other interface comes
// from the extensions, newest first: the script object (IScriptObject,
// IScriptContainer), then the control's own extension (IDspControl,
// IID_DspScriptHost, the library's private face its script methods find the
// control by, and the faces of Self::kFaces). The script object counts on
// the host, so the whole is one object with one count.
//
// Lifetime: an attached script object is held by its parent container and by
// the engine's handle table, both counting on the host; Detach takes it out
// of both, so the control ends with the last reference of its owner.
//
// Threading: the parts are made by Init before the control is shared; after
// that the extension list is only read. The listener list and the change
// callbacks lock themselves; Tell runs listeners and scripts on the calling
// thread, outside every lock of the control.
#pragma once

#include <new>

#include "audio/filters/dsps/IDspParamListener.h"
#include "core/player/IDspControl.h"
#include "framework/IExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/ListenerList.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptCallbackList.h"
#include "zml/script/IScriptContainer.h"

class IPrefs;
class DspControlParts;

// {0149ECF5-9A3A-42C7-B18B-301FB6111461}: this library's own face of a
// control, through which a script method reaches the control it was called
// on (and learns that it still exists).
inline constexpr Guid IID_DspScriptHost = {
    0x0149ECF5, 0x9A3A, 0x42C7, {0xB1, 0x8B, 0x30, 0x1F, 0xB6, 0x11, 0x14, 0x61}};

class DspScriptHost : public IDspControl {
 public:
  virtual DspControlParts& Parts() = 0;  // 6

 protected:
  ~DspScriptHost() = default;
};

// A script method of the control: name, help key and the callback's selector.
struct DspScriptMethod {
  const char16_t* name;
  const char16_t* help;
  ScriptMethodCallback callback;
  int32_t selector;
};

class DspControlParts {
 public:
  using Text = TString<unsigned short>;

  DspControlParts() = default;
  ~DspControlParts();
  DspControlParts(const DspControlParts&) = delete;
  DspControlParts& operator=(const DspControlParts&) = delete;

  // Makes the script object (named, with the class chain and version 1.0) as
  // an extension of the host and registers the methods on it. False when the
  // markup module or the preference service cannot be had.
  bool Init(IExtensionHost* host, const char16_t* name, const char16_t* className, const DspScriptMethod* methods,
            int methodCount);

  // The script object under parent: 0, or kErrUnknown (-1) when parent is no
  // container, already has a child of that name, or the script object hangs
  // under a parent already.
  int AttachTo(IScriptObject* parent);
  // Out of the parent's children and the engine's handle table.
  void DetachScript();
  IScriptObject* Script() const { return m_script; }

  // The control's preference object moved to the section below position.
  int OpenSection(IPrefs* position, const char16_t* section);
  IPrefs* Prefs() const { return m_prefs; }

  int SetListener(IDspParamListener* listener, bool add) {
    return add ? m_listeners.Add(listener) : m_listeners.Remove(listener);
  }
  ScriptCallbackList& Callbacks() { return m_callbacks; }
  // Every listener, then the scripts registered for event.
  void Notify(const char16_t* event, const Text* argument);

 private:
  IScriptObject* m_script = nullptr;  // the extension's face, uncounted
  IPrefs* m_prefs = nullptr;          // counted
  ListenerList<IDspParamListener> m_listeners;
  ScriptCallbackList m_callbacks;
};

// The host slots and the IDspControl slots both controls share. HostFace is
// IExtensionHost or an interface extending it; Faces are the control's own
// (answered by Self::kFaces, after IDspControl and DspScriptHost).
template <class Self, class HostFace, class... Faces>
class DspControl : public ExtensionHostObject<Self, HostFace, DspScriptHost, Faces..., OwnExtension> {
 public:
  // The faces of the control's own extension, uncounted.
  void* GetInterface(const Guid& iid) override {
    if (iid == IID_DspControl) return static_cast<IDspControl*>(static_cast<DspScriptHost*>(this));
    if (iid == IID_DspScriptHost) return static_cast<DspScriptHost*>(this);
    return FindQorFace(static_cast<Self*>(this), Self::kFaces, iid);
  }

  int AttachToScriptObject(IScriptObject* parent) override { return m_parts.AttachTo(parent); }
  int Detach() override {
    this->AddRef();  // the parent's reference may be the last but the caller's
    m_parts.DetachScript();
    this->Release();
    return kOk;
  }
  DspControlParts& Parts() override { return m_parts; }

 protected:
  using Face = QorFace<Self>;

  DspControl() = default;
  // The script object goes before the parts it was made with.
  ~DspControl() { this->ReleaseExtensions(); }

  // Tells listeners and scripts, holding the control alive while they run.
  void Tell(const char16_t* event, const TString<unsigned short>* argument) {
    this->AddRef();
    m_parts.Notify(event, argument);
    this->Release();
  }

  DspControlParts m_parts;
};

// Makes a control (two steps: its script object is made once the control is
// counted) and hands out its IDspControl face.
template <class Control>
int HandOutControl(void** out) {
  if (out) *out = nullptr;
  Control* made = new (std::nothrow) Control;
  if (!made) return kErrOutOfMemory;
  made->AddRef();
  if (!made->Init()) {
    made->Release();
    return kErrOutOfMemory;
  }
  if (out) *out = static_cast<IDspControl*>(static_cast<DspScriptHost*>(made));
  return kOk;
}
