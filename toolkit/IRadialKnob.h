// IRadialKnob: the toolkit's rotary control: an integer value between "posbutton_min" and
// "posbutton_max" (own integer properties, 0 when absent) held as a position from 0.0 to 1.0, which
// the user changes by dragging. In linear mode the drag distance moves the position ("knobsensitivity"
// x 0.00001 a pixel, inherited, 150 when absent; right and up increase, the larger movement wins)
// while the pointer is hidden and put back at the press point after every move; in radial mode
// ("radialknob" own and "radialknobcontrol" inherited both non-zero) the position follows the
// pointer's angle around the centre, measured clockwise from straight down, between
// "radialstartangle" and "radialstopangle" (inherited, 0 and 360 degrees when absent).
// "posbutton_wrap" (own) non-zero wraps the position past 0 and 1 instead of stopping.
//
// The factory's RadialKnob is built on ButtonBase with its button in click mode 4; it draws
// nothing: the outermost IRadialKnob of its outer object draws it (DrawKnob).
//
// Notifications to the outermost element: 258 with the new value on every move of a drag (its
// answer non-zero: 259 with the value follows), 260 with the final value at the end of the drag
// (the release, or the capture taken away).
//
// Threading, ownership: as IButton.
//
// Answers (slots after IButton's 0 to 45; slot 44, DrawFace, hands the state to DrawKnob):
//   46 GetCentre(out)        (content width / 2, content height / 2); answers out
//   47 GetValue()            the value
//   48 SetPosition(position) false outside 0.0 to 1.0; else the position and the value it gives
//      (rounded), a redraw; true
//   49 SetValue(value)       false when it is the value already, below min or above max; else the
//      value and its position (0 when min = max), a redraw; true
//   50 GetPosition()         the position
//   51 DrawKnob(target, state)  false in the toolkit's knob; a kind above draws and answers whether
//      it drew
#pragma once

#include "toolkit/IButton.h"

// {D3A3FE02-B192-44AF-99FC-5DBB1BEC0282}
inline constexpr Guid IID_RadialKnob = {0xD3A3FE02, 0xB192, 0x44AF, {0x99, 0xFC, 0x5D, 0xBB, 0x1B, 0xEC, 0x02, 0x82}};

// The notifications of the knob and the position button.
enum DragValueCode : int32_t {
  kNotifyValueProposed = 258,
  kNotifyValueChanged = 259,
  kNotifyValueFinal = 260,
};

struct KnobDrawState {
  int32_t value;
  double position;
  const ButtonFadeState* fade;
};

class IRadialKnob : public IButton {
 public:
  virtual TPoint* GetCentre(TPoint* out) = 0;
  virtual int32_t GetValue() = 0;
  virtual bool SetPosition(double position) = 0;
  virtual bool SetValue(int32_t value) = 0;
  virtual double GetPosition() = 0;
  virtual bool DrawKnob(ISurface* target, const KnobDrawState* state) = 0;

 protected:
  ~IRadialKnob() = default;
};
