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
#include "framework/foundation/QorClient.h"
#include "toolkit/IElement.h"

class ElementBase : public IElement {
 public:
  // implementation: the interface ID of the toolkit element to make inside the host (null: none);
  // outer: the aggregating object, an extension host (null: a new stand-alone host); create: how
  // the implementation is made (the framework's creator unless the toolkit makes its own).
  ElementBase(const Guid* implementation, IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  // The destroying operation, after slot 36 in every kind's table.
  virtual ~ElementBase();
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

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
