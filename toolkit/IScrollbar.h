// IScrollbar: the toolkit's scrollbar: an element that scrolls another, its destination
// ("scrolldest", an element property), along one axis ("scrolltype" 1 vertical, else horizontal).
// It shows a track with a thumb whose place and length mirror the destination's scroll offset and
// visible share, an arrow at each end, and hides itself while the destination's content fits.
// Pressing the track pages by one visible length and repeats ("pagespeed" pages a second) while
// held, dragging the thumb moves the content proportionally, holding an arrow scrolls
// "ArrowSpeed" pixels a second. Colours: "scrollbarbg" track, "scrollbarfg" thumb at rest,
// "scrollbarin" thumb pressed, "scrollbarhl" and "scrollbarll" light and dark edges;
// "minbarsize" the least thumb length (10). All are read with the upward search, integers only
// when stored as integers.
//
// The factory's Scrollbar (IID_Scrollbar) is built on ButtonBase (its button in click mode 4 with
// fades of 100 ms); its arrows are ScrollbarArrow buttons (made for IID_ScrollbarPart). The
// scrollbar calls slots 46 to 51 on the outermost IScrollbar of its outer object, so a kind above
// may replace the drawing, the arrows, the page size and the thumb range.
//
// Geometry, for a scrollbar of size (W, H), vertical / horizontal: arrow size a = W / H, track
// length t = H - 2W / W - 2H, the track from a to a + t along the axis; orientation code 1 / 2.
//
// Threading, ownership: as IButton. Pointer input and notifications on the GUI thread, timers,
// drawing and the destination's geometry notifications on the window thread; CreateArrow answers
// an element with one reference.
//
// Answers (slots after IButton's 0 to 45):
//   46 Scroll(type, amount)       false without a destination; else scrolls it along the axis: 1
//      back by amount, 2 forward by amount, 3 back a page, 4 forward a page, 5 to amount; true
//   47 GetThumbRange(t, out start, out end)  the thumb within a track of t (0, 0 without a
//      destination or content)
//   48 GetPageSize()              the destination's size along the axis; 0 without one
//   49 DrawTrack(target, orientation, track, thumb, fade)  draws the track (clipped to the track
//      without the thumb); whether it drew
//   50 DrawThumb(target, orientation, track, thumb, fade)  draws the thumb (clipped to it)
//   51 CreateArrow(which)         a new arrow element (0 the first, 1 the second), one reference
#pragma once

#include "toolkit/IButton.h"

// {B8FF23CD-EE1D-4CFA-A837-1F22015B4720}
inline constexpr Guid IID_Scrollbar = {0xB8FF23CD, 0xEE1D, 0x4CFA, {0xA8, 0x37, 0x1F, 0x22, 0x01, 0x5B, 0x47, 0x20}};
// {B8FF23CD-EE1D-4CFA-A837-1F22015B4721}: what the factory makes a scrollbar's arrow for; the
// arrow answers IButton and IElement.
inline constexpr Guid IID_ScrollbarPart = {
    0xB8FF23CD, 0xEE1D, 0x4CFA, {0xA8, 0x37, 0x1F, 0x22, 0x01, 0x5B, 0x47, 0x21}};

enum ScrollType : int32_t {
  kScrollBack = 1,
  kScrollForward = 2,
  kScrollPageBack = 3,
  kScrollPageForward = 4,
  kScrollTo = 5,
};

enum ScrollbarOrientation : int32_t { kScrollbarVertical = 1, kScrollbarHorizontal = 2 };

class IScrollbar : public IButton {
 public:
  virtual bool Scroll(int32_t type, int32_t amount) = 0;
  virtual void GetThumbRange(int32_t track, int32_t* start, int32_t* end) = 0;
  virtual int32_t GetPageSize() = 0;
  virtual bool DrawTrack(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                         const ButtonFadeState* fade) = 0;
  virtual bool DrawThumb(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                         const ButtonFadeState* fade) = 0;
  virtual IElement* CreateArrow(int32_t which) = 0;

 protected:
  ~IScrollbar() = default;
};
