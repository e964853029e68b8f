// The window's start and its thread's passes.
//
// A pass, step by step (RunPass):
//   1 under the queue lock: the pass's time; the timeline's due requests into the back lists; each
//     kind's front and back list swapped (the front lists are the pass's work);
//   2 the detach check: subtrees about to leave that hold the pointer or the focus have their
//     temporary captures dropped on the GUI thread first;
//   3 under the input lock, the front lists: attaches and detaches; then, while the window runs,
//     the commands (timers, property animations, enabling, posted calls, ...), the changes (each
//     checked or stepped, the old areas invalidated, the final steps, the new areas invalidated),
//     the newly attached elements invalidated, the apply list (step records, invalidations);
//   4 painting what was invalidated (the painter, under the paint lock);
//   5 the GUI requests the pass raised, in order, each waited for;
//   6 the screen update with what was painted (and what the screen lost meanwhile);
//   7 the step records of the pass cleared;
//   8 under the queue lock: the pending removals, then the front lists expired; what ended is
//     told and freed after the lock.
// The thread (WindowThread.h) stamps the frame ring when the pass is over and paces the next.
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
#include "platform/Time.h"
#include "platform/x11/ImageTransfer.h"
#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/window/Docking.h"
#include "toolkit/window/Placement.h"
#include "toolkit/window/RequestPools.h"
#include "toolkit/window/Window.h"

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
  if (!m_thread.Start(this, static_cast<IWindow*>(this))) {
    ReportError("tovrin: a window's thread could not be started; the window does not open");
    m_state.fetch_and(~static_cast<uint32_t>(kWindowLayered), std::memory_order_acq_rel);
    m_root.store(nullptr, std::memory_order_release);
    return false;
  }
  m_state.fetch_or(kWindowStarted, std::memory_order_acq_rel);
  return true;
}


// The loop's parts

void Window::BeginPasses() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_frameIndex = -1;
  m_frameCount = 0;
  m_logPasses = platform::DebugSinkEnabled();
}

uint32_t Window::NextDueIn() {
  LockGuard guard(m_queueLock);
  return m_requests.NextDueIn(platform::MilliClockNow());
}

uint32_t Window::LastPassTime() {
  LockGuard guard(m_queueLock);
  return m_requests.LastPassTime();
}

void Window::PassEnded(uint32_t end) {
  AppendFrameStamp(end);
  if (!m_logPasses) return;
  // The pass log: when each pass began and ended (ms of the window's clock), how long it took and
  // how long its requests took (ns).
  const std::string line = "tovrin: pass of window thread " + std::to_string(ThreadId()) + " at " +
                           std::to_string(LastPassTime()) + " ended " + std::to_string(end) + " took " +
                           std::to_string(m_passNs) + " ns, requests " + std::to_string(m_processNs) + " ns";
  platform::DebugLine(line.c_str());
}

void Window::EndPasses() {
  {
    LockGuard guard(m_queueLock);
    m_requests.TakeAll(&m_ended, &m_released);
  }
  // Time 0: whatever was left ends, each timed request telling its element.
  m_requests.EndAndFree(&m_ended, LastPassTime());
  for (Element* e : m_released) e->Outer()->Release();
  m_released.RemoveAll();
  // The pixel connection belongs to this thread.
  LockGuard paint(m_paintLock);
  m_transfer.reset();
}

// A pass

void Window::RunPass() {
  ++m_passNumber;
  const int64_t began = platform::PerformanceCounter();
  const uint32_t now = platform::MilliClockNow();
  TakeDueRequests(now);
  if (CheckDetaches()) {
    const GuiRequest drop{kGuiDropCaptures, 0, 0, 0, 0, 0};
    RunOnGui(&drop, 1);
  }
  int32_t invalidated;
  {
    LockGuard input(m_inputLock);
    const int64_t processing = platform::PerformanceCounter();
    invalidated = ProcessFrontLists(now);
    m_processNs = platform::PerformanceCounter() - processing;
    {
      LockGuard list(m_elementListLock);
      m_captures.RemoveAll();
    }
    if (m_rehover.exchange(false, std::memory_order_acq_rel)) {
      std::lock_guard<std::mutex> guard(m_stateLock);
      m_outgoing.push_back(GuiRequest{kGuiRecheckPointer, 0, 0, m_pointerX, m_pointerY, m_pointerTime});
    }
  }
  PaintAndShow(now, invalidated);
  ClearStepRecords();
  FinishPass(now);
  m_passNs = platform::PerformanceCounter() - began;
}

void Window::TakeDueRequests(uint32_t now) {
  LockGuard guard(m_queueLock);
  m_requests.BeginPass(now);
}

namespace {

bool InSubtree(Element* element, Element* top) {
  for (; element; element = element->Parent())
    if (element == top) return true;
  return false;
}

}  // namespace

bool Window::CheckDetaches() {
  // Asked before the element-list lock: the dispatcher keeps these without the window's locks.
  InputSink* input = Input();
  Element* owner = input ? Element::From(input->PointerOwner()) : nullptr;
  Element* focus = input ? Element::From(input->FocusElement()) : nullptr;
  bool any = false;
  LockGuard guard(m_elementListLock);
  for (WindowRequest* r = m_requests.Front(kKindAttach).Head(); r; r = r->next) {
    if (!(r->Bits() & kRequestDetach) || r->Finished() || !r->element || r->element->ListIndex() < 0) continue;
    const uint32_t bits = (InSubtree(owner, r->element) ? 1u : 0u) | (InSubtree(focus, r->element) ? 2u : 0u);
    m_captures.Append(CaptureRecord{r->element, bits});
    any = any || bits != 0;
  }
  return any;
}

bool Window::InLeavingSubtree(Element* element) {
  LockGuard guard(m_elementListLock);
  for (const CaptureRecord& c : m_captures)
    if (InSubtree(element, c.element)) return true;
  return false;
}

uint32_t Window::LeavingInputBits() {
  LockGuard guard(m_elementListLock);
  uint32_t bits = 0;
  for (const CaptureRecord& c : m_captures) bits |= c.bits;
  return bits;
}

int32_t Window::ProcessFrontLists(uint32_t now) {
  m_tree.ResetExtentChanges();
  m_requests.SetOpen(kKindAttach, true);
  m_requests.SetOpen(kKindChange, false);
  m_requests.SetOpen(kKindApply, false);
  m_requests.SetOpen(kKindCommand, false);
  int32_t invalidated = 0;
  m_attached.RemoveAll();
  ProcessAttachList(&invalidated);
  if (m_thread.Running()) {
    ProcessCommands(now);
    invalidated += ProcessChanges(now);
    PassPainter* painter = m_painter.load(std::memory_order_acquire);
    for (Element* e : m_attached)
      if (painter && e->ListIndex() >= 0) invalidated += painter->InvalidateAttached(e);
    invalidated += ProcessApplyList(now);
  }
  m_requests.SetOpen(kKindChange, true);
  m_requests.SetOpen(kKindApply, true);
  m_requests.SetOpen(kKindCommand, true);
  if (m_repaintAll) {
    m_repaintAll = false;
    return -1;
  }
  if (m_tree.ExtentChanges()) {
    PassPainter* painter = m_painter.load(std::memory_order_acquire);
    if (painter && painter->RecomputeOutline()) return -1;
  }
  return invalidated;
}

void Window::ProcessAttachList(int32_t* invalidated) {
  PassPainter* painter = m_painter.load(std::memory_order_acquire);
  for (WindowRequest* r = m_requests.Front(kKindAttach).Head(); r;) {
    WindowRequest* next = r->next;
    Element* e = r->element;
    if (r->Finished() || r->Stopped() || !e) {
      r = next;
      continue;
    }
    if (r->Bits() & kRequestAttach) {
      switch (m_tree.Attach(*r)) {
        case ElementTree::AttachResult::Attached:
          m_attached.Append(e);
          break;
        case ElementTree::AttachResult::ParentPending: {
          LockGuard guard(m_queueLock);
          m_requests.Postpone(r, kKindAttach);
          break;
        }
        case ElementTree::AttachResult::Failed:
          // The element lets go of the window it took for this attach (unless it is in it).
          e->ClearPendingAttach(static_cast<ElementEvent*>(r->payload));
          e->ForgetWindow(this);
          break;
      }
    } else if ((r->Bits() & kRequestDetach) && e->ListIndex() >= 0) {
      if (painter) *invalidated += painter->Expose(e);
      m_tree.Detach(e, r->generation);
    }
    r = next;
  }
}

// Commands

void Window::ProcessCommands(uint32_t now) {
  m_requests.SetOpen(kKindCommand, true);
  for (WindowRequest* r = m_requests.Front(kKindCommand).Head(); r; r = r->next) {
    if (r->Finished() || r->Stopped()) continue;
    if (r->element) {
      if (r->element->ListIndex() >= 0) RunCommand(*r, now);
    } else if (r->Bits() & kRequestCall) {
      auto* o = static_cast<ObjectRecord*>(r->payload);
      // The outgoing request holds a reference of its own.
      o->object->AddRef();
      m_outgoing.push_back(GuiRequest{kGuiRunCall, reinterpret_cast<intptr_t>(o->object), o->word, 0, 0, 0});
    }
  }
}

namespace {

uint32_t Elapsed(const WindowRequest& r, uint32_t now) {
  int32_t elapsed = static_cast<int32_t>(now - r.start);
  if (elapsed < 0) elapsed = 0;
  if (r.duration >= 0 && elapsed > r.duration) elapsed = r.duration;
  return static_cast<uint32_t>(elapsed);
}

// Docks the element to the master point by its newest slave point of the same name that may dock.
void DockTo(Element* e, Placement* master) {
  DockChanges changes;
  {
    LockGuard guard(ToolkitContext::Instance().ToolkitLock());
    const ElementDocks& docks = e->Docks();
    for (int32_t i = docks.slaves.Count() - 1; i >= 0; --i) {
      Placement* slave = docks.slaves[i];
      if (slave->name == master->name && docking::MayDock(*master, *slave)) {
        docking::SetDockedPoint(*e, i, master, &changes);
        break;
      }
    }
  }
  docking::DeliverChanges(&changes);
}

}  // namespace

void Window::RunCommand(WindowRequest& r, uint32_t now) {
  Element* e = r.element;
  const uint32_t bits = r.Bits();
  if (bits & kRequestAnimateProperty) {
    StepPropertyAnimation(r, now);
  } else if (bits & kRequestTimer) {
    // Every word of the record is set: the source is the element the timer was asked for.
    IElement* target = r.userData ? reinterpret_cast<IElement*>(r.userData) : e->Outer();
    const TimerRecord timer{r.start, r.duration, Elapsed(r, now), now, target, r.Word()};
    target->OnTimer(&timer);
  } else if (bits & kRequestIndependentLayout) {
    const uint32_t f = e->WindowFlags();
    e->SetWindowFlags((f & ~kFlagIndependentLayout) | (static_cast<uint32_t>(r.Word()) & kFlagIndependentLayout));
  } else if (bits & kRequestScrollCoupling) {
    const uint32_t coupling = kFlagScrollExemptX | kFlagScrollExemptY;
    e->SetWindowFlags((e->WindowFlags() & ~coupling) | (static_cast<uint32_t>(r.Word()) & coupling));
  } else if (bits & kRequestEnable) {
    m_tree.SetEnabled(e, r.Word() != 0, true);
  } else if (bits & kRequestDock) {
    if (Placement* master = Placement::From(static_cast<IPlacement*>(static_cast<ObjectRecord*>(r.payload)->object)))
      DockTo(e, master);
  } else if (bits & (kRequestMinimize | kRequestTopmost)) {
    m_outgoing.push_back(
        GuiRequest{(bits & kRequestMinimize) ? kGuiMinimise : kGuiTopmost, r.Word() != 0 ? 1 : 0, 0, 0, 0, 0});
  } else if (bits & kRequestFullRepaint) {
    m_repaintAll = true;
  }
}

void Window::StepPropertyAnimation(WindowRequest& r, uint32_t now) {
  auto* a = static_cast<PropertyAnimation*>(r.payload);
  IElement* outer = r.element->Outer();
  if (a->flags & kAnimateFromCurrent) {
    int32_t type = 0;
    void* value = outer->GetProperty(a->name.Chars(), &type, false, false);
    a->startValue = (value && type == kPropertyDouble) ? ReadStoredReal(value) : 0.0;
    a->flags &= ~kAnimateFromCurrent;
  }
  double value = a->endValue;
  if (a->callback && r.duration != 0) {
    const double t = static_cast<double>(static_cast<int32_t>(now - r.start)) / r.duration;
    if (t <= 0) {
      value = a->startValue;
    } else if (t < 1) {
      // One value in 16.16 fixed point.
      const int32_t start = static_cast<int32_t>(a->startValue * 65536.0);
      const int32_t end = static_cast<int32_t>(a->endValue * 65536.0);
      int32_t out = end;
      a->callback(&out, &start, &end, 1, t, a->userData);
      value = out / 65536.0;
    }
  }
  outer->SetProperty(a->name.Chars(), &value, kPropertyDouble);
}

// Changes

int32_t Window::ProcessChanges(uint32_t now) {
  RequestList& list = m_requests.Front(kKindChange);
  if (list.IsEmpty()) return 0;
  // What moves may move under the pointer: it is looked at again after the pass.
  m_rehover.store(true, std::memory_order_release);
  m_changed.RemoveAll();
  m_changing.RemoveAll();
  m_stepped.RemoveAll();
  // Requests asked for at once while the list is worked through join it (they are visited too).
  for (WindowRequest* r = list.Head(); r; r = r->next) {
    if (r->Finished() || r->Stopped()) continue;
    Element* e = r->element;
    if (!e || e->ListIndex() < 0) {
      WindowRequests::End(r, now);
      continue;
    }
    if (!m_tree.Check(*r, now)) continue;
    m_changed.Append(r);
    const bool geometry = (r->Bits() & (kChangeMaskAll | kRequestReplace)) != 0;
    if (geometry && e->ListedInPass() != m_passNumber) {
      e->SetListedInPass(m_passNumber);
      m_stepped.Append(e);
    }
    // A window that only moves is moved on the screen: nothing in it is painted again.
    const bool onlyMoves = (r->Bits() & ~(kChangePosition | kRequestReplace)) == 0;
    if ((e->Parent() || !onlyMoves) && !(e->PassMarks() & kMarkChanging)) {
      m_tree.MarkChanging(e, true);
      m_changing.Append(e);
    }
  }
  m_requests.SetOpen(kKindChange, true);
  PassPainter* painter = m_painter.load(std::memory_order_acquire);
  int32_t invalidated = 0;
  if (painter)
    for (Element* e : m_changing) invalidated += painter->InvalidateOldArea(e);
  for (Element* e : m_stepped) m_tree.FinishGeometry(e);
  for (WindowRequest* r : m_changed)
    if (!(r->Bits() & (kChangeMaskAll | kRequestReplace))) m_tree.Finish(*r);
  if (painter)
    for (Element* e : m_changing) invalidated += painter->InvalidateNewArea(e);
  for (Element* e : m_changing) m_tree.MarkChanging(e, false);
  return invalidated;
}

// The apply list

int32_t Window::ProcessApplyList(uint32_t now) {
  m_requests.SetOpen(kKindApply, true);
  PassPainter* painter = m_painter.load(std::memory_order_acquire);
  int32_t invalidated = 0;
  for (WindowRequest* r = m_requests.Front(kKindApply).Head(); r; r = r->next) {
    if (r->Finished() || r->Stopped()) continue;
    Element* e = r->element;
    if (!e || e->ListIndex() < 0) continue;
    const uint32_t bits = r->Bits();
    const ValueRecord* v = r->Payload() == kPayloadValue ? static_cast<const ValueRecord*>(r->payload) : nullptr;
    StepRecord step{r->start, r->duration, Elapsed(*r, now), now, r->userData, v ? v->value : 0};
    if (v) {
      e->StepRecords().Append(step);
      if (m_withSteps.Find(e) < 0) m_withSteps.Append(e);
    }
    if (!painter) continue;
    if (bits & kRequestInvalidate) {
      const ElementGeometry& g = e->WorkingGeometry();
      invalidated += painter->Invalidate(e, v ? v->region : nullptr, g.scrollX, g.scrollY);
    }
    if (bits & kRequestRedrawStep) invalidated += painter->InvalidateStep(e, step);
  }
  return invalidated;
}

void Window::ClearStepRecords() {
  // Those the paint pass drew have lost theirs already.
  for (Element* e : m_withSteps) e->StepRecords().RemoveAll();
  m_withSteps.RemoveAll();
}

// Painting and the screen

void Window::PaintAndShow(uint32_t now, int32_t invalidated) {
  bool painted = false;
  m_update.Clear();
  if (invalidated != 0) {
    if (PassPainter* painter = m_painter.load(std::memory_order_acquire)) {
      LockGuard paint(m_paintLock);
      painted = painter->Paint(now, invalidated < 0, &m_update);
    } else {
      // Without a painter a full repaint puts the surface as it is on the screen.
      painted = invalidated < 0;
    }
  }
  RunOutgoing();
  bool exposed;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    exposed = m_exposed.IsNotEmpty();
  }
  if (painted)
    UpdateScreen(m_update.IsNotEmpty() ? &m_update : nullptr);
  else if (exposed)
    UpdateScreen(&m_noUpdate);
}

// The end of a pass

void Window::FinishPass(uint32_t now) {
  {
    LockGuard guard(m_queueLock);
    m_requests.FinishPass(now, &m_ended, &m_released);
  }
  m_requests.EndAndFree(&m_ended, now);
  for (Element* e : m_released) e->Outer()->Release();
  m_released.RemoveAll();
}

// For the element tree

void Window::AddGuiRequest(const GuiRequest& request) { m_outgoing.push_back(request); }

void Window::SetScreenPosition(TPoint screen) {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_screen = screen;
}

TPoint Window::ScreenPositionNow() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_screen;
}

void Window::MoveNative(TPoint screen) {
  SetScreenPosition(screen);
  for (GuiRequest& r : m_outgoing)
    if (r.type == kGuiMove) {
      r.x = screen.x;
      r.y = screen.y;
      return;
    }
  m_outgoing.push_back(GuiRequest{kGuiMove, 0, 0, screen.x, screen.y, 0});
}

void Window::EndRequestsOf(Element* element, int32_t generation, bool olderOnly) {
  const uint32_t now = m_requests.LastPassTime();
  for (int k = 0; k < kKindCount; ++k)
    for (WindowRequest* r = m_requests.Front(static_cast<RequestKind>(k)).Head(); r; r = r->next)
      if (r->element == element && (olderOnly ? r->generation < generation : r->generation <= generation))
        WindowRequests::End(r, now);
}

void Window::AddPendingRemoval(Element* element, int32_t generation) {
  LockGuard guard(m_queueLock);
  m_requests.AddRemoval(element, generation);
}

void Window::SetLastPointer(int32_t x, int32_t y, uint32_t time) {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_pointerX = x;
  m_pointerY = y;
  m_pointerTime = time;
}
