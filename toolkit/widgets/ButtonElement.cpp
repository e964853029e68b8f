#include "toolkit/widgets/ButtonElement.h"

#include "toolkit/IWindow.h"
#include "toolkit/containers/RecordPool.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace {

// One pool for the fades of every button of the process: fades start and end at the rate of
// pointer moves over buttons.
RecordPool<ButtonElement::FadeRecord, 20>& FadePool() {
  static RecordPool<ButtonElement::FadeRecord, 20> pool;
  return pool;
}

bool ValidFace(int32_t face) { return face >= kFaceNormal && face < kFaceCount; }

// The fade's share of the way done after elapsed of duration ms (a fade of 0 ms is done at once).
double Progress(const TimerRecord& timer) {
  if (timer.duration <= 0) return 1.0;
  return static_cast<double>(timer.elapsed) / timer.duration;
}

}  // namespace

ButtonElement::ButtonElement(IQorObject* outer, QCreateInstanceProc create)
    : ElementBaseOf<IButton>(&IID_Element, outer, create) {
  Reset();
}

ButtonElement::~ButtonElement() = default;

void* ButtonElement::GetInterface(const Guid& iid) {
  if (iid == IID_Button || iid == IID_Element) return static_cast<IButton*>(this);
  return nullptr;
}

IElement* ButtonElement::OutermostElement() {
  void* outer = nullptr;
  if (!Host() || Host()->QueryInterface(IID_Element, &outer, false, nullptr) != kOk) return this;
  return static_cast<IElement*>(outer);
}

bool ButtonElement::OwnFlag(const char* name) { return widgets::IntegerOr(this, name, widgets::Lookup::kOwn, 0) != 0; }

int32_t ButtonElement::NewState() {
  const int32_t state = GetState();
  if (!OwnFlag("button_toggle") || GetStateCount() < 2) return state;
  if (state == 0) return 1;
  if (state == 1) return 0;
  return state;
}

// States and faces

void ButtonElement::Reset() {
  {
    LockGuard guard(m_lock);
    m_fade.weights.SetCount(m_stateCount);
    for (FaceWeights& w : m_fade.weights) w = FaceWeights{{0.0, 0.0, 0.0}};
    m_fade.weights[0].face[kFaceNormal] = 1.0;
    m_fade.state = 0;
    m_fade.face = kFaceNormal;
    m_pending.due = false;
  }
  SetFadeDuration(0);
}

int32_t ButtonElement::SetStateCount(int32_t count) {
  {
    LockGuard guard(m_lock);
    m_stateCount = count < 2 ? 1 : count;
  }
  Reset();
  return 0;
}

int32_t ButtonElement::GetStateCount() {
  LockGuard guard(m_lock);
  return m_stateCount;
}

// The table holds one duration for every change, or 9 x n x n: for each (to face, to state) the n
// x 3 (from state, from face) entries, so the entry of a change is
// ((to face + 3 x to state) x n + from state) x 3 + from face.
bool ButtonElement::SetTransitionDuration(int32_t fromState, int32_t fromFace, int32_t toState, int32_t toFace,
                                          int32_t ms) {
  LockGuard guard(m_lock);
  const int32_t n = m_stateCount;
  if (fromState < 0 || fromState >= n || toState < 0 || toState >= n || !ValidFace(fromFace) || !ValidFace(toFace))
    return false;
  if (m_durations.Count() < 2) {
    const int32_t one = m_durations.Count() ? m_durations[0] : 0;
    if (!m_durations.SetCount(9 * n * n)) return false;
    for (int32_t& d : m_durations) d = one;
  }
  m_durations[((toFace + 3 * toState) * n + fromState) * 3 + fromFace] = ms;
  return true;
}

void ButtonElement::SetFadeDuration(int32_t ms) {
  LockGuard guard(m_lock);
  m_durations.RemoveAll();
  m_durations.Append(ms);
}

int32_t ButtonElement::GetState() {
  LockGuard guard(m_lock);
  return m_fade.state;
}

int32_t ButtonElement::SetState(int32_t state, bool animate) {
  int32_t previous = 0, face = 0;
  {
    LockGuard guard(m_lock);
    if (state < 0 || state >= m_stateCount) return -1;
    previous = m_fade.state;
    face = m_fade.face;
  }
  SetFace(state, face, animate);
  return previous;
}

int32_t ButtonElement::SetMode(int32_t mode) {
  LockGuard guard(m_lock);
  const int32_t previous = m_mode;
  m_mode = mode;
  return previous;
}

int32_t ButtonElement::Reserved(int32_t a, int32_t b, int32_t c, int32_t d) {
  void* below = nullptr;
  if (!Host() || Host()->QueryInterface(IID_Button, &below, false, static_cast<IButton*>(this)) != kOk || !below)
    return 0;
  return static_cast<IButton*>(below)->Reserved(a, b, c, d);
}

int32_t ButtonElement::DurationOf(int32_t state, int32_t face) {
  const int32_t n = m_stateCount;
  if (m_durations.Count() < 2) return m_durations.Count() ? m_durations[0] : 0;
  return m_durations[((face + 3 * state) * n + m_fade.state) * 3 + m_fade.face];
}

void ButtonElement::SetFace(int32_t state, int32_t face, bool animate) {
  bool start = false;
  {
    LockGuard guard(m_lock);
    if ((state == m_fade.state && face == m_fade.face) || state < 0 || state >= m_stateCount || !ValidFace(face))
      return;
    m_pending = PendingFade{animate ? DurationOf(state, face) : 0, state, face, true};
    m_fade.state = state;
    m_fade.face = face;
    start = m_deferred == 0;
  }
  if (start) StartFade();
}

// Sends the pending fade as a timer request to this button. Outside the lock: the request goes
// through the window's queue.
void ButtonElement::StartFade() {
  PendingFade fade{};
  {
    LockGuard guard(m_lock);
    if (!m_pending.due) return;
    fade = m_pending;
    m_pending.due = false;
  }
  auto* record = static_cast<FadeRecord*>(FadePool().Take());
  if (!record) return;
  *record = FadeRecord{fade.state, fade.face, -1.0};
  if (!HandleEvent(kEventTimer, 0, fade.duration, record, static_cast<IElement*>(this), 0, 0)) FadePool().Give(record);
}

// One step of a fade, target weight w, start weight s, done share p: the target becomes s + p(1 - s)
// and every other weight is scaled by k so that the sum stays 1: the others sum to 1 - w before
// and must sum to 1 - (s + inc) after, so k = (1 - s - inc) / (1 - w) = 1 - (s + inc - w) / (1 - w).
void ButtonElement::OnTimer(const TimerRecord* timer) {
  auto* record = timer ? reinterpret_cast<FadeRecord*>(timer->data) : nullptr;
  if (!record) return;
  {
    LockGuard guard(m_lock);
    if (record->state < m_fade.weights.Count()) {
      FaceWeights* weights = m_fade.weights.Items();
      double& target = weights[record->state].face[record->face];
      const double w = target;
      if (record->startWeight == -1.0) record->startWeight = w;
      const double s = record->startWeight;
      const double inc = Progress(*timer) * (1.0 - s);
      double k = 1.0 - (w == 1.0 ? 1.0 : (s + inc - w) / (1.0 - w));
      k = k < 0.0 ? 0.0 : (k > 1.0 ? 1.0 : k);
      for (FaceWeights& each : m_fade.weights)
        for (double& f : each.face) f *= k;
      target = s + inc;
      if (target >= 1.0)
        for (FaceWeights& each : m_fade.weights)
          for (double& f : each.face)
            if (&f != &target) f = 0.0;
    }
  }
  HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  if (timer->duration == 0) FadePool().Give(record);
}

// The hook draws from a copy the window's thread alone uses, taken under the lock: the hook may
// call out (to the window, which may wait for the GUI thread) while input changes the state.
bool ButtonElement::Draw(ISurface* target, const DrawContext* context) {
  void* face = nullptr;
  if (!Host() || Host()->QueryInterface(IID_Button, &face, false, nullptr) != kOk || !face) return false;
  {
    LockGuard guard(m_lock);
    m_drawn.state = m_fade.state;
    m_drawn.face = m_fade.face;
    if (!m_drawn.weights.SetCount(m_fade.weights.Count())) return false;
    for (int i = 0; i < m_fade.weights.Count(); ++i) m_drawn.weights[i] = m_fade.weights[i];
    m_drawn.context = context;
  }
  return static_cast<IButton*>(face)->DrawFace(target, &m_drawn);
}

// Clicks and pointer events

void ButtonElement::Click(int32_t state) { OutermostElement()->Notify(kNotifyClick, state); }

void ButtonElement::SendPointer(int32_t code, TPoint point, uint32_t word, TPoint press) {
  OutermostElement()->PointerInput(code, &point, word, reinterpret_cast<intptr_t>(&press));
}

int32_t ButtonElement::Notify(int32_t code, intptr_t value) {
  switch (code) {
    case kNotifyAttached:
      Attached();
      break;
    case kNotifyDetached:
      Reset();
      break;
    case kNotifyHoverOwner:
      HoverChanged(value != 0);
      break;
    case kNotifyTimerEnded: {
      const auto* end = reinterpret_cast<const RequestEnd*>(value);
      if (end && end->userData == reinterpret_cast<intptr_t>(static_cast<IElement*>(this)))
        FadePool().Give(reinterpret_cast<void*>(end->data));
      break;
    }
    default:
      break;
  }
  return ElementBaseOf<IButton>::Notify(code, value);
}

void ButtonElement::Attached() {
  IWindow* window = nullptr;
  bool inside = false;
  if (GetWindow(&window)) {
    TPoint at{0, 0};
    if (window->GetCursorPos(&at, this)) {
      if (auto* region = reinterpret_cast<IRegion*>(QueryInfo(kInfoHitRegion, nullptr, 0))) {
        inside = region->ContainsPoint(&at);
      } else {
        TPoint size{0, 0};
        QueryInfo(kInfoSize, &size, sizeof size);
        inside = at.x >= 0 && at.y >= 0 && at.x < size.x && at.y < size.y;
      }
    }
    window->Release();
  }
  LockGuard guard(m_lock);
  m_pointerInside = inside;
}

void ButtonElement::HoverChanged(bool entered) {
  const bool hover = OwnFlag("button_hover");
  uint32_t flags = 0;
  int32_t state = 0, mode = 0;
  {
    LockGuard guard(m_lock);
    if (entered && hover) m_flags |= kHovered;
    if (!entered) {
      m_flags &= ~kHovered;
      m_pointerInside = false;
    }
    flags = m_flags;
    state = m_fade.state;
    mode = m_mode;
  }
  const bool pressed = flags & kPressed;
  if (entered) {
    if (pressed)
      SetFace(state, kFacePressed, true);
    else if (hover)
      SetFace(state, kFaceHovered, true);
    return;
  }
  int32_t face = kFaceNormal;
  if (pressed) face = mode == kClickDrag ? kFacePressed : (hover ? kFaceHovered : kFaceNormal);
  SetFace(state, face, true);
}

int32_t ButtonElement::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint at = point ? *point : TPoint{0, 0};
  switch (code) {
    case kPointerLeftDown:
      if (mode & kModeActive) {
        {
          LockGuard guard(m_lock);
          m_pressPoint = at;
        }
        Press(at, mode);
      }
      break;
    case kPointerLeftUp:
      Released(at, mode);
      break;
    case kPointerMove: {
      TPoint press{0, 0};
      {
        LockGuard guard(m_lock);
        if (!(m_flags & kPressed)) break;
        press = m_pressPoint;
      }
      SendPointer(kButtonDragged, at, mode, press);
      break;
    }
    case kPointerCaptureLost:
      CaptureTaken(mode);
      break;
    default:
      break;
  }
  return ElementBaseOf<IButton>::PointerInput(code, point, mode, value);
}

namespace {

// A face change and the events around it form one step: the fade starts once they are sent.
class DeferredFade {
 public:
  explicit DeferredFade(int& deferred, CriticalSection& lock) : m_deferred(deferred), m_lock(lock) {
    LockGuard guard(m_lock);
    ++m_deferred;
  }
  ~DeferredFade() {
    LockGuard guard(m_lock);
    --m_deferred;
  }

 private:
  int& m_deferred;
  CriticalSection& m_lock;
};

}  // namespace

void ButtonElement::Press(TPoint at, uint32_t word) {
  int32_t mode = 0;
  {
    LockGuard guard(m_lock);
    mode = m_mode;
  }
  if (mode == kClickAtPress) {
    Click(NewState());
    return;
  }
  if (mode != kClickCaptured && mode != kClickDrag) return;
  {
    DeferredFade defer(m_deferred, m_lock);
    {
      LockGuard guard(m_lock);
      m_flags |= kPressed;
    }
    HandleEvent(kEventCapturePointer, 0, 0, nullptr, nullptr, 0, 0);
    SetFace(GetState(), kFacePressed, true);
    SendPointer(kButtonPressed, at, word, at);
  }
  StartFade();
}

void ButtonElement::Released(TPoint at, uint32_t word) {
  const bool over = word & kModeActive;
  bool pressed = false, ignore = false;
  int32_t mode = 0;
  TPoint press{0, 0};
  {
    LockGuard guard(m_lock);
    pressed = m_flags & kPressed;
    mode = m_mode;
    press = m_pressPoint;
    if (!pressed && mode == kClickAtRelease && m_pointerInside) {
      m_pointerInside = false;
      ignore = true;
    }
  }
  // Released without a press of its own (pressed elsewhere): only a button that clicks at the
  // release clicks.
  if (ignore) return;
  if (!pressed) {
    if (over && mode == kClickAtRelease) Click(NewState());
    return;
  }
  {
    DeferredFade defer(m_deferred, m_lock);
    const int32_t state = over ? NewState() : GetState();
    bool hovered = false;
    {
      LockGuard guard(m_lock);
      m_flags &= ~kPressed;
      hovered = m_flags & kHovered;
    }
    SetFace(state, hovered ? kFaceHovered : kFaceNormal, true);
    HandleEvent(kEventReleasePointer, 0, 0, nullptr, nullptr, 0, 0);
    SendPointer(kButtonReleased, at, word, press);
    if (mode == kClickCaptured && over) Click(state);
  }
  StartFade();
}

void ButtonElement::CaptureTaken(uint32_t word) {
  {
    DeferredFade defer(m_deferred, m_lock);
    bool hovered = false;
    {
      LockGuard guard(m_lock);
      if (!(m_flags & kPressed)) return;
      m_flags &= ~kPressed;
      hovered = m_flags & kHovered;
    }
    SetFace(GetState(), hovered ? kFaceHovered : kFaceNormal, true);
    SendPointer(kButtonReleased, TPoint{0, 0}, word, TPoint{0, 0});
  }
  StartFade();
}
