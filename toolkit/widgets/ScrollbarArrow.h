// ScrollbarArrow: an arrow of the toolkit's scrollbar, the factory's answer to IID_ScrollbarPart:
// a button (its own button below in click mode 3, without fades) that, while held, scrolls the
// scrollbar named by its "scrollbar" property by "event" (1 back, 2 forward) at "ArrowSpeed"
// pixels a second, the first pixel 1000 / "ArrowSpeed" ms after the press, and draws itself as a
// filled square with a triangle by its "orientation" (0 up, 1 down, 2 left, 3 right).
//
// Threading: the timer is started and stopped by pointer input (GUI thread); consumed is reset
// before it starts and advanced by the timer alone (window thread).
#pragma once

#include <atomic>

#include "toolkit/widgets/ButtonBase.h"

class ScrollbarArrow final : public ButtonBase {
 public:
  using ButtonBase::ButtonBaseOf;

  void Assembled() {}

  void OnTimer(const TimerRecord* timer) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;

 private:
  std::atomic<uint32_t> m_consumed{0};
};
