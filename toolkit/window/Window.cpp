// The window: construction and destruction, counting, the property bag, key hooks, cursors, scratch
// surfaces, the broadcast and the toolkit side's small slots. The start and the passes are in
// WindowPass.cpp, monitors and screen coordinates in WindowScreen.cpp, the GUI thread's side in
// WindowNative.cpp.
#include "toolkit/window/Window.h"

#include <algorithm>

#include "framework/foundation/QorClient.h"
#include "platform/MilliClock.h"
#include "platform/Thread.h"
#include "platform/x11/ImageTransfer.h"
#include "surface/ISurface.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/input/InputDispatcher.h"
#include "toolkit/loop/RepeatedCall.h"
#include "toolkit/paint/WindowPainter.h"
#include "toolkit/window/WindowNative.h"

namespace {

// The rate a window paces its passes to until it is told another.
constexpr int32_t kDefaultFrameRate = 60;
constexpr int kFrameRing = 24;

}  // namespace

Window::Window()
    : m_pools(ToolkitContext::Instance().Pools()),
      m_requests(m_pools),
      m_frameRate(kDefaultFrameRate),
      m_properties(PropertyTable::kWindowBuckets) {
  m_guiCall = RepeatedCall::Make(&Window::CarryOutBatch, this);
  void* surface = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &surface, nullptr) == kOk)
    m_surface = static_cast<ISurface*>(surface);
  m_native = std::make_unique<WindowNative>(*this);
  m_ownPainter = std::make_unique<WindowPainter>(*this);
  SetPainter(m_ownPainter.get());
  m_dispatcher = std::make_unique<InputDispatcher>(*this);
  m_sink.store(m_dispatcher.get(), std::memory_order_release);
  // Last: the list may ask this window for its monitors at once.
  ToolkitContext::Instance().Windows().AddWindow(this);
}

Window::~Window() {
  // Nobody finds the window any more: a window at count 0 must not be handed out again.
  ToolkitContext& context = ToolkitContext::Instance();
  context.Windows().RemoveWindow(this);
  m_ending.Set();
  m_thread.Stop();
  m_thread.Join();
  // The elements the dispatcher still holds go before the rest of the window.
  m_sink.store(nullptr, std::memory_order_release);
  m_dispatcher.reset();
  if (m_guiCall) m_guiCall->Release();
  for (const Scratch& s : m_scratch) s.surface->Release();
  m_transfer.reset();
  if (m_surface) m_surface->Release();
  if (m_dithered) m_dithered->Release();
  // A native window still here (its root never left) is the GUI thread's to destroy.
  if (m_native->HasNativeWindow()) {
    WindowNative* native = m_native.release();
    native->Orphan();
    if (context.Loop().OnGuiThread() ||
        !context.Loop().PostCall([](void* n) { delete static_cast<WindowNative*>(n); }, native))
      delete native;
  }
}

Window* Window::Resolve(IWindow* face) {
  IToolkitWindow* window = ToolkitContext::Instance().Windows().Resolve(face);
  // Every listed window whose face is a real IWindow is one of these; the list holds no other kind
  // with a real face.
  return window ? static_cast<Window*>(window) : nullptr;
}

int Window::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return kErrUnknownType;
}

int Window::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

int Window::Release() {
  int n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) Destroy(true);
  return n;
}

void Window::Destroy(bool free) {
  // The last reference may go on the window's own thread, which then runs the elements' code as
  // they are released here: the list counts the window until all of that is over.
  WindowList& list = ToolkitContext::Instance().Windows();
  list.DestructionBegins();
  if (free)
    delete this;
  else
    this->~Window();
  list.DestructionEnded();
}

// Key hooks

int32_t Window::DispatchKey(int32_t key, bool pressed, int32_t modifiers) {
  {
    LockGuard guard(m_hookLock);
    // By index: a hook may unregister itself (or another) while it runs.
    for (int i = 0; i < m_hooks.Count(); ++i)
      if (m_hooks[i]->OnGlobalKey(key, pressed, modifiers, this)) return 0;
  }
  return ToolkitContext::Instance().Windows().DispatchGlobalKey(key, pressed, modifiers, this);
}

int Window::SetKeyHook(IWindowKeyHook* hook, bool add) {
  if (!hook) return kErrInvalidParameter;
  LockGuard guard(m_hookLock);
  return SetListed(m_hooks, hook, add);
}

// Properties

bool Window::SetProperty(const char* name, void* value, int32_t type, bool global) {
  if (global) return ToolkitContext::Instance().Windows().SetGlobalProperty(name, value, type) == kOk;
  StoredValue replaced{nullptr, 0};
  bool stored;
  {
    platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Write);
    stored = m_properties.Set(name, value, type, &replaced);
  }
  // Outside the lock: releasing the old object may call back into the window.
  PropertyTable::ReleaseValue(replaced);
  return stored;
}

void* Window::GetProperty(const char* name, int32_t* type, bool addRef) {
  {
    platform::ScopedThreadLock hold(&m_propertyLock, platform::RwMode::Read);
    void* value = nullptr;
    if (m_properties.Lookup(name, &value, type, addRef)) return value;
  }
  return ToolkitContext::Instance().Windows().GetGlobalProperty(name, type, addRef);
}

// Frame rate

int32_t Window::SetDesiredFrameRate(int32_t framesPerSecond) {
  if (framesPerSecond > 0) m_frameRate.store(framesPerSecond, std::memory_order_relaxed);
  return m_frameRate.load(std::memory_order_relaxed);
}

void Window::AppendFrameStamp(uint32_t now) {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_frameIndex = (m_frameIndex + 1) % kFrameRing;
  m_frames[m_frameIndex] = now;
  if (m_frameCount < kFrameRing) ++m_frameCount;
}

double Window::GetFrameRate() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  const int n = m_frameCount;
  if (n < 2) return 0;
  // n stamps span n - 1 frame periods.
  uint32_t newest = m_frames[m_frameIndex];
  uint32_t oldest = m_frames[(m_frameIndex - n + 1 + kFrameRing) % kFrameRing];
  uint32_t span = newest - oldest;
  return span ? (n - 1) * 1000.0 / span : 0;
}

// Scratch surfaces

ISurface* Window::GetScratchSurface(int32_t width, int32_t height, intptr_t key) {
  const uint32_t self = platform::CurrentThreadId();
  ISurface* surface = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    for (const Scratch& s : m_scratch)
      if (s.thread == self && s.key == key) surface = s.surface;
  }
  if (!surface) {
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr) != kOk || !made) return nullptr;
    surface = static_cast<ISurface*>(made);
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_scratch.push_back(Scratch{surface, self, key});
  }
  // Only the calling thread uses its own surfaces: no lock from here on.
  TRect bounds{0, 0, 0, 0};
  surface->GetBounds(&bounds);
  surface->SetClip(&bounds);
  TPoint zero{0, 0};
  surface->SetOrigin(&zero);
  if (bounds.right < width || bounds.bottom < height) {
    surface->CreateSized(std::max(bounds.right, width), std::max(bounds.bottom, height), false);
    surface->GetBounds(&bounds);
    surface->SetClip(&bounds);
  }
  return surface;
}

// Broadcast

namespace {

// The element and its descendants, depth first, each counted (under the window's element-list lock).
void Collect(Element* element, std::vector<IElement*>* out) {
  IElement* outer = element->Outer();
  outer->AddRef();
  out->push_back(outer);
  for (int32_t i = 0;; ++i) {
    IElement* child = element->GetChild(i);
    if (!child) break;
    if (Element* plain = Element::From(child)) Collect(plain, out);
  }
}

}  // namespace

int32_t Window::BroadcastNotification(IElement* element, int32_t code, intptr_t data) {
  Element* start = element ? Element::From(element) : Root();
  if (!start) return 0;
  std::vector<IElement*> collected;
  {
    LockGuard input(m_inputLock);
    LockGuard list(m_elementListLock);
    Collect(start, &collected);
  }
  for (IElement* e : collected) {
    e->Notify(code, data);
    e->Release();
  }
  return static_cast<int32_t>(collected.size());
}

bool Window::WaitForThread() {
  if (!m_thread.OnThread()) m_thread.Join();
  return true;
}

// The input dispatcher's slots

IElement* Window::GetModalElement() {
  InputSink* sink = m_sink.load(std::memory_order_acquire);
  return sink ? sink->ModalElement() : nullptr;
}

IElement* Window::ElementFromPoint(const TPoint* point, IElement* relativeTo, bool includeDisabled, TPoint* localPoint,
                                   uint32_t hitMask, uint32_t* hitCode, bool stopAtDisabled, uint32_t flagFilter) {
  InputSink* sink = m_sink.load(std::memory_order_acquire);
  return sink ? sink->ElementFromPoint(point, relativeTo, includeDisabled, localPoint, hitMask, hitCode, stopAtDisabled,
                                       flagFilter)
              : nullptr;
}

bool Window::CaptureControl(IElement* element, int32_t operation, const void* data) {
  InputSink* sink = m_sink.load(std::memory_order_acquire);
  return sink && sink->CaptureControl(element, operation, data);
}

bool Window::HoldsInput(IElement* element, bool focus) {
  InputSink* sink = m_sink.load(std::memory_order_acquire);
  return sink && sink->HoldsInput(element, focus);
}

void Window::SetPointerGrab(bool on) {
  if (on)
    m_native->BeginCapture();
  else
    m_native->EndCapture();
}

void Window::Input(int32_t type, const InputRecord& record) {
  if (InputSink* sink = m_sink.load(std::memory_order_acquire)) sink->Input(type, record);
}

// The toolkit side's small slots

bool Window::HasElements() {
  LockGuard guard(m_elementListLock);
  return m_tree.Count() > 0;
}

void Window::SendClose() {
  if (Element* root = Root()) root->Outer()->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
}

void Window::RootClosing() {
  if (!m_destroyOnClose.load(std::memory_order_acquire)) return;
  GuiRequest destroy{kGuiDestroy, 0, 0, 0, 0, 0};
  if (m_thread.OnThread())
    RunGuiRequest(destroy);
  else
    ToolkitContext::Instance().Loop().CallOnGuiThread([this, destroy] { CarryOut(destroy); }, &m_ending);
}

void Window::SetDestroyOnClose(bool on) { m_destroyOnClose.store(on, std::memory_order_release); }

// Under the toolkit lock (the docking operations call it).
void Window::SetDocked(IElement* element, bool docked) {
  if (!element) return;
  const int32_t at = m_docked.Find(element);
  if (docked && at < 0)
    m_docked.Append(element);
  else if (!docked && at >= 0)
    m_docked.RemoveAt(at);
}

bool Window::ListsDocked(IElement* element) {
  LockGuard toolkit(ToolkitContext::Instance().ToolkitLock());
  return m_docked.Find(element) >= 0;
}

void Window::RequestRehover() {
  m_rehover.store(true, std::memory_order_release);
  if (!m_thread.OnThread()) m_thread.Wake();
}

bool Window::IsMinimised() { return m_minimised.load(std::memory_order_acquire); }

bool Window::IsTopmost() { return m_topmost.load(std::memory_order_acquire); }

uintptr_t Window::GetHandle() { return m_handle.load(std::memory_order_acquire); }

void Window::SetTitle(const unsigned short* text) {
  TString<unsigned short> title;
  if (text) title.Assign(text, -1, true);
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_title = title;
  }
  ToolkitContext::Instance().Loop().CallOnGuiThread([this] { m_native->ApplyTitle(); }, &m_ending);
}

// Cursors

namespace {

constexpr int32_t kCursorKinds = 10;

}  // namespace

bool Window::SetCursor(int32_t kind, IElement* owner) {
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (kind == kCursorNone) {
      if (owner) return false;
      kind = m_cursorStack.empty() ? kCursorArrow : m_cursorStack.back().kind;
    }
    if (kind < kCursorArrow || kind > kCursorKinds) return false;
    if (!owner && kind == m_cursorKind) return true;
    m_cursorKind = kind;
    if (owner) {
      auto it = std::find_if(m_cursorStack.begin(), m_cursorStack.end(),
                             [owner](const CursorEntry& e) { return e.owner == owner; });
      if (it != m_cursorStack.end())
        it->kind = kind;
      else
        m_cursorStack.push_back(CursorEntry{kind, owner});
    }
  }
  ToolkitContext::Instance().Loop().CallOnGuiThread([this] { m_native->ApplyCursor(); }, &m_ending);
  return true;
}

bool Window::ReleaseCursor(IElement* owner) {
  bool wasTop;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    auto it = std::find_if(m_cursorStack.begin(), m_cursorStack.end(),
                           [owner](const CursorEntry& e) { return e.owner == owner; });
    if (it == m_cursorStack.end()) return false;
    wasTop = it + 1 == m_cursorStack.end();
    m_cursorStack.erase(it);
  }
  if (wasTop) SetCursor(kCursorNone, nullptr);
  return true;
}

int32_t Window::ShowCursor(bool show) {
  int32_t count = 0;
  ToolkitContext& context = ToolkitContext::Instance();
  context.Loop().CallOnGuiThread(
      [&context, &count, show] {
        if (platform::x11::Display* display = context.Loop().Display()) count = display->ShowCursor(show);
      },
      &m_ending);
  return count;
}

int32_t Window::GetModifierKeys() {
  uint32_t word = 0;
  ToolkitContext& context = ToolkitContext::Instance();
  context.Loop().CallOnGuiThread(
      [&context, &word] {
        if (platform::x11::Display* display = context.Loop().Display())
          display->PointerPosition(nullptr, nullptr, &word);
      },
      &m_ending);
  return ((word & kInputShift) ? 16 : 0) | ((word & kInputControl) ? 32 : 0);
}
