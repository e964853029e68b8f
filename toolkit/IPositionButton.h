// IPositionButton: the toolkit's slider: an integer value between "posbutton_min" and
// "posbutton_max" (own integer properties; a new slider with neither gets 0 and 65536) set by
// dragging along its track, horizontal or vertical, in one of four directions ("orientation", own
// text, without regard to case: "left_to_right" (also anything unknown), "right_to_left",
// "top_to_bottom", "vertical" or "bottom_to_top"; the reversed ones grow to the left or upwards),
// absolutely (the value of the pointer's place on the track) or relatively ("relative" own integer
// non-zero: the value at the press moved by the pointer's travel since; a press that does not move
// keeps the value).
//
// The factory's PositionButton is built on ButtonBase with its button in click mode 4. During a
// drag the pointer is hidden; at the release it is put on the handle and shown. While dragging the
// setters answer true and change nothing, so that a model pushing values does not fight the user.
// A drag whose capture is taken away ends where it was, keeping the value.
//
// Notifications to the outermost element: 258 with a value a drag proposes (an answer of 0 refuses
// it, the drag goes on), 259 with the value after a drag changed it, 260 with the value at the end.
//
// The slider calls slots 50, 51, 52 and 55 on the outermost IPositionButton of its outer object, so
// a kind above may replace the drawing, the handle's place, the redraw decision and the track.
//
// Threading, ownership: as IButton.
//
// Answers (slots after IButton's 0 to 45; slot 44, DrawFace, hands the state to DrawSlider):
//   46 GetValue()                the value
//   47 SetPosition(position)     false outside 0.0 to 1.0; true without change while dragging;
//      else the value range x position + min (truncated) as SetValue stores it; true
//   48 SetValue(value)           true without change while dragging; false when it is the value
//      already, below min or above max; else stores it, redrawing when ShouldRedraw says; true
//   49 GetPosition()             (value - min) / range; 0 when min = max
//   50 DrawSlider(target, state) false in the toolkit; a kind above draws
//   51 GetHandlePoint(out, size, position, vertical, reversed, relative)  where the pointer goes
//      after a drag: the press point when relative, else the middle across the track and the
//      position along it; true
//   52 ShouldRedraw(old value, old position, new value, new position)  true when the positions differ
//   53 IsDragging()              whether a drag is under way
//   54 GetPressPoint(out)        where the drag began
//   55 GetTrackRect(out)         (0, 0, content width, content height)
//   56 ValueFromPoint(point)     the value for a pointer position, within min and max
//   57 PositionFromPoint(point)  (ValueFromPoint - min) / range; 0 when min = max
#pragma once

#include "toolkit/IButton.h"
#include "toolkit/IRadialKnob.h"

// {4817228F-C875-4852-B16C-2A94F12EC5AB}
inline constexpr Guid IID_PositionButton = {
    0x4817228F, 0xC875, 0x4852, {0xB1, 0x6C, 0x2A, 0x94, 0xF1, 0x2E, 0xC5, 0xAB}};

// For the reversed directions value and position are given from the other end (max + min - value,
// 1 - position), so that a drawing hook always measures from the left or top of the track.
struct SliderDrawState {
  int32_t value;
  double position;
  const ButtonFadeState* fade;
};

class IPositionButton : public IButton {
 public:
  virtual int32_t GetValue() = 0;
  virtual bool SetPosition(double position) = 0;
  virtual bool SetValue(int32_t value) = 0;
  virtual double GetPosition() = 0;
  virtual bool DrawSlider(ISurface* target, const SliderDrawState* state) = 0;
  virtual bool GetHandlePoint(TPoint* out, const TPoint* size, double position, bool vertical, bool reversed,
                              bool relative) = 0;
  virtual bool ShouldRedraw(int32_t oldValue, double oldPosition, int32_t newValue, double newPosition) = 0;
  virtual bool IsDragging() = 0;
  virtual TPoint* GetPressPoint(TPoint* out) = 0;
  virtual TRect* GetTrackRect(TRect* out) = 0;
  virtual int32_t ValueFromPoint(const TPoint* point) = 0;
  virtual double PositionFromPoint(const TPoint* point) = 0;

 protected:
  ~IPositionButton() = default;
};
