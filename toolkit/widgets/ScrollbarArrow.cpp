#include "toolkit/widgets/ScrollbarArrow.h"

#include "toolkit/IScrollbar.h"
#include "toolkit/widgets/ScrollbarPaint.h"
#include "toolkit/widgets/WidgetProperties.h"

using widgets::IntegerOr;
using widgets::Lookup;

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kHoverBlue = 0xFF222280;
constexpr uint32_t kWhite = 0xFFFFFFFF;

IElement* Self(ScrollbarArrow* arrow) { return static_cast<IElement*>(static_cast<IButton*>(arrow)); }

}  // namespace

int32_t ScrollbarArrow::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  if (code == kPointerLeftDown) {
    m_consumed = 0;
    HandleEvent(kEventTimer, 0, -1, nullptr, Self(this), 0, 0);
  } else if (code == kPointerLeftUp || code == kPointerCaptureLost) {
    CancelEvent(kEventTimer, 0, -1, nullptr, kCancelSameSource, Self(this), 0);
  }
  return ButtonBase::PointerInput(code, point, mode, value);
}

// "ArrowSpeed" pixels a second: the steps due since the press less those taken. Without a
// scrollbar the steps are counted all the same.
void ScrollbarArrow::OnTimer(const TimerRecord* timer) {
  const int32_t speed = IntegerOr(this, "ArrowSpeed", Lookup::kUpward, 0);
  if (speed <= 0 || !timer) return;
  const int64_t n = (static_cast<int64_t>(timer->elapsed) - m_consumed.load()) * speed / 1000;
  if (n <= 0) return;
  if (IElement* bar = widgets::ElementProperty(this, "scrollbar")) {
    void* face = nullptr;
    if (bar->QueryInterface(IID_Scrollbar, &face, false, nullptr) == kOk && face)
      static_cast<IScrollbar*>(face)->Scroll(IntegerOr(this, "event", Lookup::kUpward, 0), static_cast<int32_t>(n));
  }
  m_consumed += static_cast<uint32_t>(n * 1000 / speed);
}

// A square in the blend of the faces' colours (normal "scrollbarfg", hovered a blue, pressed
// white, each weighted by its face) with a triangle of edge lines pointing the arrow's way.
bool ScrollbarArrow::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  auto* region = reinterpret_cast<IRegion*>(QueryInfo(kInfoHitRegion, nullptr, 0));
  const TRect* b = region ? region->GetBounds() : nullptr;
  if (!target || !b || b->left >= b->right || b->top >= b->bottom) return true;
  using widgets::Line;
  const FaceWeights w = fade && fade->weights.Count() ? fade->weights[0] : FaceWeights{{1.0, 0.0, 0.0}};
  const uint32_t fg = static_cast<uint32_t>(IntegerOr(this, "scrollbarfg", Lookup::kUpward, 0));
  // Per channel the faces' colours by their weights, and black for what the weights leave (a fade
  // half done): a channel never carries into the next.
  const double weights[3] = {w.face[kFaceNormal], w.face[kFaceHovered], w.face[kFacePressed]};
  const uint32_t colours[3] = {fg, kHoverBlue, kWhite};
  uint32_t colour = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double c = 0, used = 0;
    for (int i = 0; i < 3; ++i) {
      c += weights[i] * ((colours[i] >> shift) & 0xFF);
      used += weights[i];
    }
    c += (used < 1.0 ? 1.0 - used : 0.0) * ((kBlack >> shift) & 0xFF);
    colour |= static_cast<uint32_t>(c > 255.0 ? 255.0 : c) << shift;
  }
  target->Clear(colour);
  const uint32_t hl = static_cast<uint32_t>(IntegerOr(this, "scrollbarhl", Lookup::kUpward, 0));
  const uint32_t ll = static_cast<uint32_t>(IntegerOr(this, "scrollbarll", Lookup::kUpward, 0));
  const double x0 = b->left, y0 = b->top, x1 = b->right, y1 = b->bottom;
  const double cx = (x0 + x1) * 0.5, cy = (y0 + y1) * 0.5;
  switch (IntegerOr(this, "orientation", Lookup::kUpward, 0)) {
    case 0:  // up
      Line(target, x0 + 1, y1 - 2, x1 - 2, y1 - 2, hl);
      Line(target, x0 + 1, y1 - 2, cx, y0 + 1, ll);
      Line(target, x1 - 2, y1 - 2, cx, y0 + 1, ll);
      break;
    case 1:  // down
      Line(target, x0, y0, x1 - 1, y0, ll);
      Line(target, x0, y0, cx, y1 - 1, ll);
      Line(target, x1, y0, cx, y1 - 1, hl);
      break;
    case 2:  // left
      Line(target, x1 - 1, y0, x1 - 1, y1 - 1, hl);
      Line(target, x1 - 1, y0, x0, cy, ll);
      Line(target, x1 - 1, y1 - 1, x0, cy, hl);
      break;
    case 3:  // right
      Line(target, x0, y0, x0, y1 - 1, ll);
      Line(target, x0, y0, x1 - 1, cy, hl);
      Line(target, x0, y1 - 1, x1 - 1, cy, hl);
      break;
    default:
      break;
  }
  return true;
}
