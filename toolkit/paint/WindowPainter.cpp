// A window's invalidation, outline and paint pass (see WindowPainter.h).
#include "toolkit/paint/WindowPainter.h"

#include <algorithm>

#include "surface/ISurface.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/ElementTree.h"
#include "toolkit/window/RequestPools.h"
#include "toolkit/window/Window.h"

namespace {

// A surface older than this is made anew at the next paint when its size differs from what the
// outline needs (ms).
constexpr uint32_t kSurfaceRenewal = 25000;
// A painted region of fewer spans goes to the screen update as it is.
constexpr int32_t kFewSpans = 8;

TPoint At(Element* e) {
  const ElementGeometry& g = e->PaintedGeometry();
  return TPoint{g.x, g.y};
}

bool Shows(Element* e) {
  const uint32_t f = e->WindowFlags();
  return (f & kFlagVisible) && !(f & kFlagNonDrawing);
}

bool IsTransparent(Element* e) { return (e->WindowFlags() & kFlagTransparent) != 0; }
bool IsChanging(Element* e) { return (e->PassMarks() & kMarkChanging) != 0; }
bool IsDirty(Element* e) { return (e->PassMarks() & kMarkDirty) != 0; }

bool InSubtree(Element* e, Element* top) {
  for (; e; e = e->Parent())
    if (e == top) return true;
  return false;
}

IRegion* Clip(Element* e) { return e->RegionOf(kRegionClip); }
IRegion* Dirty(Element* e) { return e->RegionOf(kRegionDirty); }
IRegion* Visible(Element* e) { return e->RegionOf(kRegionVisiblePart); }

void Clean(Element* e) {
  Dirty(e)->Clear();
  e->ClearPassMarks(kMarkDirty);
  e->StepRecords().RemoveAll();
}

int64_t BoxArea(const TRect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); }

}  // namespace

void AddToUpdate(IRegion* update, Region& painted, bool exactOnly) {
  const TRect box = *painted.GetBounds();
  if (exactOnly || painted.Count() < kFewSpans || BoxArea(box) > 2 * painted.GetArea())
    update->Combine(&painted, 0, 0, kRegionUnion);
  else
    update->CombineRect(&box, kRegionUnion);
}

WindowPainter::WindowPainter(Window& window) : m_window(window) {}

ElementTree& WindowPainter::Tree() { return m_window.Tree(); }

// Regions

void WindowPainter::ComputeClip(Element* e) {
  if ((e->PassMarks() & kMarkClipValid) || (e->WindowFlags() & kFlagExtentModes)) return;
  IRegion* clip = Clip(e);
  clip->Assign(e->RegionOf(kRegionOwn));
  Element* source = e->ClipParent() ? e->ClipParent() : e->Parent();
  if (source) {
    ComputeClip(source);
    const TPoint s = At(source), p = At(e);
    clip->Combine(Clip(source), s.x - p.x, s.y - p.y, kRegionIntersect);
  }
  e->SetPassMarks(kMarkClipValid);
}

void WindowPainter::ComputeVisiblePart(Element* e, bool ignoreChanging, bool ignoreSubtree) {
  ComputeClip(e);
  IRegion* visible = Visible(e);
  visible->Assign(Clip(e));
  const TPoint p = At(e);
  ElementTree& tree = Tree();
  for (int32_t i = e->ListIndex() + 1; i < tree.Count() && visible->IsNotEmpty(); ++i) {
    Element* o = tree.At(i);
    if (!Shows(o) || IsTransparent(o)) continue;
    if (ignoreChanging && IsChanging(o)) continue;
    if (ignoreSubtree && InSubtree(o, e)) continue;
    ComputeClip(o);
    const TPoint q = At(o);
    visible->Combine(Clip(o), q.x - p.x, q.y - p.y, kRegionSubtract);
  }
  // What ignores the changing elements is not the element's visible part: the next ordinary
  // computation runs again.
  if (ignoreChanging)
    e->ClearPassMarks(kMarkVisiblePartValid);
  else
    e->SetPassMarks(kMarkVisiblePartValid);
}

void WindowPainter::MakeVisiblePartValid(Element* e) {
  if (!(e->PassMarks() & kMarkVisiblePartValid)) ComputeVisiblePart(e, false, false);
}

void WindowPainter::VisiblePartsStale() {
  ElementTree& tree = Tree();
  for (int32_t i = 0; i < tree.Count(); ++i) tree.At(i)->ClearPassMarks(kMarkVisiblePartValid);
}

// Propagation over scratch 1 (window coordinates)

int32_t WindowPainter::AddDirty(Element* e, bool replace) {
  ComputeClip(e);
  const TPoint p = At(e);
  m_scratch2.Assign(&m_scratch1);
  m_scratch2.Combine(Clip(e), p.x, p.y, kRegionIntersect);
  if (!m_scratch2.IsNotEmpty()) return 0;
  m_scratch2.Offset(-p.x, -p.y);
  const bool was = IsDirty(e);
  if (was || !replace)
    Dirty(e)->Combine(&m_scratch2, 0, 0, kRegionUnion);
  else
    Dirty(e)->Assign(&m_scratch2);
  if (was) return 0;
  e->SetPassMarks(kMarkDirty);
  return 1;
}

int32_t WindowPainter::DirtyAbove(Element* e, Element* skipSubtree) {
  int32_t count = 0;
  ElementTree& tree = Tree();
  for (int32_t i = e->ListIndex() + 1; i < tree.Count(); ++i) {
    Element* o = tree.At(i);
    if (!Shows(o) || !IsTransparent(o) || IsChanging(o) || (skipSubtree && InSubtree(o, skipSubtree))) continue;
    count += AddDirty(o, false);
  }
  return count;
}

int32_t WindowPainter::DirtyBelow(Element* e, Element* skipSubtree, bool replace) {
  int32_t count = 0;
  ElementTree& tree = Tree();
  for (int32_t i = e->ListIndex() - 1; i >= 0 && m_scratch1.IsNotEmpty(); --i) {
    Element* o = tree.At(i);
    if (!Shows(o) || IsChanging(o) || (skipSubtree && InSubtree(o, skipSubtree))) continue;
    count += AddDirty(o, replace);
    if (!IsTransparent(o)) {
      const TPoint q = At(o);
      m_scratch1.Combine(Clip(o), q.x, q.y, kRegionSubtract);
    }
  }
  return count;
}

int32_t WindowPainter::UncoverBelow(Element* e) {
  int32_t count = 0;
  ComputeClip(e);
  const TPoint p = At(e);
  m_scratch1.Assign(Clip(e));
  m_scratch1.Offset(p.x, p.y);
  ElementTree& tree = Tree();
  for (int32_t i = e->ListIndex() - 1; i >= 0 && m_scratch1.IsNotEmpty(); --i) {
    Element* o = tree.At(i);
    const TPoint q = At(o);
    if (IsDirty(o)) {
      IRegion* dirty = Dirty(o);
      dirty->Combine(&m_scratch1, -q.x, -q.y, kRegionSubtract);
      if (!dirty->IsNotEmpty()) {
        Clean(o);
        --count;
      }
    }
    if (Shows(o) && !IsTransparent(o)) {
      ComputeClip(o);
      m_scratch1.Combine(Clip(o), q.x, q.y, kRegionSubtract);
    }
  }
  return count;
}

int32_t WindowPainter::ToBackground() {
  if (!m_scratch1.IsNotEmpty()) return 0;
  const bool had = m_background.IsNotEmpty();
  m_background.Combine(&m_scratch1, 0, 0, kRegionUnion);
  return had ? 0 : 1;
}

// Invalidation

int32_t WindowPainter::InvalidateElement(Element* e, IRegion* region, int32_t dx, int32_t dy, bool propagate) {
  if (!Shows(e)) return 0;
  ComputeClip(e);
  MakeVisiblePartValid(e);
  IRegion* visible = Visible(e);
  IRegion* dirty = Dirty(e);
  if (!visible->IsNotEmpty() && !propagate) {
    Clean(e);
    return 0;
  }
  const bool was = IsDirty(e);
  if (region) {
    if (was)
      dirty->Combine(region, dx, dy, kRegionUnion);
    else
      dirty->Combine(region, dx, dy, kRegionCopy);
    dirty->Combine(visible, 0, 0, kRegionIntersect);
  } else {
    dirty->Assign(visible);
  }
  int32_t count = 0;
  if (dirty->IsNotEmpty()) {
    e->SetPassMarks(kMarkDirty);
    if (!was) count = 1;
  } else {
    e->ClearPassMarks(kMarkDirty);
    if (!propagate) return was ? -1 : 0;
    if (was) count = -1;
  }
  if (IsDirty(e)) {
    const TPoint p = At(e);
    m_scratch1.Assign(dirty);
    m_scratch1.Offset(p.x, p.y);
    count += DirtyAbove(e, nullptr);
    if (IsTransparent(e)) {
      count += DirtyBelow(e, nullptr, false);
      count += ToBackground();
    }
  }
  if (!IsTransparent(e)) count += UncoverBelow(e);
  return count;
}

int32_t WindowPainter::Invalidate(Element* e, IRegion* region, int32_t dx, int32_t dy) {
  return InvalidateElement(e, region, dx, dy, false);
}

// A step of an animated drawing changes all of the element as far as it is seen, when the element's
// look says the step changes it at all (a scroll that moved less than a pixel since it was drawn,
// a caret that stays as it is, paints nothing).
int32_t WindowPainter::InvalidateStep(Element* e, const StepRecord& step) {
  StepRecord asked = step;
  if (!e->Outer()->UpdateLook(step.value, &asked)) return 0;
  return InvalidateElement(e, nullptr, 0, 0, false);
}

int32_t WindowPainter::InvalidateAttached(Element* e) {
  // What was seen of every element below it may be less now.
  VisiblePartsStale();
  return InvalidateElement(e, nullptr, 0, 0, false);
}

int32_t WindowPainter::InvalidateOldArea(Element* e) {
  if (e->PassMarks() & kMarkOldAreaDone) return 0;
  e->SetPassMarks(kMarkOldAreaDone);
  int32_t count = 0;
  // What was not seen of it uncovers nothing.
  if (Shows(e)) {
    ComputeVisiblePart(e, true, false);
    const TPoint p = At(e);
    m_scratch1.Assign(Visible(e));
    m_scratch1.Offset(p.x, p.y);
    count += DirtyAbove(e, nullptr);
    count += DirtyBelow(e, nullptr, true);
    count += ToBackground();
  }
  for (Element* child : e->Children())
    if (!(child->WindowFlags() & kFlagIndependentLayout)) count += InvalidateOldArea(child);
  return count;
}

int32_t WindowPainter::InvalidateNewArea(Element* e) {
  if (e->PassMarks() & kMarkNewAreaDone) return 0;
  e->SetPassMarks(kMarkNewAreaDone);
  int32_t count = 0;
  if (Shows(e)) {
    ComputeVisiblePart(e, false, false);
    count += InvalidateElement(e, nullptr, 0, 0, true);
  }
  for (Element* child : e->Children())
    if (!(child->WindowFlags() & kFlagIndependentLayout)) count += InvalidateNewArea(child);
  return count;
}

int32_t WindowPainter::Expose(Element* e) {
  const int32_t count = ExposeSubtree(e);
  // Whatever was seen through or below the subtree is seen more now.
  VisiblePartsStale();
  return count;
}

int32_t WindowPainter::ExposeSubtree(Element* e) {
  int32_t count = 0;
  if (Shows(e)) {
    ComputeVisiblePart(e, false, true);
    // Without the subtree above it, this part of it is what its leaving uncovers.
    e->ClearPassMarks(kMarkVisiblePartValid);
    if (Visible(e)->IsNotEmpty()) {
      const TPoint p = At(e);
      m_scratch1.Assign(Visible(e));
      m_scratch1.Offset(p.x, p.y);
      count += DirtyAbove(e, e);
      count += DirtyBelow(e, e, false);
      // Nothing below: the window's background shows there (a layered window's pixels are clear).
      count += ToBackground();
    }
  }
  for (Element* child : e->Children()) count += ExposeSubtree(child);
  return count;
}

// The outline

bool WindowPainter::RecomputeOutline() {
  RequestPools& pools = ToolkitContext::Instance().Pools();
  Region* made = pools.NewRegion();
  if (!made) return false;
  for (Element* e : Tree().Extents()) {
    const TPoint p = At(e);
    made->Combine(Clip(e), p.x, p.y, kRegionUnion);
  }
  const bool layered = (m_window.State() & kWindowLayered) != 0;
  if (made->Equals(&m_outline)) {
    if (layered && made->TakeChanged()) m_window.SetOutlineChanged(true);
    pools.GiveRegion(made);
    return false;
  }
  m_window.SetOutlineChanged(true);
  const TRect b = *made->GetBounds();
  const TPoint old = m_window.Origin();
  TPoint origin = old;
  if (layered) {
    origin = TPoint{-b.left, -b.top};
  } else {
    // A plain window's client area starts at its top-left: an outline reaching left of (or above)
    // it moves the origin with a margin, so that small moves do not shift it every time.
    if (old.x + b.left < 0) origin.x = 100 - b.left;
    if (old.y + b.top < 0) origin.y = 100 - b.top;
  }
  const bool moved = origin.x != old.x || origin.y != old.y;
  if (moved) {
    m_window.SetOrigin(origin);
    if (layered)
      m_window.MoveNative(m_window.ScreenPositionNow());
    else
      m_window.AddGuiRequest(GuiRequest{kGuiShiftOrigin, 0, 0, old.x - origin.x, old.y - origin.y, 0});
  }
  m_outline.Assign(made);
  pools.GiveRegion(made);
  m_window.QueueOutline(&m_outline);
  return moved;
}

// Painting

bool WindowPainter::PrepareSurface(uint32_t now, bool* renewed) {
  ISurface* surface = m_window.Surface();
  if (!surface) return false;
  const TRect b = *m_outline.GetBounds();
  const TPoint origin = m_window.Origin();
  const int32_t needW = origin.x + b.right, needH = origin.y + b.bottom;
  if (needW <= 0 || needH <= 0) return false;
  TRect has{0, 0, 0, 0};
  surface->GetBounds(&has);
  const int32_t hasW = has.right - has.left, hasH = has.bottom - has.top;
  const bool exact = hasW == needW && hasH == needH;
  const bool layered = (m_window.State() & kWindowLayered) != 0;
  if (!exact && (hasW < needW || hasH < needH || now - m_recreatedAt > kSurfaceRenewal ||
                 (m_window.State() & kWindowOutlineChanged))) {
    if (!surface->CreateSized(std::max(hasW, needW), std::max(hasH, needH), false)) return false;
    m_window.SetOutlineChanged(false);
    if (layered) {
      TRect bounds{0, 0, 0, 0};
      surface->GetBounds(&bounds);
      surface->SetClip(&bounds);
      const TPoint zero{0, 0};
      surface->SetOrigin(&zero);
      surface->Clear(0);
      // All of it is clear now: nothing of the background is left to clear.
      m_background.Clear();
    }
    m_recreatedAt = now;
    *renewed = true;
  }
  return true;
}

bool WindowPainter::ClearBackground(IRegion* update) {
  if (!m_background.IsNotEmpty()) return false;
  bool cleared = false;
  m_background.Combine(&m_outline, 0, 0, kRegionIntersect);
  if (m_background.IsNotEmpty()) {
    ISurface* surface = m_window.Surface();
    const TPoint origin = m_window.Origin();
    m_background.Offset(origin.x, origin.y);
    TRect bounds{0, 0, 0, 0};
    surface->GetBounds(&bounds);
    surface->SetClip(&bounds);
    const TPoint zero{0, 0};
    surface->SetOrigin(&zero);
    surface->PushClipRegion(&m_background, kRegionIntersect, false);
    surface->Clear(0);
    // What was cleared is new on the surface: the screen takes it as it is.
    if (update) update->Combine(&m_background, 0, 0, kRegionUnion);
    cleared = true;
  }
  m_background.Clear();
  return cleared;
}

bool WindowPainter::PaintElement(Element* e, uint32_t now, bool full, bool exactUpdate, IRegion* update) {
  if (full) MakeVisiblePartValid(e);
  const bool clipArea = (e->WindowFlags() & kFlagExtentClip) != 0;
  const TRect area = *(clipArea ? Clip(e) : e->RegionOf(kRegionOwn))->GetBounds();
  IRegion* paint = full ? Visible(e) : Dirty(e);
  bool drawn = false;
  if (area.right > area.left && area.bottom > area.top && paint->IsNotEmpty()) {
    ISurface* surface = m_window.Surface();
    const TPoint origin = m_window.Origin(), p = At(e);
    // The element draws in its own coordinates: its top-left is the clip rectangle's, and the
    // surface's origin is its scroll offset.
    const TRect rect{p.x + origin.x, p.y + origin.y, p.x + origin.x + area.right, p.y + origin.y + area.bottom};
    surface->SetClip(&rect);
    const TPoint zero{0, 0};
    surface->SetOrigin(&zero);
    surface->PushClipRegion(paint, kRegionIntersect, false);
    const ElementGeometry& g = e->PaintedGeometry();
    const TPoint scroll{g.scrollX, g.scrollY};
    surface->SetOrigin(&scroll);
    TArray<StepRecord, 4>& steps = e->StepRecords();
    const DrawContext context{steps.Count(), steps.begin(), now};
    drawn = e->Outer()->Draw(surface, &context);
    if (drawn && !full) {
      m_painted.Assign(Dirty(e));
      m_painted.Offset(p.x + origin.x, p.y + origin.y);
      AddToUpdate(update, m_painted, exactUpdate);
    }
  }
  Clean(e);
  return drawn;
}

bool WindowPainter::Paint(uint32_t now, bool full, IRegion* update) {
  ElementTree& tree = Tree();
  if (tree.Count() == 0) return false;
  bool renewed = false;
  if (!PrepareSurface(now, &renewed)) return false;
  full = full || renewed;
  // A surface made anew is new on the screen as a whole, even where nothing draws.
  bool painted = renewed;
  painted = ClearBackground(update) || painted;
  ISurface* surface = m_window.Surface();
  TRect bounds{0, 0, 0, 0};
  surface->GetBounds(&bounds);
  surface->SetClip(&bounds);
  const TPoint zero{0, 0};
  surface->SetOrigin(&zero);
  const bool exactUpdate = (m_window.State() & kWindowLayered) || m_window.DitherDepth() != 0;
  for (int32_t i = 0; i < tree.Count(); ++i) {
    Element* e = tree.At(i);
    if ((full && Shows(e)) || IsDirty(e)) painted = PaintElement(e, now, full, exactUpdate, update) || painted;
  }
  // Everything was painted: the whole window goes to the screen.
  if (full && update) update->Clear();
  surface->SetClip(&bounds);
  surface->SetOrigin(&zero);
  return painted;
}
