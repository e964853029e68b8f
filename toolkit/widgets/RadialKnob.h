// RadialKnob: the toolkit's rotary control (IRadialKnob.h), the factory's answer to
// IID_RadialKnob, built on ButtonBase with its button in click mode 4: the button captures the
// pointer and hands the knob the drag as pointer events 0x1100 to 0x1102.
//
// A drag ends once: at the button's release event, or when the capture is taken away (the knob
// hears 0x1009 and then the button's release event for the same loss); the pointer hidden at its
// press is shown again exactly once.
//
// Threading: input on the GUI thread, drawing on the window thread; value and position under the
// knob's lock.
#pragma once

#include "framework/foundation/CriticalSection.h"
#include "toolkit/IRadialKnob.h"
#include "toolkit/widgets/ButtonBase.h"

class RadialKnob final : public ButtonBaseOf<IRadialKnob> {
 public:
  using ButtonBaseOf<IRadialKnob>::ButtonBaseOf;

  // The button below is made: it becomes a drag button.
  void Assembled();

  void* GetInterface(const Guid& iid) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;

  TPoint* GetCentre(TPoint* out) override;
  int32_t GetValue() override;
  bool SetPosition(double position) override;
  bool SetValue(int32_t value) override;
  double GetPosition() override;
  bool DrawKnob(ISurface*, const KnobDrawState*) override { return false; }

 private:
  struct Range {
    int32_t min;
    int32_t max;
    int32_t ValueAt(double position) const;
  };
  Range ReadRange();
  bool Radial();
  void Moved(TPoint point, TPoint press);
  double LinearChange(TPoint point, TPoint press);
  double RadialPosition(TPoint point);
  void EndDrag();
  void CursorShown(bool shown);

  CriticalSection m_lock;
  int32_t m_value = 0;
  double m_position = 0.0;
  bool m_dragging = false;
  bool m_cursorHidden = false;
};
