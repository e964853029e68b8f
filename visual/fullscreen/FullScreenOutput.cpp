/*
 * Runs each full-screen visual on its own thread and keeps the started outputs in one locked list.
 * Start, DeviceInUse and RunningCount first free the entries whose threads have ended, while
 * StopAll takes the whole list and waits for it. On the thread, Run alternates between events,
 * rendering and frame pacing; m_running is the request to stop and m_ended the sign that the
 * thread's work is done. Keys are handled on that same thread between frames, so neither the
 * visual nor the work surface is replaced during a render.
 */
#include "visual/fullscreen/FullScreenOutput.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/player/IPlayer.h"
#include "framework/foundation/QorClient.h"
#include "platform/Time.h"
#include "surface/ISurface.h"

namespace visual {

namespace {

// Virtual-key codes of the keys the output reads by key rather than by character.
constexpr int32_t kKeyEscape = 0x1B;
constexpr int32_t kKeyLeft = 0x25;
constexpr int32_t kKeyUp = 0x26;
constexpr int32_t kKeyRight = 0x27;
constexpr int32_t kKeyDown = 0x28;

// The frame timer that stands for the monitor's vertical blank.
constexpr int64_t kFramesPerSecond = 60;

// The caller owns the one reference returned. A surface that cannot be created at this size or
// cleared is released here, and the answer is null.
ISurface* NewSurface(int32_t width, int32_t height) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr) != kOk || !made) return nullptr;
  ISurface* surface = static_cast<ISurface*>(made);
  if (!surface->Create(width, height, width, false) || !surface->Clear(0)) {
    surface->Release();
    return nullptr;
  }
  return surface;
}

}  // namespace

// Every output that was started and not yet freed.
struct OutputList {
  std::mutex lock;
  std::vector<FullScreenOutput*> outputs;

  static OutputList& Get() {
    static OutputList list;
    return list;
  }
  // Frees the outputs whose threads have ended; under the lock.
  void Prune() {
    // Running outputs keep their order in front. Deleting an ended one joins its thread, which is
    // brief because m_ended is the last thing Run sets.
    auto ended = std::stable_partition(outputs.begin(), outputs.end(),
                                       [](FullScreenOutput* o) { return !o->m_ended.load(); });
    for (auto i = ended; i != outputs.end(); ++i) delete *i;
    outputs.erase(ended, outputs.end());
  }
};

// The lock is held from the thread's start until the output is listed, so no other call can see
// the list without an output that is already running. If the thread does not start, the destructor
// releases the instance and the player.
bool FullScreenOutput::Start(const FullScreenLaunch& launch) {
  auto* output = new FullScreenOutput(launch);
  OutputList& list = OutputList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  list.Prune();
  output->m_thread = platform::Thread::Start(&FullScreenOutput::Main, output);
  if (!output->m_thread) {
    delete output;
    return false;
  }
  list.outputs.push_back(output);
  return true;
}

bool FullScreenOutput::DeviceInUse(const Guid& device) {
  OutputList& list = OutputList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  list.Prune();
  return std::any_of(list.outputs.begin(), list.outputs.end(),
                     [&](FullScreenOutput* o) { return o->m_device.guid == device; });
}

int32_t FullScreenOutput::RunningCount() {
  OutputList& list = OutputList::Get();
  std::lock_guard<std::mutex> guard(list.lock);
  list.Prune();
  return int32_t(list.outputs.size());
}

// The list is emptied under the lock, so each output taken here is deleted by this call alone and
// a later Prune cannot meet it.
void FullScreenOutput::StopAll() {
  OutputList& list = OutputList::Get();
  std::vector<FullScreenOutput*> outputs;
  {
    std::lock_guard<std::mutex> guard(list.lock);
    outputs.swap(list.outputs);
  }
  // Joined outside the lock: an output's thread never takes it, but a Launch meanwhile may.
  for (FullScreenOutput* o : outputs) o->m_running = false;
  // The loop before has already asked all of them to stop, so they wind down side by side and the
  // joins take about as long as the slowest one.
  for (FullScreenOutput* o : outputs) delete o;
}

FullScreenOutput::FullScreenOutput(const FullScreenLaunch& launch)
    : m_handler(launch.handler),
      m_instance(launch.instance),
      m_player(launch.player),
      m_device(launch.device),
      m_plainTransfer(launch.plainTransfer),
      m_width(launch.width),
      m_height(launch.height) {}

// The join comes first because the thread uses the members released below. The player goes last,
// after the visual that was attached to it.
FullScreenOutput::~FullScreenOutput() {
  if (m_thread) m_thread->Join();
  m_thread.reset();
  // An output whose thread never ran still holds what the launch gave it.
  ReleaseVisual();
  if (m_player) m_player->Release();
}

unsigned FullScreenOutput::Main(void* self) {
  static_cast<FullScreenOutput*>(self)->Run();
  return 0;
}

void FullScreenOutput::Run() {
  m_presenter = FullScreenPresenter::Open(m_plainTransfer);
  if (m_presenter) {
    SetUpDisplay();
    // Without a render face the loop still runs, and RenderAndPresent shows black frames.
    m_render = m_instance ? m_instance->GetRenderFace() : nullptr;
    m_nextFrame = platform::PerformanceCounter();
    while (m_running) {
      TakeEvents();
      if (!m_running) break;
      // An inactive presenter draws nothing, but events are still read at the frame rate, so Esc
      // ends the output in that state too.
      if (m_presenter->Active()) RenderAndPresent();
      AwaitFrame();
    }
  }
  ReleaseVisual();
  // The window goes, and with it the hidden pointer.
  m_presenter.reset();
  if (m_work) m_work->Release();
  m_work = nullptr;
  // Set last: from here on a Prune on another thread may delete this object, and its destructor
  // waits for this thread to return.
  m_ended = true;
}

// When this returns early, m_mode stays -1 and there is no work surface, so the mode keys and
// RenderAndPresent do nothing.
void FullScreenOutput::SetUpDisplay() {
  if (!m_presenter->Active()) return;
  const platform::x11::ScreenRect& r = m_device.rect;
  m_modes = DisplayModes::ForMonitor(r.right - r.left, r.bottom - r.top, m_presenter->BitsPerPixel());
  if (m_modes.Empty()) return;
  SwitchToMode(m_modes.Starting(m_width, m_height));
  m_presenter->Cover(r);
}

// Takes the step methods' -1 as no change. The new surface is made before the old one is released,
// so a failure leaves surface and mode matching each other.
void FullScreenOutput::SwitchToMode(int32_t mode) {
  if (mode < 0 || size_t(mode) >= m_modes.Modes().size()) return;
  const DisplayMode& m = m_modes.Modes()[size_t(mode)];
  ISurface* work = NewSurface(m.width, m.height);
  if (!work) return;  // the current mode stays
  if (m_work) m_work->Release();
  m_work = work;
  m_mode = mode;
}

void FullScreenOutput::RenderAndPresent() {
  if (!m_work || m_mode < 0) return;
  const DisplayMode& m = m_modes.Modes()[size_t(m_mode)];
  const int32_t frame = m_render ? m_render->Render(m_work, TRect{0, 0, m.width, m.height}, nullptr, VisualBlend())
                                 : -1;
  if (frame < 0) {
    // A frame that could not be drawn is black rather than the last one again.
    m_work->Clear(0);
  }
  m_presenter->Present(m_work);
}

void FullScreenOutput::AwaitFrame() {
  const int64_t period = platform::PerformanceFrequency() / kFramesPerSecond;
  int64_t now = platform::PerformanceCounter();
  // A late frame moves the schedule to now instead of leaving a backlog. With a period of about
  // 16.7 ms, a 10 ms frame leaves a wait of about 6.7 ms; a 40 ms frame leaves none, and the next
  // period counts from its end.
  m_nextFrame = std::max(m_nextFrame + period, now);
  while (m_running) {
    const int64_t left = m_nextFrame - now;
    if (left <= 0) break;
    // Whole milliseconds are rounded down, but to no less than 1: with 0.4 ms left, a wait of 0
    // would make this loop spin.
    const uint32_t ms = uint32_t(std::max<int64_t>(1, left * 1000 / platform::PerformanceFrequency()));
    // An event may end the wait early; the time left is then worked out again, so key presses do
    // not shorten the frame.
    if (m_presenter->Window().Wait(ms)) TakeEvents();
    now = platform::PerformanceCounter();
  }
}

void FullScreenOutput::TakeEvents() {
  platform::x11::FullScreenEvent event;
  // Drains the queue, but stops as soon as an event clears m_running, so keys queued behind Esc
  // are not carried out.
  while (m_running && m_presenter->Window().NextEvent(&event)) {
    if (event.kind == platform::x11::FullScreenEventKind::Gone)
      m_running = false;
    else
      OnKey(event.virtualKey, event.text.empty() ? char16_t(0) : event.text[0]);
  }
}

// The virtual key is looked at first and returns when it matches, so the character counts only for
// other keys. A character of 0 matches no case.
void FullScreenOutput::OnKey(int32_t virtualKey, char16_t character) {
  switch (virtualKey) {
    case kKeyEscape:
      m_running = false;
      return;
    case kKeyLeft:
      m_player->Previous(PlayerCall::kQueue);
      return;
    case kKeyRight:
      m_player->Next(PlayerCall::kQueue);
      return;
    case kKeyUp:
      ChangeVolume(0.1);
      return;
    case kKeyDown:
      ChangeVolume(-0.1);
      return;
    default:
      break;
  }
  switch (character) {
    case u'x':
    case u'X':
      m_player->Play(PlayerCall::kQueue);
      break;
    case u'c':
    case u'C':
      m_player->Stop(PlayerCall::kQueue);
      break;
    case u'+':
      SwitchToMode(m_modes.StepSize(m_mode, 1));
      break;
    case u'-':
      SwitchToMode(m_modes.StepSize(m_mode, -1));
      break;
    case u']':
      SwitchToMode(m_modes.StepDepth(m_mode, 1));
      break;
    case u'[':
      SwitchToMode(m_modes.StepDepth(m_mode, -1));
      break;
    case u';':
      StepVisual(true);
      break;
    case u'.':
      StepVisual(false);
      break;
    default:
      break;
  }
}

void FullScreenOutput::StepVisual(bool forward) {
  // The module after (before) the current one, wrapping to the first (last) of the list.
  const uint32_t current = m_instance ? m_instance->GetModuleId() : 0;
  auto step = [&](uint32_t id) { return forward ? m_handler->GetNextModuleId(id) : m_handler->GetPrevModuleId(id); };
  // A 0 from the handler is taken as the end of the list, and step(0) then asks for the entry to
  // wrap to. With a single module this leads back to the current one, which ShowVisual ignores.
  uint32_t to = current ? step(current) : 0;
  if (!to) to = step(0);
  ShowVisual(to);
}

void FullScreenOutput::ChangeVolume(double by) {
  double volume = 0;
  // If the volume cannot be read, it is left alone rather than set from the 0 above. A step up
  // from 0.95 is clamped to 1.
  if (m_player->GetVolume(&volume) != kOk) return;
  m_player->SetVolume(std::clamp(volume + by, 0.0, 1.0));
}

void FullScreenOutput::ShowVisual(uint32_t moduleId) {
  if (!moduleId || (m_instance && m_instance->GetModuleId() == moduleId)) return;
  IVisualInstance* instance = nullptr;
  if (m_handler->CreateInstanceById(moduleId, &instance) != kOk || !instance) return;
  // The new visual is attached while the old one is still in place; the old one is let go only
  // after this succeeds, so the screen is not left without a visual.
  if (!instance->Attach(m_player, kVisualRendering)) {
    // A visual that cannot draw leaves the current one showing.
    instance->Release();
    return;
  }
  ReleaseVisual();
  m_instance = instance;
  m_render = instance->GetRenderFace();
}

// Runs at the end of the thread and again in the destructor; the pointers set to null make the
// second call do nothing. The render face is released before its instance is detached and
// released.
void FullScreenOutput::ReleaseVisual() {
  if (m_render) m_render->Release();
  m_render = nullptr;
  if (m_instance) {
    m_instance->Attach(nullptr, kVisualDetached);
    m_instance->Release();
  }
  m_instance = nullptr;
}

}  // namespace visual
