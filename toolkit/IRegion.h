// IRegion: a set of pixels held as a list of disjoint rectangles (spans), for window shapes, hit
// areas, invalidation and clipping. Any library gets one from the toolkit's factory (CLSID_Tovrin
// with IID_Region) and reads its spans in place through LockSpans.
//
// Also the rectangle records the toolkit and the surfaces share: TRect (right and bottom exclusive),
// TRectF, TPoint and TPointF.
//
// Threading: a region made by the factory has a reader/writer lock whose holds belong to threads and
// nest. Operations that change the spans hold it for writing, those that walk them for reading, so
// one region may be used from several threads, an operation may lock the other region while it holds
// its own (this one first, then the other), and a region may be combined with itself. GetBounds,
// IsNotEmpty and TakeChanged read one field without the lock. Between LockSpans and UnlockSpans (on
// the same thread) the caller may walk the span list from `first` through `next`; writers wait
// meanwhile. A thread that changes a region it still reads through a view while other threads read it
// too is refused (the change would wait for ever): the operation changes nothing and answers false.
//
// Ownership: a new region has one reference for its creator; the Release that reaches 0 destroys it.
// Views point into the region's own list, not a copy.
//
// Invariants of the span list after every operation: spans are pairwise disjoint, each has
// left < right and top < bottom, the list is ordered by top, then left; count is the number of spans
// and bounds is the smallest rectangle holding them (all 0 when empty).
//
// Answers: bool slots answer true/false as stated; QueryInterface answers -15 for every interface ID,
// its own included (keep the interface that creation handed out).
//
// Slots after the three IQorObject slots:
//   3  Clear()                        empty region
//   4  Offset(dx, dy)                 moves spans and bounds (an empty region stays at 0); 0
//   5  Combine(other, dx, dy, op)     with the other moved by (dx, dy): kRegionCopy, kRegionUnion,
//                                     kRegionIntersect, kRegionSubtract, kRegionXor; false for another op
//   6  CombineRect(rect, op)          the same with a rectangle (kRegionCopy sets it), no kRegionXor
//   7  AssignSpans(view)              becomes a copy of the view; answers this region
//   8  Assign(other)                  becomes a copy of the other; answers this region
//   9  EqualsSpans(view) / 10 Equals(other): the same pixels
//   11 GetBounds()                    pointer to the bounds inside the object
//   12 ContainsRect / 13 IntersectsRect / 14 ContainsPoint / 15 IntersectsRegion(other, dx, dy)
//   16 SetRect / 17 SetRoundRect / 18 SetEllipse / 19 SetPolygon: shapes (false: see each)
//   20 Compact()                      merges neighbours; answers how many spans were merged away
//   21 TakeChanged()                  answers and clears the changed flag
//   22 GetArea()                      pixels covered
//   23 Scale(sx, sy)                  every coordinate times its factor, truncated; a factor <= 0
//                                     empties the region; answers whether the result is not empty
//   24 IsNotEmpty()
//   25 SetSpans(view)                 as 7, answers whether the result is not empty
//   26 LockSpans(out view)            false (nothing held) for a null view or an empty region; else a
//                                     read hold and the view
//   27 UnlockSpans(view)              gives back the hold of 26; true
//   28 LoadFromFile(file)             region data from the whole file; false (unchanged) without content
//   29 LoadFromBlock(source, key)     region data from a block source; false (unchanged) without a block
//   30 Reserved(pointer)              changes nothing; false
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

class TFile;
class IRegionBlockSource;

struct TRect {
  int32_t left;
  int32_t top;
  int32_t right;   // exclusive
  int32_t bottom;  // exclusive
};

struct TRectF {
  double left;
  double top;
  double right;
  double bottom;
};

struct TPoint {
  int32_t x;
  int32_t y;
};

struct TPointF {
  double x;
  double y;
};

// One rectangle of a region; the layout is read by other libraries.
struct Span {
  int32_t left;
  int32_t top;
  int32_t right;   // exclusive
  int32_t bottom;  // exclusive
  Span* next;      // null at the end
};

// A region's spans read in place (LockSpans), and the argument of the span-taking operations.
struct SpanView {
  TRect bounds;
  int32_t count;
  Span* first;
};

// The combine operations of Combine and CombineRect.
enum RegionOp : int {
  kRegionCopy = 1,  // CombineRect: the region becomes the rectangle
  kRegionUnion = 2,
  kRegionIntersect = 3,
  kRegionSubtract = 4,
  kRegionXor = 5,  // Combine only
};

// {BB72372D-C20E-4746-9A7A-F8B4FD3F4D5F}
inline constexpr Guid IID_Region = {0xBB72372D, 0xC20E, 0x4746, {0x9A, 0x7A, 0xF8, 0xB4, 0xFD, 0x3F, 0x4D, 0x5F}};

class IRegion : public IQorObject {
 public:
  virtual void Clear() = 0;
  virtual int Offset(int32_t dx, int32_t dy) = 0;
  virtual bool Combine(IRegion* other, int32_t dx, int32_t dy, int op) = 0;
  virtual bool CombineRect(const TRect* rect, int op) = 0;
  virtual IRegion* AssignSpans(const SpanView* view) = 0;
  virtual IRegion* Assign(IRegion* other) = 0;
  virtual bool EqualsSpans(const SpanView* view) = 0;
  virtual bool Equals(IRegion* other) = 0;
  virtual const TRect* GetBounds() = 0;
  virtual bool ContainsRect(const TRect* rect) = 0;
  virtual bool IntersectsRect(const TRect* rect) = 0;
  virtual bool ContainsPoint(const TPoint* point) = 0;
  virtual bool IntersectsRegion(IRegion* other, int32_t dx, int32_t dy) = 0;
  // True when the rectangle has width and height; else the region is empty and false.
  virtual bool SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // A rectangle with corners cut by the ellipse of the corner size (x width, y height); false and
  // unchanged when the rectangle has no width or no height.
  virtual bool SetRoundRect(const TRect* rect, const TPoint* corner) = 0;
  // The ellipse in the box (either corner order), one span per row; true.
  virtual bool SetEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // The pixels at least half covered by the polygon; false and unchanged for fewer than 3 vertices,
  // a vertex that is not a finite number, or when the coverage library is not available.
  virtual bool SetPolygon(const TPointF* vertices, uint32_t count) = 0;
  virtual int Compact() = 0;
  virtual bool TakeChanged() = 0;
  virtual int64_t GetArea() = 0;
  virtual bool Scale(double sx, double sy) = 0;
  virtual bool IsNotEmpty() = 0;
  virtual bool SetSpans(const SpanView* view) = 0;
  virtual bool LockSpans(SpanView* view) = 0;
  virtual bool UnlockSpans(const SpanView* view) = 0;
  virtual bool LoadFromFile(TFile* file) = 0;
  virtual bool LoadFromBlock(IRegionBlockSource* source, int32_t key) = 0;
  virtual bool Reserved(void* unused) = 0;

 protected:
  ~IRegion() = default;
};
