// The region engine: the span list, its insertion and cutting rules, the combine operations, the
// queries, moving, scaling and the merge passes. Shapes, region data and the native form are in
// RegionShapes.cpp.
#include "toolkit/regions/Region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/regions/RegionGeometry.h"
#include "toolkit/regions/SpanPool.h"

using namespace regiongeometry;

// The other region's spans for the length of an operation: its own read hold through LockSpans, or
// this region's list when the other is this region (whose lock the caller holds already).
struct Region::Borrowed {
  Borrowed(Region* self, IRegion* other) : other(other) {
    if (other == static_cast<IRegion*>(self)) {
      isSelf = true;
      view = self->OwnView();
    } else if (other && other->LockSpans(&view)) {
      held = true;
      isSelf = view.first == self->m_first;
    }
  }
  ~Borrowed() {
    if (held) other->UnlockSpans(&view);
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

  IRegion* other;
  SpanView view{{0, 0, 0, 0}, 0, nullptr};
  bool held = false;
  bool isSelf = false;
};

Region::Region(RegionLocking locking)
    : m_lock(locking == RegionLocking::Locked ? new platform::ThreadRWLock : nullptr) {}

Region::~Region() {
  {
    WriteHold hold(this);
    ResetSpans();
  }
  delete m_lock;
}

// ---- the span list ----

void Region::ResetSpans() {
  if (m_first) spanpool::GiveList(m_first, m_last);
  m_first = m_last = nullptr;
  SetCount(0);
  m_bounds = TRect{0, 0, 0, 0};
  MarkChanged();
  m_compact = true;
}

Span* Region::DetachAll() {
  Span* first = m_first;
  m_first = m_last = nullptr;
  SetCount(0);
  m_bounds = TRect{0, 0, 0, 0};
  MarkChanged();
  return first;
}

static void GiveChain(Span* first) {
  if (!first) return;
  Span* last = first;
  while (last->next) last = last->next;
  spanpool::GiveList(first, last);
}

// Inserts a rectangle that is disjoint from every span. Its neighbour is the last span when it sorts
// after it (one comparison for rectangles that arrive in order), else its predecessor, searched from
// the hint when the hint sorts before it; a neighbour that continues it horizontally or vertically
// grows instead of a new span.
Span* Region::InsertRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Span* hint) {
  MarkChanged();
  m_compact = false;
  if (Count() == 0)
    m_bounds = TRect{left, top, right, bottom};
  else
    m_bounds = Union(m_bounds, TRect{left, top, right, bottom});
  Span* n = nullptr;
  if (m_last && SortsBefore(*m_last, top, left)) {
    n = m_last;
  } else {
    Span* from = hint && SortsBefore(*hint, top, left) ? hint : nullptr;
    n = from;
    for (Span* s = from ? from->next : m_first; s && SortsBefore(*s, top, left); s = s->next) n = s;
  }
  if (n && n->top == top && n->bottom == bottom && n->right == left) {
    n->right = right;
    return n;
  }
  if (n && n->left == left && n->right == right && n->bottom == top) {
    n->bottom = bottom;
    return n;
  }
  Span* s = spanpool::Take(left, top, right, bottom);
  if (!s) return nullptr;  // out of memory: the pixels are lost, the invariants hold
  if (n) {
    s->next = n->next;
    n->next = s;
    if (n == m_last) m_last = s;
  } else {
    s->next = m_first;
    m_first = s;
    if (!m_last) m_last = s;
  }
  AddCount(1);
  return s;
}

// Appends a span after the last one, without joins (callers deliver spans in list order).
void Region::AppendRaw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Span* s = spanpool::Take(left, top, right, bottom);
  if (!s) return;
  if (m_last)
    m_last->next = s;
  else
    m_first = s;
  m_last = s;
  m_bounds = Count() == 0 ? TRect{left, top, right, bottom} : Union(m_bounds, TRect{left, top, right, bottom});
  AddCount(1);
  MarkChanged();
}

void Region::Unlink(Span* prev, Span* span) {
  if (prev)
    prev->next = span->next;
  else
    m_first = span->next;
  if (m_last == span) m_last = prev;
  span->next = nullptr;
  spanpool::Give(span);
  AddCount(-1);
  MarkChanged();
}

void Region::RecomputeBounds() {
  if (!m_first) {
    m_bounds = TRect{0, 0, 0, 0};
    return;
  }
  TRect b = RectOf(*m_first);
  for (Span* s = m_first->next; s; s = s->next) b = Union(b, RectOf(*s));
  m_bounds = b;
}

void Region::Reset(bool takeLock) {
  platform::ScopedThreadLock hold(takeLock ? m_lock : nullptr, platform::RwMode::Write);
  if (!hold.Held()) return;
  ResetSpans();
}

// ---- copying ----

// The bounds follow from the spans as they are appended (for a consistent view, its bounds moved).
// A span moved against the edge of the coordinate range keeps what is left of it; one with nothing
// left is dropped.
void Region::CopyFromView(const SpanView& view, int32_t dx, int32_t dy) {
  ResetSpans();
  for (Span* s = view.first; s; s = s->next) {
    TRect r = Moved(RectOf(*s), dx, dy);
    if (HasArea(r)) AppendRaw(r.left, r.top, r.right, r.bottom);
  }
  m_compact = true;
}

// The view is in list order, so each span's predecessor lies at or after the previous one's place.
void Region::InsertView(const SpanView& view, int32_t dx, int32_t dy) {
  Span* hint = nullptr;
  for (Span* s = view.first; s; s = s->next) {
    TRect r = Moved(RectOf(*s), dx, dy);
    if (!HasArea(r)) continue;
    Span* at = InsertRect(r.left, r.top, r.right, r.bottom, hint);
    if (at) hint = at;
  }
}

// ---- cutting ----

// Replaces the spans that overlap the (moved) view by their pieces outside it and answers the
// number of cuts (one per piece and cutter that overlapped). The pieces overlap no cutter, so they
// are kept aside while the walk goes on and put in afterwards, in list order, by the insertion rule.
int Region::SubtractView(const SpanView& view, int32_t dx, int32_t dy) {
  if (Count() == 0 || !view.first) return 0;
  TRect other = Moved(view.bounds, dx, dy);
  if (!Overlap(m_bounds, other)) return 0;
  TRect common = Intersect(m_bounds, other);
  int cuts = 0;
  std::vector<TRect> pieces, next, kept;
  Span* prev = nullptr;
  Span* s = m_first;
  Span* start = view.first;  // the first cutter that does not end above the current span
  while (s && s->top < common.bottom) {
    Span* following = s->next;
    if (!Overlap(RectOf(*s), common)) {
      prev = s;
      s = following;
      continue;
    }
    // Tops only grow along the list, so a cutter that ends above this span ends above the rest.
    while (start && AddSat(start->bottom, dy) <= s->top) start = start->next;
    pieces.assign(1, RectOf(*s));
    bool cut = false;
    for (Span* o = start; o; o = o->next) {
      TRect c = Moved(RectOf(*o), dx, dy);
      if (c.top >= s->bottom) break;  // the view is ordered by top: the rest lie below
      if (c.bottom <= s->top) continue;
      next.clear();
      for (const TRect& p : pieces) {
        if (!Overlap(p, c)) {
          next.push_back(p);
          continue;
        }
        ++cuts;
        cut = true;
        AppendPiecesOutside(p, c, &next);
      }
      pieces.swap(next);
      if (pieces.empty()) break;
    }
    if (cut) {
      Unlink(prev, s);
      kept.insert(kept.end(), pieces.begin(), pieces.end());
    } else {
      prev = s;
    }
    s = following;
  }
  std::sort(kept.begin(), kept.end(),
            [](const TRect& x, const TRect& y) { return x.top < y.top || (x.top == y.top && x.left < y.left); });
  Span* hint = nullptr;
  for (const TRect& p : kept) {
    Span* at = InsertRect(p.left, p.top, p.right, p.bottom, hint);
    if (at) hint = at;
  }
  RecomputeBounds();
  return cuts;
}

int Region::CutByRect(const TRect& cutter) {
  Span one{cutter.left, cutter.top, cutter.right, cutter.bottom, nullptr};
  return SubtractView(SpanView{cutter, 1, &one}, 0, 0);
}

void Region::IntersectView(const SpanView& view, int32_t dx, int32_t dy) {
  TRect oldBounds = m_bounds;
  bool had = Count() != 0;
  Span* old = DetachAll();
  m_compact = true;
  TRect other = Moved(view.bounds, dx, dy);
  if (had && view.first && Overlap(oldBounds, other)) {
    // The pieces come out row by row of the old spans, not in list order: sorted first, each then
    // goes in after the one before.
    std::vector<TRect> pieces;
    Span* start = view.first;
    for (Span* a = old; a; a = a->next) {
      // The other's spans that end above this one end above every later one too.
      while (start && AddSat(start->bottom, dy) <= a->top) start = start->next;
      for (Span* o = start; o && AddSat(o->top, dy) < a->bottom; o = o->next) {
        TRect i = Intersect(RectOf(*a), Moved(RectOf(*o), dx, dy));
        if (HasArea(i)) pieces.push_back(i);
      }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const TRect& x, const TRect& y) { return x.top < y.top || (x.top == y.top && x.left < y.left); });
    for (const TRect& i : pieces) InsertRect(i.left, i.top, i.right, i.bottom, m_last);
  }
  GiveChain(old);
}

// (A - B) + (B - A): the two differences are disjoint, so the second is inserted whole.
void Region::XorView(const SpanView& view, int32_t dx, int32_t dy) {
  Region theirs(RegionLocking::None);
  theirs.CopyFromView(view, dx, dy);
  theirs.SubtractView(OwnView(), 0, 0);
  SubtractView(view, dx, dy);
  InsertView(theirs.OwnView(), 0, 0);
  RecomputeBounds();
}

// ---- merge passes ----

int Region::MergeHorizontal() {
  int merged = 0;
  for (Span* s = m_first; s; s = s->next) {
    bool again = true;
    while (again) {
      again = false;
      Span* prev = s;
      // Spans of one top are ordered by left: past s's right end there is no partner.
      for (Span* t = s->next; t && t->top == s->top && t->left <= s->right; prev = t, t = t->next) {
        if (t->bottom == s->bottom && t->left == s->right) {
          s->right = t->right;
          Unlink(prev, t);
          ++merged;
          again = true;
          break;
        }
      }
    }
  }
  return merged;
}

int Region::MergeVertical() {
  int merged = 0;
  for (Span* s = m_first; s; s = s->next) {
    bool again = true;
    while (again) {
      again = false;
      Span* prev = s;
      // Ordered by top, then left: past (s->bottom, s->left) there is no partner.
      for (Span* t = s->next; t && (t->top < s->bottom || (t->top == s->bottom && t->left <= s->left));
           prev = t, t = t->next) {
        if (t->top == s->bottom && t->left == s->left && t->right == s->right) {
          s->bottom = t->bottom;
          Unlink(prev, t);
          ++merged;
          again = true;
          break;
        }
      }
    }
  }
  return merged;
}

int Region::Compact() {
  WriteHold hold(this);
  if (!hold.Held()) return 0;
  if (m_compact) return 0;
  int merged = MergeHorizontal();
  merged += MergeVertical();
  m_compact = true;
  return merged;
}

// ---- IRegion ----

void Region::Clear() {
  WriteHold hold(this);
  if (!hold.Held()) return;
  ResetSpans();
}

int Region::Offset(int32_t dx, int32_t dy) {
  WriteHold hold(this);
  if (!hold.Held()) return 0;
  if (dx == 0 && dy == 0) return 0;
  MarkChanged();
  if (Count() == 0) return 0;
  // Moving keeps the spans disjoint and in order (also where they meet the edge of the coordinate
  // range); a span with nothing left there is dropped.
  bool dropped = false;
  Span* prev = nullptr;
  for (Span* s = m_first; s;) {
    Span* next = s->next;
    *s = Span{AddSat(s->left, dx), AddSat(s->top, dy), AddSat(s->right, dx), AddSat(s->bottom, dy), next};
    if (HasArea(RectOf(*s))) {
      prev = s;
    } else {
      Unlink(prev, s);
      dropped = true;
    }
    s = next;
  }
  if (dropped)
    RecomputeBounds();
  else
    m_bounds = Moved(m_bounds, dx, dy);
  return 0;
}

bool Region::CombineUnlocked(const SpanView& other, bool self, int32_t dx, int32_t dy, int op) {
  if (self && (dx != 0 || dy != 0)) {
    // Combining with a moved copy of itself: take the copy first, then combine as with another.
    Region copy(RegionLocking::None);
    copy.CopyFromView(other, 0, 0);
    return CombineUnlocked(copy.OwnView(), false, dx, dy, op);
  }
  const bool otherEmpty = other.first == nullptr;
  switch (op) {
    case kRegionCopy:
      if (!self) CopyFromView(other, dx, dy);
      return true;
    case kRegionUnion: {
      if (self || otherEmpty) return true;
      if (Count() == 0) {
        CopyFromView(other, dx, dy);
        return true;
      }
      int cuts = SubtractView(other, dx, dy);
      InsertView(other, dx, dy);
      // Small edits do not pay for the merge passes.
      if (cuts > 5) {
        MergeHorizontal();
        MergeVertical();
        m_compact = true;
      }
      return true;
    }
    case kRegionIntersect:
      if (!self) IntersectView(other, dx, dy);
      return Count() != 0;
    case kRegionSubtract:
      if (self || Count() == 0)
        ResetSpans();
      else
        SubtractView(other, dx, dy);
      return true;
    case kRegionXor:
      if (self) {
        ResetSpans();
        return false;
      }
      if (otherEmpty) return Count() != 0;
      if (Count() == 0)
        CopyFromView(other, dx, dy);
      else
        XorView(other, dx, dy);
      return Count() != 0;
    default:
      return false;
  }
}

bool Region::Combine(IRegion* other, int32_t dx, int32_t dy, int op) {
  if (op < kRegionCopy || op > kRegionXor) return false;
  WriteHold hold(this);
  if (!hold.Held()) return false;
  Borrowed b(this, other);
  return CombineUnlocked(b.view, b.isSelf, dx, dy, op);
}

bool Region::CombineRect(const TRect* rect, int op) {
  if (!rect || op < kRegionCopy || op > kRegionSubtract) return false;
  WriteHold hold(this);
  if (!hold.Held()) return false;
  const TRect r = *rect;
  switch (op) {
    case kRegionCopy:
      ResetSpans();
      if (HasArea(r)) AppendRaw(r.left, r.top, r.right, r.bottom);
      return Count() != 0;
    case kRegionUnion:
      if (!HasArea(r)) return false;
      CutByRect(r);
      InsertRect(r.left, r.top, r.right, r.bottom);
      return true;
    case kRegionIntersect: {
      Span one{r.left, r.top, r.right, r.bottom, nullptr};
      IntersectView(SpanView{r, HasArea(r) ? 1 : 0, HasArea(r) ? &one : nullptr}, 0, 0);
      return Count() != 0;
    }
    default:  // kRegionSubtract
      if (!HasArea(r)) return false;
      CutByRect(r);
      return true;
  }
}

IRegion* Region::AssignSpans(const SpanView* view) {
  WriteHold hold(this);
  if (!hold.Held()) return this;
  if (!view || !view->first)
    ResetSpans();
  else if (view->first != m_first)
    CopyFromView(*view, 0, 0);
  return this;
}

IRegion* Region::Assign(IRegion* other) {
  WriteHold hold(this);
  if (!hold.Held()) return this;
  Borrowed b(this, other);
  if (!b.isSelf) CopyFromView(b.view, 0, 0);
  return this;
}

bool Region::SetSpans(const SpanView* view) {
  AssignSpans(view);
  return Count() != 0;
}

bool Region::EqualsSpans(const SpanView* view) {
  ReadHold hold(this);
  SpanView v = view ? *view : SpanView{{0, 0, 0, 0}, 0, nullptr};
  if (!SameRect(v.bounds, m_bounds)) return false;
  if (v.first == m_first) return true;
  Region difference(RegionLocking::None);
  difference.CopyFromView(OwnView(), 0, 0);
  difference.CombineUnlocked(v, false, 0, 0, kRegionXor);
  return difference.Count() == 0;
}

bool Region::Equals(IRegion* other) {
  ReadHold hold(this);
  Borrowed b(this, other);
  if (b.isSelf) return true;
  if (!b.view.first) return Count() == 0;
  return EqualsSpans(&b.view);
}

bool Region::ContainsPoint(const TPoint* p) {
  if (!p) return false;
  ReadHold hold(this);
  if (Count() == 0 || !Holds(m_bounds, p->x, p->y)) return false;
  for (Span* s = m_first; s && s->top <= p->y; s = s->next)
    if (Holds(RectOf(*s), p->x, p->y)) return true;
  return false;
}

bool Region::IntersectsRect(const TRect* r) {
  if (!r) return false;
  ReadHold hold(this);
  if (Count() == 0 || !Overlap(m_bounds, *r)) return false;
  for (Span* s = m_first; s && s->top < r->bottom; s = s->next)
    if (Overlap(RectOf(*s), *r)) return true;
  return false;
}

// A rectangle without width or height that overlaps the bounds counts as contained.
bool Region::ContainsRect(const TRect* r) {
  if (!r) return false;
  ReadHold hold(this);
  if (Count() == 0 || !Overlap(m_bounds, *r)) return false;
  if (!HasArea(*r)) return true;
  Region rest(RegionLocking::None);
  rest.AppendRaw(r->left, r->top, r->right, r->bottom);
  rest.SubtractView(OwnView(), 0, 0);
  return rest.Count() == 0;
}

bool Region::IntersectsRegion(IRegion* other, int32_t dx, int32_t dy) {
  ReadHold hold(this);
  if (Count() == 0) return false;
  Borrowed b(this, other);
  if (!b.view.first) return false;
  TRect ob = Moved(b.view.bounds, dx, dy);
  if (!Overlap(m_bounds, ob)) return false;
  TRect common = Intersect(m_bounds, ob);
  Span* start = b.view.first;
  for (Span* s = m_first; s && s->top < common.bottom; s = s->next) {
    if (!Overlap(RectOf(*s), common)) continue;
    while (start && AddSat(start->bottom, dy) <= s->top) start = start->next;
    for (Span* o = start; o; o = o->next) {
      TRect c = Moved(RectOf(*o), dx, dy);
      if (c.top >= s->bottom) break;
      if (Overlap(RectOf(*s), c)) return true;
    }
  }
  return false;
}

bool Region::TakeChanged() { return m_changed.exchange(false, std::memory_order_relaxed); }

int64_t Region::GetArea() {
  ReadHold hold(this);
  int64_t area = 0;
  for (Span* s = m_first; s; s = s->next)
    area += (static_cast<int64_t>(s->right) - s->left) * (static_cast<int64_t>(s->bottom) - s->top);
  return area;
}

bool Region::Scale(double sx, double sy) {
  WriteHold hold(this);
  if (!hold.Held()) return false;
  TRect old = m_bounds;
  Span* spans = DetachAll();
  m_compact = true;
  // A factor of 0 or below (or not a number) leaves nothing: no span keeps width and height, and a
  // negative one would turn spans inside out.
  bool usable = sx > 0 && sy > 0 && spans && ScaleCoord(old.left, sx) != ScaleCoord(old.right, sx) &&
                ScaleCoord(old.top, sy) != ScaleCoord(old.bottom, sy);
  for (Span* s = spans; usable && s; s = s->next) {
    TRect r{ScaleCoord(s->left, sx), ScaleCoord(s->top, sy), ScaleCoord(s->right, sx), ScaleCoord(s->bottom, sy)};
    if (HasArea(r)) InsertRect(r.left, r.top, r.right, r.bottom, m_last);
  }
  GiveChain(spans);
  return Count() != 0;
}

bool Region::LockSpans(SpanView* view) {
  if (!view) return false;
  if (m_lock) m_lock->Lock(platform::RwMode::Read);  // a read is never refused
  if (Count() == 0) {
    if (m_lock) m_lock->Unlock(platform::RwMode::Read);
    return false;
  }
  *view = OwnView();
  return true;
}

bool Region::UnlockSpans(const SpanView*) {
  if (m_lock) m_lock->Unlock(platform::RwMode::Read);
  return true;
}

bool Region::Reserved(void*) {
  WriteHold hold(this);
  if (!hold.Held()) return false;
  return false;
}
