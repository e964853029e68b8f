#include "toolkit/element/ElementBase.h"

#include "framework/foundation/ExtensionHost.h"
#include "toolkit/IToolkit.h"

ElementBase::ElementBase(const Guid* implementation, IQorObject* outer, QCreateInstanceProc create)
    : m_implementation(implementation), m_outer(outer), m_create(create) {}

ElementBase::~ElementBase() = default;

int ElementBase::Assemble() {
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

IElement* ElementBase::GetElement() {
  if (!m_host) return nullptr;
  void* inner = nullptr;
  if (m_host->QueryInterface(IID_Element, &inner, false, static_cast<IElement*>(this)) != kOk) return nullptr;
  return static_cast<IElement*>(inner);
}

bool ElementBase::GetWindow(IWindow** out) {
  *out = reinterpret_cast<IWindow*>(QueryInfo(kInfoWindow, nullptr, 0));
  return *out != nullptr;
}

bool ElementBase::GetParentElement(IElement** out) {
  *out = reinterpret_cast<IElement*>(QueryInfo(kInfoParent, nullptr, 0));
  return *out != nullptr;
}

// Slots 0 to 2 are the host's. An object that never joined a host answers on its own count.
int ElementBase::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (m_host) return m_host->QueryInterface(iid, out, addRef, after);
  if (out) *out = nullptr;
  return kErrUnknownType;
}

int ElementBase::AddRef() { return m_host ? m_host->AddRef() : OwnAddRef(); }

int ElementBase::Release() { return m_host ? m_host->Release() : OwnRelease(); }

void* ElementBase::GetInterface(const Guid& iid) { return iid == IID_Element ? static_cast<IElement*>(this) : nullptr; }

int ElementBase::OwnAddRef() { return m_ownRefs.fetch_add(1, std::memory_order_relaxed) + 1; }

int ElementBase::OwnRelease() {
  int n = m_ownRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) delete this;
  return n;
}

// The forwarded slots. Each answers the zero of its type without an implementation.

bool ElementBase::HandleEvent(int32_t code, uint32_t time, int32_t value, void* data, IElement* source, intptr_t extra,
                              uint32_t flags) {
  IElement* inner = GetElement();
  return inner && inner->HandleEvent(code, time, value, data, source ? source : this, extra, flags);
}

bool ElementBase::CancelEvent(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra, IElement* source,
                              uint32_t flags) {
  IElement* inner = GetElement();
  return inner && inner->CancelEvent(code, time, value, data, extra, source ? source : this, flags);
}

int32_t ElementBase::ReservedCall(int32_t a, int32_t b, int32_t c) {
  IElement* inner = GetElement();
  return inner ? inner->ReservedCall(a, b, c) : 0;
}

IElement* ElementBase::GetChild(int32_t index) {
  IElement* inner = GetElement();
  return inner ? inner->GetChild(index) : nullptr;
}

bool ElementBase::Draw(ISurface* target, const DrawContext* context) {
  IElement* inner = GetElement();
  return inner && inner->Draw(target, context);
}

uint32_t ElementBase::HitTest(const TPoint* point) {
  IElement* inner = GetElement();
  return inner ? inner->HitTest(point) : 0;
}

void ElementBase::OnTimer(const TimerRecord* timer) {
  if (IElement* inner = GetElement()) inner->OnTimer(timer);
}

bool ElementBase::UpdateLook(intptr_t value, void* state) {
  IElement* inner = GetElement();
  return inner && inner->UpdateLook(value, state);
}

bool ElementBase::ShapeRegion(IRegion* region, int32_t width, int32_t height) {
  IElement* inner = GetElement();
  return inner && inner->ShapeRegion(region, width, height);
}

TRect* ElementBase::ResolveRect(TRect* out, intptr_t ignored, int32_t parentWidth, int32_t parentHeight,
                                const TRect* offsets, const double* fractions) {
  IElement* inner = GetElement();
  if (!inner) return nullptr;
  inner->ResolveRect(out, ignored, parentWidth, parentHeight, offsets, fractions);
  return out;
}

void* ElementBase::GetProperty(const char* name, int32_t* type, bool searchUpward, bool addRef) {
  IElement* inner = GetElement();
  return inner ? inner->GetProperty(name, type, searchUpward, addRef) : nullptr;
}

intptr_t ElementBase::QueryInfo(int32_t code, void* buffer, int32_t bufferBytes) {
  IElement* inner = GetElement();
  return inner ? inner->QueryInfo(code, buffer, bufferBytes) : 0;
}

int32_t ElementBase::Notify(int32_t code, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->Notify(code, value) : 0;
}

int32_t ElementBase::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->ChildNotify(code, child, value) : 0;
}

int32_t ElementBase::ListenerNotify(int32_t code, IElement* watched, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->ListenerNotify(code, watched, value) : 0;
}

int32_t ElementBase::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->PointerInput(code, point, mode, value) : 0;
}

int32_t ElementBase::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  IElement* inner = GetElement();
  return inner ? inner->KeyInput(kind, flags, key) : 0;
}

bool ElementBase::SetListener(IElement* element, int32_t operation) {
  IElement* inner = GetElement();
  return inner && inner->SetListener(element, operation);
}

int32_t ElementBase::NotifyListeners(int32_t code, intptr_t value) {
  IElement* inner = GetElement();
  return inner ? inner->NotifyListeners(code, value) : 0;
}

int32_t ElementBase::BatchRequests(bool start) {
  IElement* inner = GetElement();
  return inner ? inner->BatchRequests(start) : 0;
}

bool ElementBase::SetClipParent(IElement* element) {
  IElement* inner = GetElement();
  return inner && inner->SetClipParent(element);
}

int32_t ElementBase::GetDockPoints(TArray<IPlacement*>* array, bool master) {
  IElement* inner = GetElement();
  return inner ? inner->GetDockPoints(array, master) : 0;
}

bool ElementBase::GetDockedElements(int32_t key, TArray<IElement*>* array) {
  IElement* inner = GetElement();
  return inner && inner->GetDockedElements(key, array);
}

bool ElementBase::AddDockPoint(IPlacement* record, bool master) {
  IElement* inner = GetElement();
  return inner && inner->AddDockPoint(record, master);
}

bool ElementBase::RemoveDockPoint(int32_t key) {
  IElement* inner = GetElement();
  return inner && inner->RemoveDockPoint(key);
}

void ElementBase::SyncStructure(intptr_t a, intptr_t b) {
  if (IElement* inner = GetElement()) inner->SyncStructure(a, b);
}

bool ElementBase::SetDragLimit(int32_t which, bool enable, const TPoint* offset, const TPointF* alignment) {
  IElement* inner = GetElement();
  return inner && inner->SetDragLimit(which, enable, offset, alignment);
}

bool ElementBase::GetDragLimit(int32_t which, TPoint* offset, TPointF* alignment) {
  IElement* inner = GetElement();
  return inner && inner->GetDragLimit(which, offset, alignment);
}

bool ElementBase::SetProperty(const char* name, void* value, int32_t type) {
  IElement* inner = GetElement();
  return inner && inner->SetProperty(name, value, type);
}

bool ElementBase::SetWindow(IWindow* window) {
  IElement* inner = GetElement();
  return inner && inner->SetWindow(window);
}
