// The window's start, its thread's passes over the requests that fell due, the GUI requests a pass
// raises, and the screen update.
//
// A pass here: take the requests whose start has come; carry out, in their order, the attaches and
// detaches of elements (a root's attach makes or adopts the native window, a root's detach destroys
// it, the last element's leaving ends the thread after the pass), the posted calls, minimising and
// topmost, and the full repaint the dithering check asks for; run the GUI requests they raised, in
// order, each waited for; put what the screen lost (and everything after a full repaint) on the
// screen; stamp the frame ring.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "platform/DebugSink.h"
#include "platform/MilliClock.h"
#include "platform/Thread.h"
#include "platform/x11/ImageTransfer.h"
#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Window.h"
#include "toolkit/window/WindowNative.h"

namespace {

// The console log's level of errors.
constexpr int kLogError = 7;

// A fault the user's log should show: standard error and the console log.
void ReportError(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  IConsoleLog* log = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&log), nullptr) != kOk ||
      !log)
    return;
  TString<unsigned short> line;
  line.AssignA(text);
  line.AssignA("\n", -1, false);
  log->Write(kLogError, line.Chars(), true);
  log->Release();
}

void TraceGuiRequest(int32_t type, uint32_t asker) {
  if (!platform::DebugSinkEnabled()) return;
  std::string line = "tovrin: GUI request " + std::to_string(type) + " asked by thread " + std::to_string(asker) +
                     " ran on thread " + std::to_string(platform::CurrentThreadId());
  platform::DebugLine(line.c_str());
}

}  // namespace

// The start

bool Window::Start(Element* root, bool layered) {
  Element* none = nullptr;
  // A window has one root; a second start changes nothing.
  if (!m_root.compare_exchange_strong(none, root, std::memory_order_acq_rel)) return true;
  ToolkitContext& context = ToolkitContext::Instance();
  // Without windows of per-pixel alpha a layered window is a plain one shaped by its outline.
  if (layered && context.Loop().HasArgbVisual()) m_state.fetch_or(kWindowLayered, std::memory_order_acq_rel);
  TArray<MonitorRecord> monitors;
  EnumerateMonitors(&monitors);
  RecheckDithering();
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_frameIndex = -1;
    m_frameCount = 0;
  }
  if (!m_thread.Start(this, static_cast<IWindow*>(this))) {
    ReportError("tovrin: a window's thread could not be started; the window does not open");
    m_state.fetch_and(~static_cast<uint32_t>(kWindowLayered), std::memory_order_acq_rel);
    m_root.store(nullptr, std::memory_order_release);
    return false;
  }
  m_state.fetch_or(kWindowStarted, std::memory_order_acq_rel);
  return true;
}

// The passes

uint32_t Window::NextDueIn() {
  LockGuard guard(m_queueLock);
  uint32_t in = platform::kInfinite;
  if (!m_requests.NextDue(platform::MilliClockNow(), &in)) return platform::kInfinite;
  return in;
}

uint32_t Window::RunPass() {
  std::vector<WindowRequest*> due;
  {
    LockGuard guard(m_queueLock);
    m_requests.TakeDue(platform::MilliClockNow(), &due);
  }
  {
    LockGuard input(m_inputLock);
    for (WindowRequest* r : due)
      if (!r->stopped) ProcessRequest(*r);
  }
  RunOutgoing();
  for (WindowRequest* r : due) WindowRequests::Drop(r);
  bool exposed;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    exposed = m_exposed.IsNotEmpty();
  }
  if (m_repaintAll || exposed) {
    Region none(RegionLocking::None);
    UpdateScreen(m_repaintAll ? nullptr : &none);
    m_repaintAll = false;
  }
  AppendFrameStamp(platform::MilliClockNow());
  return 0;
}

void Window::EndPasses() {
  std::vector<WindowRequest*> left;
  {
    LockGuard guard(m_queueLock);
    m_requests.TakeAll(&left);
  }
  for (WindowRequest* r : left) WindowRequests::Drop(r);
  // The pixel connection belongs to this thread.
  LockGuard paint(m_paintLock);
  m_transfer.reset();
}

void Window::ProcessRequest(WindowRequest& r) {
  if (r.bits == kRequestAttach) {
    AttachElement(r);
  } else if (r.bits == kRequestDetach) {
    DetachElement(r);
  } else if (r.bits == kRequestCall) {
    // The outgoing request holds its own reference to the call.
    r.call->AddRef();
    m_outgoing.push_back(GuiRequest{kGuiRunCall, reinterpret_cast<intptr_t>(r.call), r.argument, 0, 0, 0});
  } else if (r.bits == kRequestMinimize) {
    m_outgoing.push_back(GuiRequest{kGuiMinimise, r.word, 0, 0, 0, 0});
  } else if (r.bits == kRequestTopmost) {
    m_outgoing.push_back(GuiRequest{kGuiTopmost, r.word, 0, 0, 0, 0});
  } else if (r.bits == kRequestFullRepaint) {
    m_repaintAll = true;
  }
  // Every other request is carried out by the parts that own it (geometry, painting, input): until
  // then it ends without effect.
}

void Window::AttachElement(WindowRequest& r) {
  Element* e = r.element;
  if (!e || e->ListIndex() >= 0) return;
  const ElementEvent& record = r.attach;
  Element* parent = Element::From(record.parent);
  if (!e->RecordWindow(this)) return;
  {
    LockGuard guard(m_elementListLock);
    if (parent && parent != e && !(record.attachFlags & kAttachOwnWindow)) {
      e->SetParent(parent);
      parent->InsertChild(-1, e);
    }
    m_elements.Append(e);
    e->SetListIndex(m_elements.Count() - 1);
  }
  e->SetName(record.name);
  e->SetValue(record.value);
  e->ClearPendingAttach(&record);
  e->Outer()->Notify(kNotifyAttached, 0);
  if (e == Root()) {
    if (record.attachFlags & kAttachOwnWindow && record.value)
      m_outgoing.push_back(GuiRequest{kGuiAdopt, reinterpret_cast<intptr_t>(e), record.value, 0, 0, 0});
    else
      m_outgoing.push_back(GuiRequest{kGuiCreate, reinterpret_cast<intptr_t>(e), 0, 0, 0, 0});
  }
}

namespace {

// The element and its descendants, children after their parent.
void Subtree(Element* element, std::vector<Element*>* out) {
  out->push_back(element);
  for (int32_t i = 0;; ++i) {
    IElement* child = element->GetChild(i);
    if (!child) break;
    if (Element* plain = Element::From(child)) Subtree(plain, out);
  }
}

}  // namespace

void Window::DetachElement(WindowRequest& r) {
  Element* e = r.element;
  if (!e || e->ListIndex() < 0) return;
  std::vector<Element*> leaving;
  bool empty;
  {
    LockGuard guard(m_elementListLock);
    Subtree(e, &leaving);
    if (Element* parent = e->Parent()) parent->RemoveChild(e);
    e->SetParent(nullptr);
    for (Element* gone : leaving) RemoveFromList(gone);
    empty = m_elements.Count() == 0;
  }
  // Children first: each is told once its subtree is gone.
  for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
    Element* gone = *it;
    gone->DropWindowBoundProperties();
    IElement* outer = gone->Outer();
    outer->AddRef();
    gone->ClearWindow();
    outer->Notify(kNotifyDetached, 0);
    outer->Release();
  }
  if (e == Root()) m_outgoing.push_back(GuiRequest{kGuiDestroy, 0, 0, 0, 0, 0});
  // The last element gone: the thread ends after this pass.
  if (empty) m_thread.Stop();
}

// Under the element-list lock.
void Window::RemoveFromList(Element* element) {
  int at = m_elements.Find(element);
  if (at < 0) return;
  m_elements.RemoveAt(at);
  element->SetListIndex(-1);
  for (int i = at; i < m_elements.Count(); ++i) m_elements[i]->SetListIndex(i);
}

void Window::RunOutgoing() {
  std::vector<GuiRequest> requests;
  requests.swap(m_outgoing);
  for (const GuiRequest& r : requests) RunGuiRequest(r);
}

void Window::QueueFullRepaint() {
  WindowRequest* r = WindowRequests::Build(
      ElementRequest{nullptr, kRequestFullRepaint, platform::MilliClockNow(), 0, 0, nullptr, 0, true});
  if (!r) return;
  {
    LockGuard guard(m_queueLock);
    if (!m_requests.Queue(r)) {
      WindowRequests::Drop(r);
      return;
    }
  }
  m_thread.Wake();
}

// GUI requests

void Window::RunGuiRequest(const GuiRequest& request) {
  if (request.type == kGuiRunCall) {
    auto* call = reinterpret_cast<IPostedCall*>(request.data);
    if (m_thread.OnThread()) call->RunPosted(request.extra);
    call->Release();
    return;
  }
  const uint32_t asker = platform::CurrentThreadId();
  Toolkit& loop = ToolkitContext::Instance().Loop();
  loop.CallOnGuiThread(
      [this, &request, asker, &loop] {
        TraceGuiRequest(request.type, asker);
        CarryOut(request);
        // Carried out by the server before this thread goes on: its own connection's pixels then
        // meet the window as moved, sized and shaped.
        if (platform::x11::Display* display = loop.Display()) display->Sync();
      },
      &m_ending);
}

void Window::CarryOut(const GuiRequest& request) {
  m_native->CarryOut(request);
  // A destroy may have taken the window with it: nothing of it is touched here.
}

// The outline and the screen update

void Window::SetOutline(IRegion* outline) {
  Region copy(RegionLocking::None);
  if (outline) copy.Assign(outline);
  m_outline.Assign(&copy);
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_outlineBounds = *copy.GetBounds();
  }
  // The copy lives until the GUI thread is done with it: the request is waited for.
  RunGuiRequest(GuiRequest{kGuiOutline, reinterpret_cast<intptr_t>(&copy), 0, 0, 0, 0});
}

void Window::Exposed(const TRect& area) {
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_exposed.CombineRect(&area, kRegionUnion);
  }
  m_thread.Wake();
}

namespace {

void AppendSpans(IRegion* region, std::vector<platform::x11::PixelRect>* out) {
  SpanView view{};
  if (!region || !region->LockSpans(&view)) return;
  for (const Span* s = view.first; s; s = s->next) out->push_back({s->left, s->top, s->right, s->bottom});
  region->UnlockSpans(&view);
}

}  // namespace

bool Window::UpdateScreen(IRegion* update) {
  if (!m_surface || IsMinimised() || !GetHandle()) return false;
  LockGuard paint(m_paintLock);
  platform::x11::TransferTarget target;
  TPoint origin;
  TRect outline;
  std::vector<platform::x11::PixelRect> rects;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    target = m_target;
    origin = m_origin;
    outline = m_outlineBounds;
    AppendSpans(&m_exposed, &rects);
    m_exposed.Clear();
  }
  if (!target.window) return false;
  // The connection is the native window's: a new native window gets a new one.
  if (!m_transfer || m_transferWindow != target.window) {
    m_transfer = platform::x11::ImageTransfer::Open(target);
    m_transferWindow = target.window;
    if (!m_transfer) return false;
  }
  if (update)
    AppendSpans(update, &rects);
  else
    rects.push_back({0, 0, origin.x + outline.right, origin.y + outline.bottom});
  if (rects.empty()) return false;
  ISurface* source = m_surface;
  if (uint32_t depth = DitherDepth()) {
    TRect area{rects[0].left, rects[0].top, rects[0].right, rects[0].bottom};
    for (const platform::x11::PixelRect& r : rects) {
      area.left = std::min(area.left, r.left);
      area.top = std::min(area.top, r.top);
      area.right = std::max(area.right, r.right);
      area.bottom = std::max(area.bottom, r.bottom);
    }
    source = DitheredCopy(area, depth);
    if (!source) return false;
  }
  SurfaceLockInfo info{};
  if (!source->Lock(&info, kSurfaceRead)) return false;
  bool put =
      info.bitsPerPixel == 32 && m_transfer->Put(platform::x11::SourcePixels{static_cast<const uint32_t*>(info.pixels),
                                                                             info.width, info.height, info.pitch},
                                                 rects.data(), static_cast<int32_t>(rects.size()));
  source->Unlock(&info, kSurfaceRead);
  return put;
}

// The surface's pixels of the area, dithered to the depth, in a surface of the window thread's own:
// the window's surface keeps what was painted, so a screen update without a new paint (an
// exposure) dithers the same pixels again to the same result.
ISurface* Window::DitheredCopy(const TRect& area, uint32_t depth) {
  if (!m_dithered) {
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr) != kOk || !made) return nullptr;
    m_dithered = static_cast<ISurface*>(made);
  }
  SurfaceLockInfo from{};
  if (!m_surface->Lock(&from, kSurfaceRead)) return nullptr;
  SurfaceLockInfo to{};
  TRect had{0, 0, 0, 0};
  m_dithered->GetBounds(&had);
  bool ready =
      (had.right == from.width && had.bottom == from.height) || m_dithered->CreateSized(from.width, from.height, false);
  if (ready) ready = from.bitsPerPixel == 32 && m_dithered->Lock(&to, kSurfaceWrite);
  if (ready) {
    const int32_t left = std::max(area.left, 0), right = std::min(area.right, from.width);
    for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, from.height) && left < right; ++y)
      std::memcpy(static_cast<uint32_t*>(to.pixels) + static_cast<int64_t>(y) * to.pitch + left,
                  static_cast<const uint32_t*>(from.pixels) + static_cast<int64_t>(y) * from.pitch + left,
                  static_cast<size_t>(right - left) * 4);
    m_dithered->Unlock(&to, kSurfaceWrite);
  }
  m_surface->Unlock(&from, kSurfaceRead);
  if (!ready) return nullptr;
  TRect bounds{0, 0, from.width, from.height};
  m_dithered->SetClip(&bounds);
  const TPoint zero{0, 0};
  m_dithered->SetOrigin(&zero);
  m_dithered->ApplyEffect(&area, nullptr, kEffectDither, EffectValue(depth), (State() & kWindowLayered) ? 1 : 0,
                          nullptr);
  return m_dithered;
}
