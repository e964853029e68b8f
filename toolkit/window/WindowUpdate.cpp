// The GUI requests of a window's thread (run on the GUI thread in one call per pass, waited for),
// the outline, and the screen update: the window's surface put on its native window (dithered for
// a screen of fewer than 24 bits).
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/foundation/QorClient.h"
#include "platform/DebugSink.h"
#include "platform/Thread.h"
#include "platform/x11/ImageTransfer.h"
#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/loop/RepeatedCall.h"
#include "toolkit/window/Window.h"
#include "toolkit/window/WindowNative.h"

namespace {

void TraceGuiRequest(int32_t type, uint32_t asker) {
  if (!platform::DebugSinkEnabled()) return;
  std::string line = "tovrin: GUI request " + std::to_string(type) + " asked by thread " + std::to_string(asker) +
                     " ran on thread " + std::to_string(platform::CurrentThreadId());
  platform::DebugLine(line.c_str());
}

// The requests whose work the X server carries out (the pointer recheck and dropping the
// temporary captures stay in this process).
bool TouchesServer(int32_t type) { return type != kGuiRecheckPointer && type != kGuiDropCaptures; }

}  // namespace

// GUI requests

void Window::RunGuiRequest(const GuiRequest& request) {
  if (request.type == kGuiRunCall) {
    auto* call = reinterpret_cast<IPostedCall*>(request.data);
    if (m_thread.OnThread()) call->RunPosted(request.extra);
    call->Release();
    return;
  }
  RunOnGui(&request, 1);
}

void Window::RunOutgoing() {
  // In order: runs of requests for the GUI thread, each in one call, and the posted calls between
  // them on this thread.
  size_t begin = 0;
  for (size_t i = 0; i < m_outgoing.size(); ++i) {
    if (m_outgoing[i].type != kGuiRunCall) continue;
    if (i > begin) RunOnGui(&m_outgoing[begin], i - begin);
    RunGuiRequest(m_outgoing[i]);
    begin = i + 1;
  }
  if (m_outgoing.size() > begin) RunOnGui(&m_outgoing[begin], m_outgoing.size() - begin);
  m_outgoing.clear();
}

void Window::RunOnGui(const GuiRequest* requests, size_t count) {
  if (!m_guiCall || !count) return;
  m_batch = requests;
  m_batchCount = count;
  m_batchAsker = platform::CurrentThreadId();
  m_guiCall->Run(ToolkitContext::Instance().Loop(), &m_ending);
  m_batch = nullptr;
  m_batchCount = 0;
}

// On the GUI thread.
void Window::CarryOutBatch(void* raw) {
  auto* window = static_cast<Window*>(raw);
  bool server = false;
  for (size_t i = 0; i < window->m_batchCount; ++i) {
    const int32_t type = window->m_batch[i].type;
    TraceGuiRequest(type, window->m_batchAsker);
    server = server || TouchesServer(type);
    // A destroy lets go of the native window's reference; the asking thread holds one of its own.
    window->CarryOut(window->m_batch[i]);
  }
  // Carried out by the server before the asking thread goes on: its own connection's pixels then
  // meet the window as moved, sized and shaped. (A round trip costs the GUI thread a reply buffer
  // of the X library: a batch that asked nothing of the server makes none.)
  if (!server) return;
  if (platform::x11::Display* display = ToolkitContext::Instance().Loop().Display()) display->Sync();
}

void Window::CarryOut(const GuiRequest& request) { m_native->CarryOut(request); }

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

void Window::QueueOutline(IRegion* outline) {
  m_outline.Assign(outline);
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_outlineBounds = *m_outline.GetBounds();
  }
  // The window thread waits for the pass's GUI requests, and only it changes m_outline.
  AddGuiRequest(GuiRequest{kGuiOutline, reinterpret_cast<intptr_t>(&m_outline), 0, 0, 0, 0});
}

void Window::SetOrigin(TPoint origin) {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_origin = origin;
}

void Window::SetOutlineChanged(bool changed) {
  if (changed)
    m_state.fetch_or(kWindowOutlineChanged, std::memory_order_acq_rel);
  else
    m_state.fetch_and(~static_cast<uint32_t>(kWindowOutlineChanged), std::memory_order_acq_rel);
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
