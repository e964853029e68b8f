// PositionButton: the toolkit's slider (IPositionButton.h), the factory's answer to
// IID_PositionButton, built on ButtonBase with its button in click mode 4, which captures the
// pointer and hands the drag over as pointer events 0x1100 to 0x1102.
//
// Threading: input on the GUI thread, drawing on the window thread; the value and the drag under
// the slider's lock, which is never held while it calls out.
#pragma once

#include "framework/foundation/CriticalSection.h"
#include "toolkit/IPositionButton.h"
#include "toolkit/widgets/ButtonBase.h"
#include "toolkit/widgets/DragCursor.h"

class PositionButton final : public ButtonBaseOf<IPositionButton> {
 public:
  using ButtonBaseOf<IPositionButton>::ButtonBaseOf;

  // The button below is made: the range's defaults and the drag mode.
  void Assembled();

  void* GetInterface(const Guid& iid) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;

  int32_t GetValue() override;
  bool SetPosition(double position) override;
  bool SetValue(int32_t value) override;
  double GetPosition() override;
  bool DrawSlider(ISurface*, const SliderDrawState*) override { return false; }
  bool GetHandlePoint(TPoint* out, const TPoint* size, double position, bool vertical, bool reversed,
                      bool relative) override;
  bool ShouldRedraw(int32_t, double oldPosition, int32_t, double newPosition) override {
    return oldPosition != newPosition;
  }
  bool IsDragging() override;
  TPoint* GetPressPoint(TPoint* out) override;
  TRect* GetTrackRect(TRect* out) override;
  int32_t ValueFromPoint(const TPoint* point) override;
  double PositionFromPoint(const TPoint* point) override;

 private:
  struct Setup {
    int32_t min;
    int32_t max;
    bool vertical;
    bool reversed;
    bool relative;
    double PositionOf(int32_t value) const;
  };
  Setup ReadSetup();
  IPositionButton* Outermost();
  void Store(int32_t value, const Setup& setup);
  void MoveTo(TPoint point);
  void Press(TPoint point);
  void EndDrag(bool atRelease, TPoint point);

  CriticalSection m_lock;
  int32_t m_value = 0;
  int32_t m_valueAtPress = 0;
  TPoint m_pressPoint{0, 0};
  bool m_dragging = false;
  widgets::DragCursor m_cursor;
};
