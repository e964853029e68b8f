// ExtensionHostObject: the counted-object slots of every object that hosts
// extensions (ExtensionHost.h): the chain and the mixer, players, playlists,
// the script language's built-in objects; and ForwardingFace, an inner face
// whose IQorObject slots are its outer object's.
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
// Threading: the count is atomic; extensions are attached while the object is
// being built, before it is shared.
//
// Ownership: the object starts at count 0 and the Release that reaches 0
// deletes it as Self (Self's destructor must be reachable from here). Its own
// extension entry is never counted or deleted on its own (OwnAddRef and
// OwnRelease answer 1). The other extensions are released by
// ReleaseExtensions, which Self calls in its destructor where its teardown
// order needs it (at the latest the list's destructor does).
#pragma once

#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/QorClient.h"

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
  int AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  int Release() override {
    int n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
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
  bool TryAddRef() {
    int32_t n = m_refs.load();
    while (n > 0)
      if (m_refs.compare_exchange_weak(n, n + 1)) return true;
    return false;
  }
  void ReleaseExtensions() { m_extensions.ReleaseAll(); }

 private:
  ExtensionList m_extensions;
  std::atomic<int32_t> m_refs{0};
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
