// Region shapes (rectangle, ellipse, rounded rectangle, polygon), region data and the native form.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/foundation/TFile.h"
#include "platform/art/LibArt.h"
#include "toolkit/regions/PolygonFill.h"
#include "toolkit/regions/Region.h"
#include "toolkit/regions/RegionGeometry.h"

using namespace regiongeometry;

static_assert(sizeof(CoverageStep) == sizeof(ArtSVPRenderAAStep) &&
                  offsetof(ArtSVPRenderAAStep, delta) == offsetof(CoverageStep, delta),
              "a coverage step is the library's step");

bool Region::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  WriteHold hold(this);
  if (!hold.Held()) return false;
  ResetSpans();
  if (left >= right || top >= bottom) return false;
  AppendRaw(left, top, right, bottom);
  m_compact = true;
  return true;
}

// One span per row. With rows = bottom - top, hr = rows / 2 and hw = half the width (integer
// halves), row hr keeps the full width and rows hr - k and hr + k (k = hr ... 1) get the half width
// t = round(sqrt(hw^2 - hw^2 k^2 / hr^2)) around the centre. For an even number of rows the top row
// is empty: the shape sits half a row low, as it always has.
bool Region::SetEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  WriteHold hold(this);
  if (!hold.Held()) return false;
  ResetSpans();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int64_t rows = static_cast<int64_t>(bottom) - top;
  const int64_t cx = (static_cast<int64_t>(left) + right) / 2, hr = rows / 2,
                hw = (static_cast<int64_t>(right) - left) / 2;
  const double hw2 = static_cast<double>(hw) * static_cast<double>(hw), hr2 = static_cast<double>(hr) * hr;
  for (int64_t r = 0; r < rows; ++r) {
    int64_t k = r < hr ? hr - r : r - hr;  // rows hr - k and hr + k share their width
    int64_t l = left, rt = right;
    if (k > 0) {
      double v = hw2 - hw2 * static_cast<double>(k) * static_cast<double>(k) / hr2;
      int64_t t = v < 0 ? 0 : static_cast<int64_t>(std::trunc(std::sqrt(v) + 0.5));
      l = cx - t;
      rt = cx + t;
    }
    if (l < rt)
      InsertRect(static_cast<int32_t>(l), static_cast<int32_t>(top + r), static_cast<int32_t>(rt),
                 static_cast<int32_t>(top + r + 1), m_last);
  }
  return true;
}

// The rectangle, its four corner boxes (half the corner size) taken away and the corner ellipse put
// back in each corner.
bool Region::SetRoundRect(const TRect* rect, const TPoint* corner) {
  if (!rect || !corner || rect->right == rect->left || rect->bottom == rect->top) return false;
  WriteHold hold(this);
  if (!hold.Held()) return false;
  const TRect r = *rect;
  const int32_t w = corner->x, h = corner->y;
  SetRect(r.left, r.top, r.right, r.bottom);
  Region ellipse(RegionLocking::None), quarter(RegionLocking::None);
  ellipse.SetEllipse(0, 0, w, h);
  if (w / 2 >= 1 && h / 2 >= 1) quarter.SetRect(0, 0, w / 2, h / 2);
  const TPoint cuts[] = {
      {r.left, r.top}, {r.right - w / 2, r.top}, {r.right - w / 2, r.bottom - h / 2}, {r.left, r.bottom - h / 2}};
  for (const TPoint& at : cuts) CombineUnlocked(quarter.OwnView(), false, at.x, at.y, kRegionSubtract);
  const TPoint arcs[] = {{r.left, r.top}, {r.right - w, r.top}, {r.right - w, r.bottom - h}, {r.left, r.bottom - h}};
  for (const TPoint& at : arcs) CombineUnlocked(ellipse.OwnView(), false, at.x, at.y, kRegionUnion);
  return true;
}

// ---- polygons ----

namespace {

// Rows beyond what any window can show are not rendered (the render box is clamped to this), so a
// stray vertex cannot make the coverage walk run for billions of rows.
constexpr double kPolygonReach = 65536.0;

int BoxCoord(double v) { return static_cast<int>(std::trunc(std::clamp(v, -kPolygonReach, kPolygonReach))); }

}  // namespace

void PolygonFill::Row(void* data, int y, int start, CoverageStep* steps, int count) {
  PolygonFill& fill = *static_cast<PolygonFill*>(data);
  Region& region = *fill.region;
  bool open = false;
  int openLeft = 0, openRight = 0;
  auto run = [&](int from, int to, int value) {
    if (from >= to || ((value >> 16) & 255) < 128) return;
    if (open && (from == openRight || from == openRight + 1)) {
      openRight = to;
      return;
    }
    if (open) region.AppendRaw(openLeft, y, openRight, y + 1);
    open = true;
    openLeft = from;
    openRight = to;
  };
  int value = start;
  if (count == 0) {
    run(fill.x0, fill.x1, value);
  } else {
    run(fill.x0, steps[0].x, value);
    for (int i = 0; i < count; ++i) {
      value += steps[i].delta;
      run(steps[i].x, i + 1 < count ? steps[i + 1].x : fill.x1, value);
    }
  }
  if (open) region.AppendRaw(openLeft, y, openRight, y + 1);
}

bool Region::SetPolygon(const TPointF* v, uint32_t n) {
  if (!v || n < 3) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return false;
  const platform::libart::Functions art = platform::libart::Get();
  if (!art.CanFill()) return false;

  // The path: move to vertex 0, lines through the others in the positive order, back to vertex 0.
  std::vector<ArtVpath> path = platform::libart::ClosedPath(v, n, true);
  const platform::libart::Box box = platform::libart::BoxOf(v, n);
  PolygonFill fill{this, BoxCoord(box.minX - 1), BoxCoord(box.minY - 1), BoxCoord(box.maxX + 1),
                   BoxCoord(box.maxY + 1)};
  ArtSVP* svp = art.svpFromVpath(path.data());
  path = {};
  if (!svp) return false;

  WriteHold hold(this);
  if (!hold.Held()) return false;
  ResetSpans();
  art.svpRenderAa(svp, fill.x0, fill.y0, fill.x1, fill.y1,
                  reinterpret_cast<void (*)(void*, int, int, ArtSVPRenderAAStep*, int)>(&PolygonFill::Row), &fill);
  art.svpFree(svp);
  MergeVertical();
  RecomputeBounds();
  m_compact = true;
  return true;
}

// ---- region data ----

namespace {

constexpr uint64_t kHeaderBytes = 10;
constexpr uint64_t kRectBytes = 8;

int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

}  // namespace

// Rectangles are read last first, each only when it lies wholly inside the data. Data from skins
// may hold anything: a rectangle without width or height is dropped, and one that overlaps what is
// there already goes through the union path, so the result keeps the invariants for any input.
bool Region::LoadRegionData(const uint8_t* data, uint64_t size) {
  ResetSpans();
  if (!data || size < 2) return true;
  uint64_t declared = static_cast<uint64_t>(data[0] | (data[1] << 8));
  uint64_t present = size >= kHeaderBytes ? (size - kHeaderBytes) / kRectBytes : 0;
  for (uint64_t k = std::min(declared, present); k-- > 0;) {
    const uint8_t* p = data + kHeaderBytes + kRectBytes * k;
    TRect r{ReadS16(p), ReadS16(p + 2), ReadS16(p + 4), ReadS16(p + 6)};
    if (!HasArea(r)) continue;
    if (Count() != 0 && Overlap(m_bounds, r)) CutByRect(r);
    InsertRect(r.left, r.top, r.right, r.bottom);
  }
  return true;
}

bool Region::LoadFromFile(TFile* file) {
  if (!file) return false;
  WriteHold hold(this);
  if (!hold.Held()) return false;
  const void* data = nullptr;
  uint64_t size = 0;
  if (!file->LockData(&data, &size)) return false;
  if (size == 0) {
    file->ReleaseData();
    return false;
  }
  LoadRegionData(static_cast<const uint8_t*>(data), size);
  file->ReleaseData();
  return true;
}

bool Region::LoadFromBlock(IRegionBlockSource* source, int32_t key) {
  if (!source) return false;
  WriteHold hold(this);
  if (!hold.Held()) return false;
  const void* data = nullptr;
  uint64_t size = 0;
  if (!source->GetBlock(key, &data, &size)) return false;
  LoadRegionData(static_cast<const uint8_t*>(data), size);
  source->ReleaseBlock(data);
  return true;
}

// ---- the native form ----

bool Region::CreateNativeRegion(int32_t dx, int32_t dy, std::vector<platform::x11::ShapeRect>* out) {
  SpanView view;
  if (!out || !LockSpans(&view)) return false;
  out->reserve(out->size() + static_cast<size_t>(view.count));
  for (Span* s = view.first; s; s = s->next)
    platform::x11::AppendShapeRect(static_cast<int64_t>(s->left) + dx, static_cast<int64_t>(s->top) + dy,
                                   static_cast<int64_t>(s->right) + dx, static_cast<int64_t>(s->bottom) + dy, out);
  UnlockSpans(&view);
  return true;
}
