// ExtensionHostObject: the counted-object slots of every object that hosts
// extensions (ExtensionHost.h): the chain and the mixer, players, playlists,
// the script language's built-in objects, the DSP control objects;
// AttachableObject and ExtensionObject, an object (an extension) that stands
// alone until it is attached to a host and then has the host's identity and
// count; and ForwardingFace, an inner face whose IQorObject slots are its
// outer object's.
//
//   class AudioChain final
//       : public ExtensionHostObject<AudioChain, IAudioChain, ITimedEvents, IExtensionHost, OwnExtension> {
//    public:
//     void* GetInterface(const Guid& iid) override;  // the faces of its own extension
//   };
//
// Faces lists the interfaces the object derives from; one of them is, or
// extends, IExtensionHost. An object that lists OwnExtension is the first
// (oldest) extension of its own list, added at construction: its own faces
// come from Self::GetInterface, so a later extension can replace one of
// them. An object without it answers only what its extensions supply.
//
// QueryInterface follows the host rules: IID_ExtensionHost answers the host
// face; every other identifier is asked of the extensions, newest first;
// `after` continues below the extension that answered it; nobody answering is
// Self::kNoFaceAnswer (kErrUnknown, -1, unless Self names another code) with
// out null. These rules differ from QorObject's table of faces, which is why
// such an object does not use it. CreateExtension makes the extension by
// class ID with the object, as its first face, for the outer object.
//
// Threading: the count is a RefCount (RefCount.h); extensions are attached
// while the object is being built, before it is shared.
//
// Ownership: the object starts at count 0 and the Release that reaches 0
// deletes it as Self (Self's destructor must be reachable from here). Its own
// extension entry is never counted or deleted on its own (OwnAddRef and
// OwnRelease answer 1). The other extensions are released by
// ReleaseExtensions, which Self calls in its destructor where its teardown
// order needs it (at the latest the list's destructor does).
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"
#include "framework/foundation/RefCount.h"

// The face of a host that is its own first extension.
class OwnExtension : public IExtension {
 public:
  int OwnAddRef() override { return 1; }
  int OwnRelease() override { return 1; }  // part of the object: never deleted on its own

 protected:
  ~OwnExtension() = default;
};

template <class Self, class... Faces>
class ExtensionHostObject : public Faces... {
  static_assert((std::is_base_of_v<IExtensionHost, Faces> || ...), "one face is the host face");
  using OuterFace = std::tuple_element_t<0, std::tuple<Faces...>>;
  static constexpr bool kOwnExtension = (std::is_same_v<OwnExtension, Faces> || ...);

 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    if (out) *out = nullptr;
    if (iid == IID_ExtensionHost) {
      if (out) *out = static_cast<IExtensionHost*>(this);
      if (addRef) AddRef();
      return kOk;
    }
    return m_extensions.Query(iid, out, addRef, after) == kOk ? kOk : Self::kNoFaceAnswer;
  }
  int AddRef() override { return m_refs.Add(); }
  int Release() override {
    int n = m_refs.Drop();
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

  // IExtensionHost
  int CreateExtension(const Guid& clsid, const Guid& iid) override {
    return m_extensions.Create(&QorClient::CreateInstance, clsid, iid, static_cast<OuterFace*>(this));
  }
  int AddExtension(IExtension* extension) override { return m_extensions.Add(extension); }

 protected:
  static constexpr int kNoFaceAnswer = kErrUnknown;

  ExtensionHostObject() {
    if constexpr (kOwnExtension) m_extensions.Add(static_cast<OwnExtension*>(this));
  }
  ~ExtensionHostObject() = default;
  ExtensionHostObject(const ExtensionHostObject&) = delete;
  ExtensionHostObject& operator=(const ExtensionHostObject&) = delete;

  // A count taken only while the object is not being destroyed (a back
  // pointer that may outlive the last count).
  bool TryAddRef() { return m_refs.AddIfAlive(); }
  void ReleaseExtensions() { m_extensions.ReleaseAll(); }

 private:
  ExtensionList m_extensions;
  RefCount m_refs;
};

// AttachableObject: the IQorObject slots of an object that stands alone until
// it is attached to a host (an outer object), and from then on is part of the
// host: the script object aggregated into a DSP control, the extension that
// tells a chain's modules their player, a document's root element.
//
//   class ChainOwnerExtension final : public ExtensionObject<ChainOwnerExtension, IChainOwner> {
//    public:
//     static constexpr Face kFaces[] = {Face::Of<IChainOwner>(IID_ChainOwner)};
//   };
//
// Alone, QueryInterface answers from Self::kFaces (as QorObject does: the
// first row whose ID matches, else kErrUnknownType with out null) and AddRef
// and Release act on the object's own count. Attached, all three act on the
// host, so the assembly has one identity and one count. The own count still
// decides the object's life: the host holds one own reference (an
// extension's OwnAddRef), or the object is a member of the host and is never
// counted on its own.
//
// Threading: the own count is a RefCount. The host is set before the object
// is shared (at construction, or by AttachTo while the host is being built)
// and only read after that.
//
// Ownership: the host is not counted (it holds this object). The own count
// starts at 0; the Release of it that reaches 0 deletes the object as Self
// (Self's destructor public, or private with `friend AttachableObject`).
template <class Self, class... Faces>
class AttachableObject : public Faces... {
 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    if (m_host) return m_host->QueryInterface(iid, out, addRef, after);
    void* face = OwnFace(iid);
    if (out) *out = face;
    if (!face) return kErrUnknownType;
    if (addRef) m_ownRefs.Add();
    return kOk;
  }
  int AddRef() override { return m_host ? m_host->AddRef() : m_ownRefs.Add(); }
  int Release() override { return m_host ? m_host->Release() : ReleaseOwnRef(); }

  // From now on the host's identity and count (host null: alone again).
  void AttachTo(IQorObject* host) { m_host = host; }
  IQorObject* Host() const { return m_host; }
  int32_t OwnRefCount() const { return m_ownRefs.Value(); }

 protected:
  using Face = QorFace<Self>;

  explicit AttachableObject(IQorObject* host = nullptr) : m_host(host) {}
  ~AttachableObject() = default;
  AttachableObject(const AttachableObject&) = delete;
  AttachableObject& operator=(const AttachableObject&) = delete;

  // The own face for iid from Self::kFaces, uncounted; null when none.
  void* OwnFace(const Guid& iid) { return FindQorFace(static_cast<Self*>(this), Self::kFaces, iid); }
  int AddOwnRef() { return m_ownRefs.Add(); }
  int ReleaseOwnRef() {
    int n = m_ownRefs.Drop();
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }
  // The own count less one, without deleting at 0: for an owner that takes
  // apart the objects it dropped itself (a tree freed without recursion).
  int DropOwnRef() { return m_ownRefs.Drop(); }

 private:
  IQorObject* m_host;
  RefCount m_ownRefs;
};

// ExtensionObject: an AttachableObject that is an extension (IExtension,
// after Faces): the host asks it for its own faces (GetInterface, the same
// table) and holds it by its own count (OwnAddRef, OwnRelease).
template <class Self, class... Faces>
class ExtensionObject : public AttachableObject<Self, Faces..., IExtension> {
  using Base = AttachableObject<Self, Faces..., IExtension>;

 public:
  void* GetInterface(const Guid& iid) override { return Base::OwnFace(iid); }
  int OwnAddRef() override { return Base::AddOwnRef(); }
  int OwnRelease() override { return Base::ReleaseOwnRef(); }

 protected:
  explicit ExtensionObject(IQorObject* host = nullptr) : Base(host) {}
  ~ExtensionObject() = default;
};

// An inner face of Outer (a further interface it serves through a member
// object): its IQorObject slots are the outer object's, so the assembly has
// one identity and one count.
template <class Outer, class... Interfaces>
class ForwardingFace : public Interfaces... {
 public:
  explicit ForwardingFace(Outer* outer) : m_outer(outer) {}
  ForwardingFace(const ForwardingFace&) = delete;
  ForwardingFace& operator=(const ForwardingFace&) = delete;

  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return m_outer->QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return m_outer->AddRef(); }
  int Release() override { return m_outer->Release(); }

 protected:
  ~ForwardingFace() = default;
  Outer* const m_outer;
};
