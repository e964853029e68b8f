/*
 * Turns pointer movement along a track into an integer between posbutton_min and posbutton_max. A
 * press records its point and value and starts the drag, each move becomes a value that the outer
 * element may turn down before it is stored, and the end of the drag reports the final value.
 * Range and direction are read from the properties whenever they are needed, and the position is
 * derived from the value. Drag moves, redraws and drawing ask the outermost slider, so an outer
 * object can replace those answers.
 */
#include "toolkit/widgets/PositionButton.h"

#include <cmath>

#include "toolkit/IWindow.h"
#include "toolkit/widgets/WidgetProperties.h"

using widgets::IntegerOr;
using widgets::Lookup;
using widgets::OwnTextIs;

namespace {

constexpr int32_t kDefaultMax = 0x10000;

}  // namespace

double PositionButton::Setup::PositionOf(int32_t value) const {
  return max == min ? 0.0 : static_cast<double>(value - min) / (max - min);
}

void PositionButton::Assembled() {
  int32_t ignored = 0;
  const bool hasMin = widgets::ReadInteger(this, "posbutton_min", Lookup::kOwn, &ignored);
  const bool hasMax = widgets::ReadInteger(this, "posbutton_max", Lookup::kOwn, &ignored);
  // The defaults apply only when both ends are absent. With one end given, the other reads as 0 in
  // ReadSetup.
  if (!hasMin && !hasMax) {
    widgets::SetInteger(this, "posbutton_min", 0);
    widgets::SetInteger(this, "posbutton_max", kDefaultMax);
  }
  {
    LockGuard guard(m_lock);
    m_value = IntegerOr(this, "posbutton_min", Lookup::kOwn, 0);
    m_dragging = false;
  }
  SetMode(kClickDrag);
}

void* PositionButton::GetInterface(const Guid& iid) {
  if (iid == IID_PositionButton) return static_cast<IPositionButton*>(this);
  return ButtonBaseOf<IPositionButton>::GetInterface(iid);
}

PositionButton::Setup PositionButton::ReadSetup() {
  Setup s{IntegerOr(this, "posbutton_min", Lookup::kOwn, 0), IntegerOr(this, "posbutton_max", Lookup::kOwn, 0), false,
          false, IntegerOr(this, "relative", Lookup::kOwn, 0) != 0};
  s.vertical = OwnTextIs(this, "orientation", "vertical") || OwnTextIs(this, "orientation", "top_to_bottom");
  // Vertical counts downwards and horizontal to the right unless reversed; this direction needs
  // both flags.
  if (OwnTextIs(this, "orientation", "bottom_to_top")) s.vertical = s.reversed = true;
  if (OwnTextIs(this, "orientation", "right_to_left")) s.reversed = true;
  return s;
}

IPositionButton* PositionButton::Outermost() {
  IPositionButton* face = OuterFace<IPositionButton>(IID_PositionButton);
  return face ? face : this;
}

int32_t PositionButton::GetValue() {
  LockGuard guard(m_lock);
  return m_value;
}

double PositionButton::GetPosition() { return ReadSetup().PositionOf(GetValue()); }

bool PositionButton::IsDragging() {
  LockGuard guard(m_lock);
  return m_dragging;
}

TPoint* PositionButton::GetPressPoint(TPoint* out) {
  LockGuard guard(m_lock);
  *out = m_pressPoint;
  return out;
}

TRect* PositionButton::GetTrackRect(TRect* out) {
  TPoint content{0, 0};
  QueryInfo(kInfoContentSize, &content, sizeof content);
  *out = TRect{0, 0, content.x, content.y};
  return out;
}

// Stores the value, asking the outermost slider whether that needs a redraw.
void PositionButton::Store(int32_t value, const Setup& setup) {
  const int32_t old = GetValue();
  // Asked before the new value is stored and outside the lock, because the outermost slider may
  // call back into GetValue.
  const bool redraw = Outermost()->ShouldRedraw(old, setup.PositionOf(old), value, setup.PositionOf(value));
  {
    LockGuard guard(m_lock);
    m_value = value;
  }
  if (redraw) HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
}

bool PositionButton::SetValue(int32_t value) {
  // A drag owns the value: a call from outside during it reports success but changes nothing. No
  // notification is sent from here, only from the drag.
  if (IsDragging()) return true;
  const Setup setup = ReadSetup();
  if (value == GetValue() || value < setup.min || value > setup.max) return false;
  Store(value, setup);
  return true;
}

bool PositionButton::SetPosition(double position) {
  // Written as a negation so that NaN is refused too.
  if (!(position >= 0.0 && position <= 1.0)) return false;
  if (IsDragging()) return true;
  const Setup setup = ReadSetup();
  // The fraction is dropped, not rounded: on a range of 0 to 10, 0.39 stores 3, and GetPosition
  // then answers 0.3.
  Store(static_cast<int32_t>(std::trunc(static_cast<double>(setup.max - setup.min) * position + setup.min)), setup);
  return true;
}

// Absolute: the point's place between the track's ends, rounded, reversed for the directions that
// grow the other way. Relative: the value at the press moved by the travel since, at range / track
// length a pixel, rounded half away from zero so that both directions move alike; no travel, no
// change. A track without length gives min.
int32_t PositionButton::ValueFromPoint(const TPoint* point) {
  const Setup s = ReadSetup();
  TRect track{0, 0, 0, 0};
  Outermost()->GetTrackRect(&track);
  const int32_t lo = s.vertical ? track.top : track.left, hi = s.vertical ? track.bottom : track.right;
  const double range = static_cast<double>(s.max) - s.min;
  int64_t v = s.min;
  if (hi != lo) {
    if (s.relative) {
      TPoint press{0, 0};
      int32_t atPress = 0;
      {
        LockGuard guard(m_lock);
        press = m_pressPoint;
        atPress = m_valueAtPress;
      }
      int32_t d = s.vertical ? point->y - press.y : point->x - press.x;
      if (s.reversed) d = -d;
      // With a range of 0 to 100 on a 200 pixel track, a press at value 40 and 10 pixels of travel
      // to the left give 40 - 5 = 35.
      v = atPress + std::lround(d * range / (hi - lo));
    } else {
      int32_t c = s.vertical ? point->y : point->x;
      if (s.reversed) c = lo + hi - c;
      // With the same range and track, the point 51 gives 25.5 + 0.5, so 26. Reversed, it is first
      // mirrored to 149, which gives 74.5 + 0.5, so 75.
      v = static_cast<int64_t>(std::trunc(s.min + static_cast<double>(c - lo) / (hi - lo) * range + 0.5));
    }
  }
  // A captured pointer can leave the track, so the result is held to the range.
  if (v < s.min) v = s.min;
  if (v > s.max) v = s.max;
  return static_cast<int32_t>(v);
}

double PositionButton::PositionFromPoint(const TPoint* point) { return ReadSetup().PositionOf(ValueFromPoint(point)); }

bool PositionButton::GetHandlePoint(TPoint* out, const TPoint* size, double position, bool vertical, bool reversed,
                                    bool relative) {
  if (relative) {
    // A relative drag has no fixed place for the handle, so the cursor goes back to where it was
    // pressed.
    GetPressPoint(out);
    return true;
  }
  // Position 0.25 on a width of 200 puts the handle at 50, or at 150 when reversed; across the
  // track it sits in the middle.
  const double along = reversed ? 1.0 - position : position;
  if (vertical)
    *out = TPoint{size->x / 2, static_cast<int32_t>(std::trunc(along * size->y))};
  else
    *out = TPoint{static_cast<int32_t>(std::trunc(along * size->x)), size->y / 2};
  return true;
}

bool PositionButton::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  const Setup s = ReadSetup();
  const int32_t value = GetValue();
  SliderDrawState state{value, s.PositionOf(value), fade};
  // The drawing gets value and position as seen from the left or top: in 0 to 100 a reversed 30 is
  // drawn as 70 at 0.7. The stored value stays as it is.
  if (s.reversed) {
    state.value = s.max + s.min - value;
    state.position = 1.0 - state.position;
  }
  return Outermost()->DrawSlider(target, &state);
}

// The drag

int32_t PositionButton::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint at = point ? *point : TPoint{0, 0};
  switch (code) {
    case kButtonPressed:
      Press(at);
      break;
    case kButtonDragged:
      if (IsDragging()) MoveTo(at);
      break;
    case kButtonReleased:
      EndDrag(true, at);
      break;
    case kPointerCaptureLost:
      // The button's release event for this loss follows, at (0, 0): the drag ends here, where
      // it was, and that event finds no drag.
      EndDrag(false, at);
      break;
    default:
      break;
  }
  return ButtonBaseOf<IPositionButton>::PointerInput(code, point, mode, value);
}

void PositionButton::CursorShown(bool shown) {
  {
    LockGuard guard(m_lock);
    // Only a change of state reaches the window, so repeated calls cannot unbalance its show
    // count.
    if (m_cursorHidden == !shown) return;
    m_cursorHidden = !shown;
  }
  IWindow* window = nullptr;
  if (!GetWindow(&window)) return;
  window->ShowCursor(shown);
  window->Release();
}

void PositionButton::MoveTo(TPoint point) {
  const int32_t v = Outermost()->ValueFromPoint(&point);
  // Moves that stay within one value end here, without notices or redraw.
  if (v == GetValue()) return;
  IElement* outer = OuterFace<IElement>(IID_Element);
  // An answer of 0 to the proposal leaves the old value in place. Without an outer element the
  // value is stored unasked.
  if (outer && outer->Notify(kNotifyValueProposed, v) == 0) return;
  Store(v, ReadSetup());
  if (outer) outer->Notify(kNotifyValueChanged, v);
}

void PositionButton::Press(TPoint point) {
  CursorShown(false);
  {
    LockGuard guard(m_lock);
    // The relative calculation measures from this point and value, so both must be set before
    // MoveTo runs. An absolute slider jumps to the pressed point at once.
    m_pressPoint = point;
    m_valueAtPress = m_value;
    m_dragging = true;
  }
  MoveTo(point);
}

void PositionButton::EndDrag(bool atRelease, TPoint point) {
  // Makes a second end harmless: only the first one moves, shows the cursor and notifies.
  if (!IsDragging()) return;
  if (atRelease) {
    MoveTo(point);
    const Setup s = ReadSetup();
    TPoint size{0, 0}, handle{0, 0};
    QueryInfo(kInfoSize, &size, sizeof size);
    if (Outermost()->GetHandlePoint(&handle, &size, GetPosition(), s.vertical, s.reversed, s.relative)) {
      IWindow* window = nullptr;
      if (GetWindow(&window)) {
        window->SetCursorPos(&handle, this);
        window->Release();
      }
    }
  }
  CursorShown(true);
  {
    LockGuard guard(m_lock);
    // Cleared after the last move, so that SetValue called from its notices still changes nothing,
    // but before the final notice, whose receiver can set the value again.
    m_dragging = false;
  }
  if (IElement* outer = OuterFace<IElement>(IID_Element)) outer->Notify(kNotifyValueFinal, GetValue());
}
