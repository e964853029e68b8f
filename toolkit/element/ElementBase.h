// ElementBase: the base every element kind is built on, in the toolkit and in the libraries that add
// kinds of their own (compiled into each of them from this one source). A kind derives from it,
// overrides the IElement slots its kind needs and leaves the rest to an implementation element that
// the toolkit makes for it. Both live in one extension host, which is the element's identity:
// asking the host for IElement finds the kind's face first (the newest extension), and asking again
// after that face finds the implementation.
//
//   class Knob final : public ElementBase {
//    public:
//     explicit Knob(IQorObject* outer) : ElementBase(&IID_Element, outer) {}
//     uint32_t HitTest(const TPoint* point) override { ... }    // the kind's own
//   };
//   HandOutElement<Knob, IElement>(&out, outer);                 // as a factory hands it out
//
// Slots (IElement.h): 0 to 2 act on the host; 3 answers this object for IID_Element (kinds add
// their interfaces); 4 and 5 count the object itself (the host holds it); 27 answers false; every
// other slot forwards to the implementation with the same arguments (HandleEvent and CancelEvent
// with this face as source when the caller gives none) and answers its answer. Without an
// implementation (none was asked for, or it could not be made) a forwarded slot does nothing and
// answers 0, false or null.
//
// Threading: any thread, as IElement. The host and the implementation are found afresh on every
// forwarded call; after Assemble nothing of the object changes but its own count.
//
// Ownership: the host holds the object's own count. Made with an outer object, the object belongs to
// that host; made without one, it gets a new stand-alone host whose first reference is the
// creator's, so that one Release of any face ends host, kind and implementation together. (The own
// count and the forwarding of slots 0 to 2 are the shape of an extension that lives in a host; they
// can move onto the foundation's mixin for such extensions once it exists.)
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "framework/IExtensionHost.h"
#include "framework/IQorObject.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/QorClient.h"
#include "toolkit/IElement.h"
#include "toolkit/IToolkit.h"

// ElementBaseOf<Face> is the same base for a kind whose interface extends IElement (Face derives
// from it, its first 37 slots being IElement's): the kind implements Face's own slots and answers
// Face's ID in GetInterface. ElementBase is the base of kinds that answer IElement alone.
template <class Face>
class ElementBaseOf : public Face {
 public:
  // implementation: the interface ID of the toolkit element to make inside the host (null: none);
  // outer: the aggregating object, an extension host (null: a new stand-alone host); create: how
  // the implementation is made (the framework's creator unless the toolkit makes its own).
  ElementBaseOf(const Guid* implementation, IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  // The destroying operation, after slot 36 in every kind's table.
  virtual ~ElementBaseOf();
  ElementBaseOf(const ElementBaseOf&) = delete;
  ElementBaseOf& operator=(const ElementBaseOf&) = delete;

  // Puts the object together once it is fully made: the host (the given one, or a new one), the
  // implementation made inside it, then this object added to it. kOk; kErrInvalidParameter when
  // outer is no extension host; kErrOutOfMemory when the host could not be made or would not take
  // the object. On an error the object belongs to nobody and the caller deletes it.
  int Assemble();

  // The implementation element (not counted), found through the host; null when there is none.
  IElement* GetElement();
  // The element's window (IWindow, counted through QueryInfo 13); false without one.
  bool GetWindow(IWindow** out);
  // The parent element, counted; false at the top.
  bool GetParentElement(IElement** out);

  // IExtension slots 0 to 5
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  void* GetInterface(const Guid& iid) override;
  int OwnAddRef() override;
  int OwnRelease() override;

  // IElement slots 6 to 36, forwarded
  bool HandleEvent(int32_t code, uint32_t time, int32_t value, void* data, IElement* source, intptr_t extra,
                   uint32_t flags) override;
  bool CancelEvent(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra, IElement* source,
                   uint32_t flags) override;
  int32_t ReservedCall(int32_t a, int32_t b, int32_t c) override;
  IElement* GetChild(int32_t index) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  uint32_t HitTest(const TPoint* point) override;
  void OnTimer(const TimerRecord* timer) override;
  bool UpdateLook(intptr_t value, void* state) override;
  bool ShapeRegion(IRegion* region, int32_t width, int32_t height) override;
  TRect* ResolveRect(TRect* out, intptr_t ignored, int32_t parentWidth, int32_t parentHeight, const TRect* offsets,
                     const double* fractions) override;
  void* GetProperty(const char* name, int32_t* type, bool searchUpward, bool addRef) override;
  intptr_t QueryInfo(int32_t code, void* buffer, int32_t bufferBytes) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override;
  bool SetListener(IElement* element, int32_t operation) override;
  int32_t NotifyListeners(int32_t code, intptr_t value) override;
  int32_t BatchRequests(bool start) override;
  bool SetClipParent(IElement* element) override;
  bool IsToolkitElement() override { return false; }
  int32_t GetDockPoints(TArray<IPlacement*>* array, bool master) override;
  bool GetDockedElements(int32_t key, TArray<IElement*>* array) override;
  bool AddDockPoint(IPlacement* record, bool master) override;
  bool RemoveDockPoint(int32_t key) override;
  void SyncStructure(intptr_t a, intptr_t b) override;
  bool SetDragLimit(int32_t which, bool enable, const TPoint* offset, const TPointF* alignment) override;
  bool GetDragLimit(int32_t which, TPoint* offset, TPointF* alignment) override;
  bool SetProperty(const char* name, void* value, int32_t type) override;
  bool SetWindow(IWindow* window) override;

 protected:
  IExtensionHost* Host() const { return m_host; }
  // This object's own count.
  int32_t OwnRefCount() const { return m_ownRefs.load(std::memory_order_acquire); }

 private:
  const Guid* m_implementation;
  IQorObject* m_outer;
  QCreateInstanceProc m_create;
  IExtensionHost* m_host = nullptr;  // not counted: the host outlives the extensions it holds
  std::atomic<int32_t> m_ownRefs{0};
};

using ElementBase = ElementBaseOf<IElement>;

// The definitions, for every Face (ElementBase's own are compiled once, in ElementBase.cpp).
template <class Face>
ElementBaseOf<Face>::ElementBaseOf(const Guid* implementation, IQorObject* outer, QCreateInstanceProc create)
    : m_implementation(implementation), m_outer(outer), m_create(create) {}

template <class Face>
ElementBaseOf<Face>::~ElementBaseOf() = default;

template <class Face>
int ElementBaseOf<Face>::Assemble() {
  m_ownRefs.store(1, std::memory_order_relaxed);
  bool ownHost = !m_outer;
  if (m_outer) {
    void* host = nullptr;
    if (m_outer->QueryInterface(IID_ExtensionHost, &host, false, nullptr) != kOk || !host) return kErrInvalidParameter;
    m_host = static_cast<IExtensionHost*>(host);
  } else {
    // The stand-alone host the framework would make, made here: its one reference is the creator's.
    auto* host = new (std::nothrow) ExtensionHost(m_create);
    if (!host) return kErrOutOfMemory;
    host->AddRef();
    m_host = host;
  }
  if (m_implementation && m_create) {
    // The implementation adds itself to the host; without one the forwarded slots answer nothing.
    void* made = nullptr;
    m_create(CLSID_Tovrin, *m_implementation, &made, m_host);
  }
  if (m_host->AddExtension(this) != kOk) {
    IExtensionHost* host = m_host;
    m_host = nullptr;
    if (ownHost) host->Release();  // takes the implementation with it
    return kErrOutOfMemory;
  }
  m_ownRefs.fetch_sub(1, std::memory_order_acq_rel);  // the host's count is the one left
  return kOk;
}

template <class Face>
IElement* ElementBaseOf<Face>::GetElement() {
  if (!m_host) return nullptr;
  void* inner = nullptr;
  if (m_host->QueryInterface(IID_Element, &inner, false, static_cast<IElement*>(this)) != kOk) return nullptr;
  return static_cast<IElement*>(inner);
}

template <class Face>
bool ElementBaseOf<Face>::GetWindow(IWindow** out) {
  *out = reinterpret_cast<IWindow*>(QueryInfo(kInfoWindow, nullptr, 0));
  return *out != nullptr;
}

template <class Face>
bool ElementBaseOf<Face>::GetParentElement(IElement** out) {
  *out = reinterpret_cast<IElement*>(QueryInfo(kInfoParent, nullptr, 0));
  return *out != nullptr;
}

// Slots 0 to 2 are the host's. An object that never joined a host answers on its own count.
template <class Face>
int ElementBaseOf<Face>::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (m_host) return m_host->QueryInterface(iid, out, addRef, after);
  if (out) *out = nullptr;
  return kErrUnknownType;
}

template <class Face>
int ElementBaseOf<Face>::AddRef() {
  return m_host ? m_host->AddRef() : OwnAddRef();
}

template <class Face>
int ElementBaseOf<Face>::Release() {
  return m_host ? m_host->Release() : OwnRelease();
}

template <class Face>
void* ElementBaseOf<Face>::GetInterface(const Guid& iid) {
  return iid == IID_Element ? static_cast<IElement*>(this) : nullptr;
}

template <class Face>
int ElementBaseOf<Face>::OwnAddRef() {
  return m_ownRefs.fetch_add(1, std::memory_order_relaxed) + 1;
}

template <class Face>
int ElementBaseOf<Face>::OwnRelease() {
  int n = m_ownRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

// The forwarded slots. Each answers the zero of its type without an implementation.

template <class Face>
bool ElementBaseOf<Face>::HandleEvent(int32_t code, uint32_t time, int32_t value, void* data, IElement* source,
                                      intptr_t extra, uint32_t flags) {
  IElement* inner = GetElement();
  return inner && inner->HandleEvent(code, time, value, data, source ? source : this, extra, flags);
}

template <class Face>
bool ElementBaseOf<Face>::CancelEvent(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra,
                                      IElement* source, uint32_t flags) {
  IElement* inner = GetElement();
  return inner && inner->CancelEvent(code, time, value, data, extra, source ? source : this, flags);
}

template <class Face>
int32_t ElementBaseOf<Face>::ReservedCall(int32_t a, int32_t b, int32_t c) {
  IElement* inner = GetElement();
  return inner ? inner->ReservedCall(a, b, c) : 0;
}

template <class Face>
IElement* ElementBaseOf<Face>::GetChild(int32_t index) {
  IElement* inner = GetElement();
  return inner ? inner->GetChild(index) : nullptr;
}

template <class Face>
bool ElementBaseOf<Face>::Draw(ISurface* target, const DrawContext* context) {
  IElement* inner = GetElement();
  return inner && inner->Draw(target, context);
}

template <class Face>
uint32_t ElementBaseOf<Face>::HitTest(const TPoint* point) {
  IElement* inner = GetElement();
  return inner ? inner->HitTest(point) : 0;
}

template <class Face>
void ElementBaseOf<Face>::OnTimer(const TimerRecord* timer) {
  if (IElement* inner = GetElement()) inner->OnTimer(timer);
}

template <class Face>
bool ElementBaseOf<Face>::UpdateLook(intptr_t value, void* state) {
  IElement* inner = GetElement();
  return inner && inner->UpdateLook(value, state);
}

template <class Face>
bool ElementBaseOf<Face>::ShapeRegion(IRegion* region, int32_t width, int32_t height) {
  IElement* inner = GetElement();
  return inner && inner->ShapeRegion(region, width, height);
}

template <class Face>
TRect* ElementBaseOf<Face>::ResolveRect(TRect* out, intptr_t ignored, int32_t parentWidth, int32_t parentHeight,
                                        const TRect* offsets, const double* fractions) {
  IElement* inner = GetElement();
  if (!inner) return nullptr;
  inner->ResolveRect(out, ignored, parentWidth, parentHeight, offsets, fractions);
  return out;
}

template <class Face>
void* ElementBaseOf<Face>::GetProperty(const char* name, int32_t* type, bool searchUpward, bool addRef) {
  IElement* inner = GetElement();
  return inner ? inner->GetProperty(name, type, searchUpward, addRef) : nullptr;
}

template <class Face>
intptr_t ElementBaseOf<Face>::QueryInfo(int32_t code, void* buffer, int32_t bufferBytes) {
  IElement* inner = GetElement();
  return inner ? inner->QueryInfo(code, buffer, bufferBytes) : 0;
}

template <class Face>
int32_t ElementBaseOf<Face>::Notify(int32_t code, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->Notify(code, value) : 0;
}

template <class Face>
int32_t ElementBaseOf<Face>::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->ChildNotify(code, child, value) : 0;
}

template <class Face>
int32_t ElementBaseOf<Face>::ListenerNotify(int32_t code, IElement* watched, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->ListenerNotify(code, watched, value) : 0;
}

template <class Face>
int32_t ElementBaseOf<Face>::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->PointerInput(code, point, mode, value) : 0;
}

template <class Face>
int32_t ElementBaseOf<Face>::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  IElement* inner = GetElement();
  return inner ? inner->KeyInput(kind, flags, key) : 0;
}

template <class Face>
bool ElementBaseOf<Face>::SetListener(IElement* element, int32_t operation) {
  IElement* inner = GetElement();
  return inner && inner->SetListener(element, operation);
}

template <class Face>
int32_t ElementBaseOf<Face>::NotifyListeners(int32_t code, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->NotifyListeners(code, value) : 0;
}

template <class Face>
int32_t ElementBaseOf<Face>::BatchRequests(bool start) {
  IElement* inner = GetElement();
  return inner ? inner->BatchRequests(start) : 0;
}

template <class Face>
bool ElementBaseOf<Face>::SetClipParent(IElement* element) {
  IElement* inner = GetElement();
  return inner && inner->SetClipParent(element);
}

template <class Face>
int32_t ElementBaseOf<Face>::GetDockPoints(TArray<IPlacement*>* array, bool master) {
  IElement* inner = GetElement();
  return inner ? inner->GetDockPoints(array, master) : 0;
}

template <class Face>
bool ElementBaseOf<Face>::GetDockedElements(int32_t key, TArray<IElement*>* array) {
  IElement* inner = GetElement();
  return inner && inner->GetDockedElements(key, array);
}

template <class Face>
bool ElementBaseOf<Face>::AddDockPoint(IPlacement* record, bool master) {
  IElement* inner = GetElement();
  return inner && inner->AddDockPoint(record, master);
}

template <class Face>
bool ElementBaseOf<Face>::RemoveDockPoint(int32_t key) {
  IElement* inner = GetElement();
  return inner && inner->RemoveDockPoint(key);
}

template <class Face>
void ElementBaseOf<Face>::SyncStructure(intptr_t a, intptr_t b) {
  if (IElement* inner = GetElement()) inner->SyncStructure(a, b);
}

template <class Face>
bool ElementBaseOf<Face>::SetDragLimit(int32_t which, bool enable, const TPoint* offset, const TPointF* alignment) {
  IElement* inner = GetElement();
  return inner && inner->SetDragLimit(which, enable, offset, alignment);
}

template <class Face>
bool ElementBaseOf<Face>::GetDragLimit(int32_t which, TPoint* offset, TPointF* alignment) {
  IElement* inner = GetElement();
  return inner && inner->GetDragLimit(which, offset, alignment);
}

template <class Face>
bool ElementBaseOf<Face>::SetProperty(const char* name, void* value, int32_t type) {
  IElement* inner = GetElement();
  return inner && inner->SetProperty(name, value, type);
}

template <class Face>
bool ElementBaseOf<Face>::SetWindow(IWindow* window) {
  IElement* inner = GetElement();
  return inner && inner->SetWindow(window);
}

extern template class ElementBaseOf<IElement>;

// Makes Kind(args...) and hands it out as interface I, as the toolkit's factory hands out element
// kinds: held by the host it was made in (outer, among args), or, without one, by a new host whose
// one reference goes with the answer. kOk; kErrOutOfMemory or Assemble's error (out null).
template <class Kind, class I, class... Args>
int HandOutElement(void** out, Args&&... args) {
  if (out) *out = nullptr;
  Kind* made = new (std::nothrow) Kind(std::forward<Args>(args)...);
  if (!made) return kErrOutOfMemory;
  int rc = made->Assemble();
  if (rc != kOk) {
    delete made;
    return rc;
  }
  if (out) *out = static_cast<I*>(made);
  return kOk;
}
