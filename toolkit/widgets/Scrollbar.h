// Scrollbar: the toolkit's scrollbar (IScrollbar.h), the factory's answer to IID_Scrollbar, built
// on ButtonBase: the button below captures the pointer on a press (click mode 4) and fades the
// thumb between its raised and pressed looks (100 ms).
//
// Drag states: idle, pressed (any press), paging (a press on the track beside the thumb: a timer
// without end pages toward the pointer at "pagespeed" pages a second, every page that is due
// scrolled), with the thumb held while grab is not -1. The release or the capture taken away
// returns to idle and stops the paging timer.
//
// The scrollbar watches its destination (a listener from its attach to its detach) and shows or
// hides itself when the destination's size, content size or scroll offset along its axis changes.
//
// Threading: the drag fields are written by pointer input (GUI thread); consumed is reset before
// the paging timer starts and then advanced by the timer alone (window thread); shown is changed
// on the window thread, and at the attach before the destination can tell anything.
#pragma once

#include <atomic>

#include "toolkit/IScrollbar.h"
#include "toolkit/widgets/ButtonBase.h"

class Scrollbar final : public ButtonBaseOf<IScrollbar> {
 public:
  using ButtonBaseOf<IScrollbar>::ButtonBaseOf;

  // The button below is made: a drag button with fades of 100 ms.
  void Assembled();

  void* GetInterface(const Guid& iid) override;
  uint32_t HitTest(const TPoint*) override { return Needed() ? kModeActive : kModeInactive; }
  void OnTimer(const TimerRecord* timer) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;

  bool Scroll(int32_t type, int32_t amount) override;
  void GetThumbRange(int32_t track, int32_t* start, int32_t* end) override;
  int32_t GetPageSize() override;
  bool DrawTrack(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                 const ButtonFadeState* fade) override;
  bool DrawThumb(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                 const ButtonFadeState* fade) override;
  IElement* CreateArrow(int32_t which) override;

 private:
  enum DragState : int32_t { kIdle = 0, kPressed = 1, kPaging = 2 };
  // The scrollbar along its axis.
  struct Axis {
    bool vertical;
    int32_t arrow;  // a
    int32_t track;  // t
    int32_t At(TPoint p) const { return vertical ? p.y : p.x; }
    TRectF TrackRect() const;
    TRectF ThumbRect(int32_t start, int32_t end) const;
  };
  // The destination along the axis.
  struct Extent {
    int32_t size;
    int32_t content;
    int32_t offset;
    bool operator!=(const Extent& o) const { return size != o.size || content != o.content || offset != o.offset; }
  };

  IScrollbar* Outermost();
  IElement* Destination();
  bool Vertical();
  Axis AxisNow();
  Extent ExtentOf(IElement* destination, bool vertical);
  bool Needed();
  bool UpdateShown();
  void AttachArrows();
  void Watch(bool start);
  void Press(const Axis& axis, int32_t p);
  void DragThumb(const Axis& axis, int32_t p);
  void StartPaging(int32_t type);
  void EndDrag();

  std::atomic<int32_t> m_dragState{kIdle};
  std::atomic<int32_t> m_grab{-1};
  std::atomic<int32_t> m_startOffset{0};
  std::atomic<int32_t> m_grabLength{0};  // the thumb's length at the grab
  std::atomic<uint32_t> m_consumed{0};
  std::atomic<bool> m_shown{false};
  IElement* m_watched = nullptr;  // the destination listened to, not counted
  Extent m_seen{-1, -1, -1};      // what the last geometry notification showed (window thread)
};
