#include "toolkit/widgets/Scrollbar.h"

#include "toolkit/IWindow.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/element/Scrolling.h"
#include "toolkit/widgets/ScrollbarArrow.h"
#include "toolkit/widgets/ScrollbarPaint.h"
#include "toolkit/widgets/WidgetProperties.h"

using widgets::IntegerOr;
using widgets::Lookup;

namespace {

constexpr int32_t kThumbFadeMs = 100;
constexpr int32_t kDefaultMinBar = 10;

TPoint Info(IElement* e, int32_t code) {
  TPoint p{0, 0};
  e->QueryInfo(code, &p, sizeof p);
  return p;
}

}  // namespace

void Scrollbar::Assembled() {
  SetFadeDuration(kThumbFadeMs);
  SetMode(kClickDrag);
}

void* Scrollbar::GetInterface(const Guid& iid) {
  if (iid == IID_Scrollbar) return static_cast<IScrollbar*>(this);
  return ButtonBaseOf<IScrollbar>::GetInterface(iid);
}

IScrollbar* Scrollbar::Outermost() {
  IScrollbar* face = OuterFace<IScrollbar>(IID_Scrollbar);
  return face ? face : this;
}

IElement* Scrollbar::Destination() { return widgets::ElementProperty(this, "scrolldest"); }

bool Scrollbar::Vertical() { return IntegerOr(this, "scrolltype", Lookup::kUpward, 0) == 1; }

// Geometry

Scrollbar::Axis Scrollbar::AxisNow() {
  const TPoint size = Info(this, kInfoSize);
  const bool vertical = Vertical();
  return vertical ? Axis{true, size.x, size.y - 2 * size.x} : Axis{false, size.y, size.x - 2 * size.y};
}

TRectF Scrollbar::Axis::TrackRect() const {
  if (track <= 0) return TRectF{0, 0, 0, 0};
  const double a = arrow, end = arrow + track;
  return vertical ? TRectF{0, a, a, end} : TRectF{a, 0, end, a};
}

TRectF Scrollbar::Axis::ThumbRect(int32_t start, int32_t end) const {
  if (track <= 0) return TRectF{0, 0, 0, 0};
  const double a = arrow, s = arrow + start, e = arrow + end;
  return vertical ? TRectF{0, s, a, e} : TRectF{s, 0, e, a};
}

Scrollbar::Extent Scrollbar::ExtentOf(IElement* destination, bool vertical) {
  const TPoint size = Info(destination, kInfoSize), content = Info(destination, kInfoContentSize),
               offset = Info(destination, kInfoContentOffset);
  return vertical ? Extent{size.y, content.y, offset.y} : Extent{size.x, content.x, offset.x};
}

int32_t Scrollbar::GetPageSize() {
  IElement* destination = Destination();
  return destination ? ExtentOf(destination, Vertical()).size : 0;
}

// The thumb covers the visible share of the content, O to O + V of C, scaled to the track, at least
// "minbarsize" long and kept within the track.
void Scrollbar::GetThumbRange(int32_t track, int32_t* start, int32_t* end) {
  *start = *end = 0;
  IElement* destination = Destination();
  if (!destination) return;
  const Extent x = ExtentOf(destination, Vertical());
  const int64_t page = Outermost()->GetPageSize();
  int64_t s = 0, e = 0;
  if (x.content != 0) {
    s = static_cast<int64_t>(x.offset) * track / x.content;
    e = (x.offset + page) * track / x.content;
  }
  const int32_t least = IntegerOr(this, "minbarsize", Lookup::kUpward, kDefaultMinBar);
  if (e - s < least) e = s + least;
  if (e > track) {
    s = s + track - e;
    e = track;
    if (s < 0) s = 0;
  }
  *start = static_cast<int32_t>(s);
  *end = static_cast<int32_t>(e);
}

bool Scrollbar::Scroll(int32_t type, int32_t amount) {
  IElement* destination = Destination();
  if (!destination) return false;
  const bool vertical = Vertical();
  int32_t by = 0;
  switch (type) {
    case kScrollBack:
      by = -amount;
      break;
    case kScrollForward:
      by = amount;
      break;
    case kScrollPageBack:
      by = -Outermost()->GetPageSize();
      break;
    case kScrollPageForward:
      by = Outermost()->GetPageSize();
      break;
    case kScrollTo: {
      const TPoint offset = Info(destination, kInfoContentOffset);
      if ((vertical ? offset.y : offset.x) == amount) return true;
      if (vertical)
        ScrollContentTo(destination, offset.x, amount, nullptr);
      else
        ScrollContentTo(destination, amount, offset.y, nullptr);
      return true;
    }
    default:
      return false;
  }
  if (vertical)
    ScrollContentBy(destination, 0, by, nullptr);
  else
    ScrollContentBy(destination, by, 0, nullptr);
  return true;
}

// Showing and hiding

bool Scrollbar::Needed() {
  IElement* destination = Destination();
  if (!destination || !destination->QueryInfo(kInfoInWindow, nullptr, 0)) return false;
  const Extent x = ExtentOf(destination, Vertical());
  return x.size < x.content;
}

bool Scrollbar::UpdateShown() {
  const bool needed = Needed();
  if (needed == m_shown.load()) return false;
  HandleEvent(kEventShow, 0, 0, reinterpret_cast<void*>(static_cast<intptr_t>(needed ? 1 : 0)), nullptr, 0, 0);
  m_shown = needed;
  return true;
}

void Scrollbar::Watch(bool start) {
  if (start) {
    m_watched = Destination();
    if (m_watched) m_watched->SetListener(this, kListenerAdd);
    m_seen = Extent{-1, -1, -1};
  } else if (m_watched) {
    m_watched->SetListener(this, kListenerRemove);
    m_watched = nullptr;
  }
}

// The arrows sit at the two ends, a square of the scrollbar's width (vertical) or height each: the
// first anchored to the top left, the second to the bottom right. The window holds them from their
// attach on, so they go with the scrollbar's subtree.
void Scrollbar::AttachArrows() {
  IScrollbar* outer = Outermost();
  IElement* self = OuterFace<IElement>(IID_Element);
  const bool vertical = Vertical();
  const TPoint size = Info(this, kInfoSize);
  const int32_t g = vertical ? size.x : size.y;
  for (int32_t i = 0; i < 2; ++i) {
    IElement* arrow = outer->CreateArrow(i);
    if (!arrow) continue;
    arrow->SetProperty("scrollbar", self, kPropertyObject);
    widgets::SetInteger(arrow, "event", i == 0 ? kScrollBack : kScrollForward);
    ElementEvent record{};
    record.parent = self;
    record.rect = i == 0 ? TRect{0, 0, g, g} : TRect{-g, -g, 0, 0};
    const double fraction = i == 0 ? 0.0 : 1.0;
    for (double& f : record.fractions) f = fraction;
    record.flags = kFlagShownRequested | kFlagVisible;
    record.attachFlags = 3;
    arrow->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
    widgets::SetInteger(arrow, "orientation", (vertical ? 0 : 2) + i);
    arrow->Release();
  }
}

int32_t Scrollbar::Notify(int32_t code, intptr_t value) {
  switch (code) {
    case kNotifyInserted:
      AttachArrows();
      break;
    case kNotifyAttached:
      Watch(true);
      m_shown = Needed();
      if (!m_shown) HandleEvent(kEventShow, 0, 0, nullptr, nullptr, 0, 0);
      break;
    case kNotifyDetached:
      Watch(false);
      break;
    default:
      break;
  }
  return ButtonBaseOf<IScrollbar>::Notify(code, value);
}

// A new geometry of the destination counts when its size, content size or offset along the axis
// changed since the last one.
int32_t Scrollbar::ListenerNotify(int32_t code, IElement* watched, intptr_t value) {
  if (code == kNotifyGeometry && value) {
    const auto* g = reinterpret_cast<const ElementGeometry*>(value);
    const Extent now =
        Vertical() ? Extent{g->height, g->contentHeight, g->scrollY} : Extent{g->width, g->contentWidth, g->scrollX};
    if (now != m_seen) {
      m_seen = now;
      UpdateShown();
      HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
    }
  } else if (code == kNotifyAttached) {
    UpdateShown();
  }
  return ButtonBaseOf<IScrollbar>::ListenerNotify(code, watched, value);
}

// Pointer input

int32_t Scrollbar::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint at = point ? *point : TPoint{0, 0};
  const bool busy = m_dragState.load() != kIdle;
  if ((code == kPointerLeftUp || code == kPointerCaptureLost) && busy) {
    EndDrag();
  } else if (code == kPointerLeftDown || (code == kPointerMove && busy)) {
    if (code == kPointerLeftDown) HandleEvent(kEventCapturePointer, 0, 0, nullptr, nullptr, 0, 0);
    int32_t idle = kIdle;
    m_dragState.compare_exchange_strong(idle, kPressed);
    const Axis axis = AxisNow();
    const int32_t p = axis.At(at);
    if (code == kPointerLeftDown && p >= axis.arrow && p < axis.arrow + axis.track)
      Press(axis, p);
    else if (code == kPointerMove)
      DragThumb(axis, p);
  }
  return ButtonBaseOf<IScrollbar>::PointerInput(code, point, mode, value);
}

void Scrollbar::Press(const Axis& axis, int32_t p) {
  int32_t s = 0, e = 0;
  Outermost()->GetThumbRange(axis.track, &s, &e);
  if (p < axis.arrow + s) {
    StartPaging(kScrollPageBack);
  } else if (p <= axis.arrow + e) {
    IElement* destination = Destination();
    if (!destination) return;
    m_startOffset = ExtentOf(destination, axis.vertical).offset;
    m_grabLength = e - s;
    m_grab = p - (e - s) / 2;
  } else {
    StartPaging(kScrollPageForward);
  }
}

// The content follows the thumb: the pointer's travel since the grab over the free track (the
// track less the thumb) is the same share of the scrollable range R. The thumb's length is taken
// at the grab: the length the range gives changes by a pixel with the offset's truncation, and
// measuring each move against the length then would move the content under a still pointer.
void Scrollbar::DragThumb(const Axis& axis, int32_t p) {
  const int32_t grab = m_grab.load();
  IElement* destination = Destination();
  if (grab == -1 || !destination) return;
  const Extent x = ExtentOf(destination, axis.vertical);
  const int64_t length = m_grabLength.load();
  const int64_t range = x.content - x.size, free = axis.track - length;
  if (free == 0) return;
  Outermost()->Scroll(kScrollTo, static_cast<int32_t>(range * (p - length / 2 - grab) / free + m_startOffset.load()));
}

void Scrollbar::StartPaging(int32_t type) {
  m_consumed = 0;
  m_dragState = kPaging;
  HandleEvent(kEventTimer, 0, -1, nullptr, static_cast<IElement*>(static_cast<IScrollbar*>(this)), 0, 0);
  Outermost()->Scroll(type, 1);
}

void Scrollbar::EndDrag() {
  HandleEvent(kEventReleasePointer, 0, 0, nullptr, nullptr, 0, 0);
  m_grab = -1;
  if (m_dragState.load() == kPaging)
    CancelEvent(kEventTimer, 0, -1, nullptr, kCancelSameSource, static_cast<IElement*>(static_cast<IScrollbar*>(this)),
                0);
  m_dragState = kIdle;
}

// Paging repeat: "pagespeed" pages a second toward the pointer while it stays beside the thumb.
// Every page due at this pass is scrolled (a slow pass may find two).
void Scrollbar::OnTimer(const TimerRecord* timer) {
  const int32_t speed = IntegerOr(this, "pagespeed", Lookup::kUpward, 0);
  if (speed <= 0 || !timer) return;
  const int64_t n = (static_cast<int64_t>(timer->elapsed) - m_consumed.load()) * speed / 1000;
  if (n <= 0) return;
  IWindow* window = nullptr;
  if (!GetWindow(&window)) return;
  TPoint pointer{0, 0};
  const bool known = window->GetCursorPos(&pointer, this);
  window->Release();
  if (!known) return;
  const Axis axis = AxisNow();
  const int32_t p = axis.At(pointer);
  int32_t s = 0, e = 0;
  Outermost()->GetThumbRange(axis.track, &s, &e);
  if (p >= axis.arrow + s && p < axis.arrow + e) return;  // over the thumb: nothing is used up
  const int32_t type = p < axis.arrow + s ? kScrollPageBack : kScrollPageForward;
  for (int64_t i = 0; i < n; ++i) Outermost()->Scroll(type, 1);
  m_consumed += static_cast<uint32_t>(n * 1000 / speed);
}

// Drawing: the track clipped to itself without the thumb, then the thumb clipped to itself.

bool Scrollbar::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  if (!target) return false;
  const Axis axis = AxisNow();
  const int32_t orientation = axis.vertical ? kScrollbarVertical : kScrollbarHorizontal;
  IScrollbar* outer = Outermost();
  int32_t s = 0, e = 0;
  if (axis.track > 0) outer->GetThumbRange(axis.track, &s, &e);
  const TRectF track = axis.TrackRect(), thumb = axis.ThumbRect(s, e);
  const TRect trackClip = widgets::Truncated(track), thumbClip = widgets::Truncated(thumb);
  target->PushClipRect(&trackClip, kRegionIntersect, true);
  target->PushClipRect(&thumbClip, kRegionSubtract, true);
  bool drew = outer->DrawTrack(target, orientation, &track, &thumb, fade);
  target->PopClip(2);
  if (axis.track > 0) {
    target->PushClipRect(&thumbClip, kRegionIntersect, true);
    drew |= outer->DrawThumb(target, orientation, &track, &thumb, fade);
    target->PopClip(1);
  }
  return drew;
}

namespace {

uint32_t Colour(IElement* e, const char* name) { return static_cast<uint32_t>(IntegerOr(e, name, Lookup::kUpward, 0)); }

}  // namespace

// Sunken: the light edge right and bottom, the dark one top and left.
bool Scrollbar::DrawTrack(ISurface* target, int32_t, const TRectF* track, const TRectF*, const ButtonFadeState*) {
  if (static_cast<uint32_t>(QueryInfo(kInfoFlags, nullptr, 0)) & kFlagTransparent) return false;
  return widgets::EdgedRect(target, *track, Colour(this, "scrollbarbg"), Colour(this, "scrollbarhl"),
                            Colour(this, "scrollbarll"));
}

// Raised at rest, fading to sunken with the pressed fill as the pressed face's weight grows.
bool Scrollbar::DrawThumb(ISurface* target, int32_t, const TRectF*, const TRectF* thumb, const ButtonFadeState* fade) {
  using widgets::BlendColors;
  const double w0 = fade && fade->weights.Count() ? static_cast<float>(fade->weights[0].face[kFaceNormal]) : 1.0;
  const double w1 = fade && fade->weights.Count() ? static_cast<float>(fade->weights[0].face[kFacePressed]) : 0.0;
  const uint32_t fg = Colour(this, "scrollbarfg"), in = Colour(this, "scrollbarin"), hl = Colour(this, "scrollbarhl"),
                 ll = Colour(this, "scrollbarll");
  const uint32_t fill = BlendColors(w0, fg, 0) + BlendColors(w1, in, 0);
  const uint32_t light = BlendColors(w0, hl, 0) + BlendColors(w1, ll, 0);
  const uint32_t dark = BlendColors(w0, ll, 0) + BlendColors(w1, hl, 0);
  return widgets::EdgedRect(target, *thumb, fill, dark, light);
}

IElement* Scrollbar::CreateArrow(int32_t) {
  void* out = nullptr;
  if (HandOutElement<ScrollbarArrow, IButton>(&out, nullptr, &CreateInTovrin) != kOk) return nullptr;
  return static_cast<IButton*>(out);
}
