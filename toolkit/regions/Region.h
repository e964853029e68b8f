// Region: the toolkit's IRegion (see toolkit/IRegion.h for the contract and the invariants).
//
// A region is constructed with or without a lock. Regions the factory hands out have one; regions
// embedded in the toolkit's own objects (elements, windows) may do without, and their owner then
// uses them from one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "platform/ThreadRWLock.h"
#include "platform/x11/Shape.h"
#include "toolkit/IRegion.h"
#include "toolkit/IRegionBlockSource.h"

enum class RegionLocking { None, Locked };

class Region final : public QorObject<Region, IRegion> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  explicit Region(RegionLocking locking = RegionLocking::Locked);
  ~Region();

  void Clear() override;
  int Offset(int32_t dx, int32_t dy) override;
  bool Combine(IRegion* other, int32_t dx, int32_t dy, int op) override;
  bool CombineRect(const TRect* rect, int op) override;
  IRegion* AssignSpans(const SpanView* view) override;
  IRegion* Assign(IRegion* other) override;
  bool EqualsSpans(const SpanView* view) override;
  bool Equals(IRegion* other) override;
  const TRect* GetBounds() override { return &m_bounds; }
  bool ContainsRect(const TRect* rect) override;
  bool IntersectsRect(const TRect* rect) override;
  bool ContainsPoint(const TPoint* point) override;
  bool IntersectsRegion(IRegion* other, int32_t dx, int32_t dy) override;
  bool SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  bool SetRoundRect(const TRect* rect, const TPoint* corner) override;
  bool SetEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  bool SetPolygon(const TPointF* vertices, uint32_t count) override;
  int Compact() override;
  bool TakeChanged() override;
  int64_t GetArea() override;
  bool Scale(double sx, double sy) override;
  bool IsNotEmpty() override { return Count() != 0; }
  bool SetSpans(const SpanView* view) override;
  bool LockSpans(SpanView* view) override;
  bool UnlockSpans(const SpanView* view) override;
  bool LoadFromFile(TFile* file) override;
  bool LoadFromBlock(IRegionBlockSource* source, int32_t key) override;
  bool Reserved(void* unused) override;

  // Inside the toolkit.
  void AssignFrom(Region& other) { Assign(&other); }
  // Empties the region, taking the write lock only when asked.
  void Reset(bool takeLock);
  // The native form: one SHAPE rectangle per span, moved by (dx, dy) and clamped to 16 bits; false
  // (nothing appended) when the region is empty.
  bool CreateNativeRegion(int32_t dx, int32_t dy, std::vector<platform::x11::ShapeRect>* out);
  bool IsCompact() const { return m_compact; }
  int32_t Count() const { return m_count.load(std::memory_order_relaxed); }

 private:
  // Holds of this region's own lock (none for a region without one).
  class WriteHold : public platform::ScopedThreadLock {
   public:
    explicit WriteHold(Region* r) : ScopedThreadLock(r->m_lock, platform::RwMode::Write) {}
  };
  class ReadHold : public platform::ScopedThreadLock {
   public:
    explicit ReadHold(Region* r) : ScopedThreadLock(r->m_lock, platform::RwMode::Read) {}
  };
  struct Borrowed;
  friend struct PolygonFill;

  // The span list and its bookkeeping (callers hold the write lock).
  void ResetSpans();
  // The span that now holds the rectangle (a new one or a neighbour that grew); null without memory.
  Span* InsertRect(int32_t left, int32_t top, int32_t right, int32_t bottom, Span* hint = nullptr);
  void AppendRaw(int32_t left, int32_t top, int32_t right, int32_t bottom);
  Span* DetachAll();
  void Unlink(Span* prev, Span* span);
  void RecomputeBounds();
  void CopyFromView(const SpanView& view, int32_t dx, int32_t dy);
  int SubtractView(const SpanView& view, int32_t dx, int32_t dy);
  int CutByRect(const TRect& cutter);
  void IntersectView(const SpanView& view, int32_t dx, int32_t dy);
  void XorView(const SpanView& view, int32_t dx, int32_t dy);
  void InsertView(const SpanView& view, int32_t dx, int32_t dy);
  int MergeHorizontal();
  int MergeVertical();
  bool LoadRegionData(const uint8_t* data, uint64_t size);
  bool CombineUnlocked(const SpanView& other, bool self, int32_t dx, int32_t dy, int op);
  SpanView OwnView() const { return SpanView{m_bounds, m_count, m_first}; }

  void SetCount(int32_t n) { m_count.store(n, std::memory_order_relaxed); }
  void AddCount(int32_t n) { SetCount(Count() + n); }
  void MarkChanged() { m_changed.store(true, std::memory_order_relaxed); }

  platform::ThreadRWLock* m_lock;
  // Read without the lock (TakeChanged, IsNotEmpty), so kept atomic; written under the write lock.
  std::atomic<bool> m_changed{true};
  std::atomic<int32_t> m_count{0};
  bool m_compact = true;
  TRect m_bounds{0, 0, 0, 0};
  Span* m_first = nullptr;
  Span* m_last = nullptr;
};
