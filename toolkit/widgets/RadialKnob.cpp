/*
 * Turns a drag on a knob into a position from 0 to 1 and an integer value rounded from it. A
 * radial knob follows the pointer's angle around the centre; otherwise the movement since the last
 * event is added to the position, with the cursor hidden and put back after each move.
 * PointerInput starts, moves and ends the drag, and Moved and EndDrag notify the outer element.
 * Position and value change together under the lock, which is released before anything is called
 * outside.
 */
#include "toolkit/widgets/RadialKnob.h"

#include <cmath>

#include "toolkit/IWindow.h"
#include "toolkit/widgets/WidgetProperties.h"

using widgets::IntegerOr;
using widgets::Lookup;

namespace {

constexpr double kSensitivityUnit = 0.00001;  // position change per pixel and sensitivity point
const double kPi = 4 * std::atan2(1.0, 1.0);

// A position past an end: wrapped around (its fraction) or held at the end.
double Limit(double position, bool wrap) {
  // When wrapping, 1.25 becomes 0.25 and -0.25 becomes 0.75. Exactly 1.0 is left alone, so the
  // upper end can still be reached.
  if (position > 1.0) return wrap ? position - std::floor(position) : 1.0;
  if (position < 0.0) return wrap ? position - std::floor(position) : 0.0;
  return position;
}

}  // namespace

int32_t RadialKnob::Range::ValueAt(double position) const {
  // Adding 0.5 before the cut rounds to the nearest value: 0.37 on 0 to 10 gives 4.2, so 4.
  return static_cast<int32_t>(std::trunc(static_cast<double>(max - min) * position + min + 0.5));
}

void RadialKnob::Assembled() { SetMode(kClickDrag); }

void* RadialKnob::GetInterface(const Guid& iid) {
  if (iid == IID_RadialKnob) return static_cast<IRadialKnob*>(this);
  return ButtonBaseOf<IRadialKnob>::GetInterface(iid);
}

RadialKnob::Range RadialKnob::ReadRange() {
  return Range{IntegerOr(this, "posbutton_min", Lookup::kOwn, 0), IntegerOr(this, "posbutton_max", Lookup::kOwn, 0)};
}

bool RadialKnob::Radial() {
  // Both are needed: the knob's own property and the one looked up through its parents. Without
  // either, the drag is linear.
  return IntegerOr(this, "radialknob", Lookup::kOwn, 0) != 0 &&
         IntegerOr(this, "radialknobcontrol", Lookup::kUpward, 0) != 0;
}

TPoint* RadialKnob::GetCentre(TPoint* out) {
  TPoint content{0, 0};
  QueryInfo(kInfoContentSize, &content, sizeof content);
  *out = TPoint{content.x / 2, content.y / 2};
  return out;
}

int32_t RadialKnob::GetValue() {
  LockGuard guard(m_lock);
  return m_value;
}

double RadialKnob::GetPosition() {
  LockGuard guard(m_lock);
  return m_position;
}

bool RadialKnob::SetPosition(double position) {
  if (!(position >= 0.0 && position <= 1.0)) return false;
  const Range range = ReadRange();
  {
    LockGuard guard(m_lock);
    // The exact position is kept beside the rounded value, so GetPosition returns what was set
    // here.
    m_position = position;
    m_value = range.ValueAt(position);
  }
  HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  return true;
}

// With min = max the one value there is sits at position 0.
bool RadialKnob::SetValue(int32_t value) {
  const Range range = ReadRange();
  {
    LockGuard guard(m_lock);
    if (value == m_value || value < range.min || value > range.max) return false;
    m_value = value;
    m_position = range.max == range.min ? 0.0 : static_cast<double>(value - range.min) / (range.max - range.min);
  }
  HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  return true;
}

bool RadialKnob::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  IRadialKnob* face = OuterFace<IRadialKnob>(IID_RadialKnob);
  if (!face) return false;
  KnobDrawState state{0, 0.0, fade};
  {
    // Both are copied under one lock, so a drawing never pairs a new value with an old position.
    LockGuard guard(m_lock);
    state.value = m_value;
    state.position = m_position;
  }
  return face->DrawKnob(target, &state);
}

// The drag

int32_t RadialKnob::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint at = point ? *point : TPoint{0, 0};
  // Only the three drag codes carry a pointer to the press point in value; for other codes it must
  // not be read as one.
  const TPoint press = value && code >= kButtonPressed && code <= kButtonReleased
                           ? *reinterpret_cast<const TPoint*>(value)
                           : TPoint{0, 0};
  switch (code) {
    case kButtonPressed: {
      {
        LockGuard guard(m_lock);
        m_dragging = true;
      }
      // A radial drag follows the visible pointer, so the cursor stays shown.
      if (!Radial()) CursorShown(false);
      break;
    }
    case kButtonDragged:
      Moved(at, press);
      break;
    case kButtonReleased:
    case kPointerCaptureLost:
      EndDrag();
      break;
    default:
      break;
  }
  return ButtonBaseOf<IRadialKnob>::PointerInput(code, point, mode, value);
}

// The pointer is hidden at most once per drag, so showing it again balances the window's count.
void RadialKnob::CursorShown(bool shown) {
  {
    LockGuard guard(m_lock);
    if (m_cursorHidden == !shown) return;
    m_cursorHidden = !shown;
  }
  IWindow* window = nullptr;
  if (!GetWindow(&window)) return;
  window->ShowCursor(shown);
  window->Release();
}

double RadialKnob::LinearChange(TPoint point, TPoint press) {
  // The default 150 gives 0.0015 a pixel, so 40 pixels move the position by 0.06.
  const double s = IntegerOr(this, "knobsensitivity", Lookup::kUpward, 150) * kSensitivityUnit;
  const double dx = (point.x - press.x) * s, dy = (point.y - press.y) * s;
  // The axis with the larger movement counts alone, the horizontal one on a tie. Screen y grows
  // downwards, so dy is negated to make upward movement increase the position.
  return std::fabs(dx) < std::fabs(dy) ? -dy : dx;
}

// The angle D of the pointer around the centre, clockwise from straight down in (0, 2 pi]: atan2
// of (dx, dy) is 0 straight below and grows counter-clockwise to pi, negative on the other side.
double RadialKnob::RadialPosition(TPoint point) {
  TPoint centre{0, 0};
  if (IRadialKnob* face = OuterFace<IRadialKnob>(IID_RadialKnob)) face->GetCentre(&centre);
  const double a = std::atan2(static_cast<double>(point.x - centre.x), static_cast<double>(point.y - centre.y));
  // A pointer straight left has a = -pi/2 and so d = pi/2, a quarter turn. Straight down, or on
  // the centre itself, a is 0 and d a full turn, not 0.
  double d = a < 0 ? -a : 2 * kPi - a;
  const double start = IntegerOr(this, "radialstartangle", Lookup::kUpward, 0) * kPi / 180;
  const double stop = IntegerOr(this, "radialstopangle", Lookup::kUpward, 360) * kPi / 180;
  // With angles 45 and 315, a pointer at 20 degrees is held at the start and one at 340 at the
  // stop; straight up, 180, gives 135 / 270 = 0.5.
  if (d < start) d = start;
  if (d > stop) d = stop;
  // Comes before the test for the stop, which equal angles would also pass, and keeps the division
  // below from dividing by zero.
  if (stop == start) return 0.0;
  // The remainder of 1.0 would be 0.0, throwing the knob from its end back to its start.
  if (d == stop) return 1.0;
  return std::fmod((d - start) / (stop - start), 1.0);
}

void RadialKnob::Moved(TPoint point, TPoint press) {
  {
    LockGuard guard(m_lock);
    if (!m_dragging) return;
  }
  const bool radial = Radial();
  const bool wrap = IntegerOr(this, "posbutton_wrap", Lookup::kOwn, 0) != 0;
  const Range range = ReadRange();
  int32_t value = 0;
  bool changed = false;
  // Both calculations read properties and may call the outer knob, so they are done before the
  // lock is taken.
  const double change = radial ? 0.0 : LinearChange(point, press);
  const double aimed = radial ? RadialPosition(point) : 0.0;
  {
    LockGuard guard(m_lock);
    // Linear movement adds to the exact position, not to the rounded value, so slow moves too
    // small to change the value still add up.
    m_position = Limit(radial ? aimed : m_position + change, wrap);
    value = range.ValueAt(m_position);
    changed = value != m_value;
    m_value = value;
  }
  if (changed) HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  IElement* outer = OuterFace<IElement>(IID_Element);
  if (outer && outer->Notify(kNotifyValueProposed, value) != 0) outer->Notify(kNotifyValueChanged, value);
  if (radial) return;
  // Back to the press point, so that the next move brings only the movement since this one.
  IWindow* window = nullptr;
  if (!GetWindow(&window)) return;
  window->SetCursorPos(&press, this);
  window->Release();
}

void RadialKnob::EndDrag() {
  double position = 0.0;
  {
    LockGuard guard(m_lock);
    // A release and a loss of capture can both arrive for one drag; clearing the flag in the same
    // locked step lets only the first show the cursor and send the final notice.
    if (!m_dragging) return;
    m_dragging = false;
    position = m_position;
  }
  CursorShown(true);
  if (IElement* outer = OuterFace<IElement>(IID_Element))
    outer->Notify(kNotifyValueFinal, ReadRange().ValueAt(position));
}
