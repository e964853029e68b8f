// Fuzz target: arbitrary bytes as region data (what skins supply), then every combine mode of the
// loaded region with a shape; after each step the region must keep its invariants (disjoint spans
// with area, in order, count and bounds right), or the target traps.
#include <cstddef>
#include <cstdint>

#include "framework/foundation/BasicErrors.h"
#include "toolkit/regions/Region.h"

namespace {

class BytesSource : public IRegionBlockSource {
 public:
  BytesSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int SourceInfo() override { return 0; }
  bool GetBlock(int32_t, const void** data, uint64_t* size) override {
    *data = m_data;
    *size = m_size;
    return true;
  }
  void ReleaseBlock(const void*) override { ++m_released; }
  int Released() const { return m_released; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  int m_released = 0;
};

bool Overlap(const Span& a, const Span& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Pairwise disjointness is checked for regions of a few thousand spans (the rest in order only).
constexpr int kPairwiseLimit = 3000;

bool Holds(Region& r) {
  SpanView v;
  if (!r.LockSpans(&v)) {
    const TRect* b = r.GetBounds();
    return !r.IsNotEmpty() && b->left == 0 && b->top == 0 && b->right == 0 && b->bottom == 0;
  }
  bool ok = true;
  int n = 0;
  TRect u = {v.first->left, v.first->top, v.first->right, v.first->bottom};
  for (Span* s = v.first; s && ok; s = s->next, ++n) {
    ok = s->left < s->right && s->top < s->bottom;
    if (s->next) ok = ok && (s->top < s->next->top || (s->top == s->next->top && s->left < s->next->left));
    if (v.count <= kPairwiseLimit)
      for (Span* o = s->next; o && ok; o = o->next) ok = !Overlap(*s, *o);
    u = TRect{s->left < u.left ? s->left : u.left, s->top < u.top ? s->top : u.top,
              s->right > u.right ? s->right : u.right, s->bottom > u.bottom ? s->bottom : u.bottom};
  }
  ok = ok && n == v.count && u.left == v.bounds.left && u.top == v.bounds.top && u.right == v.bounds.right &&
       u.bottom == v.bounds.bottom;
  r.UnlockSpans(&v);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytesSource source(data, size);
  Region region(RegionLocking::None), shape(RegionLocking::None);
  if (!region.LoadFromBlock(&source, 0) || source.Released() != 1 || !Holds(region)) __builtin_trap();
  int32_t dx = size > 0 ? static_cast<int8_t>(data[0]) : 0;
  shape.SetEllipse(-20, -20, 60, 40);
  for (int op = kRegionCopy; op <= kRegionXor; ++op) {
    Region work(RegionLocking::None);
    work.Assign(&region);
    work.Combine(&shape, dx, -dx, op);
    if (!Holds(work)) __builtin_trap();
    shape.Combine(&work, 0, 0, kRegionUnion);
    work.Compact();
    if (!Holds(work) || !Holds(shape)) __builtin_trap();
  }
  return 0;
}
