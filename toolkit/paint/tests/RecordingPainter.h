// RecordingPainter: stands between a window and its painter (Window::SetPainter), passes every
// call on, and records each paint pass: whether the window asked for all of it, whether anything
// was drawn, and the update region the pass handed to the screen (surface coordinates; empty when
// the whole window goes).
//
// A double of the toolkit's own painter interface, so it stays beside the painting tests.
//
// Threading: the window's thread calls it; the records are locked for the test's thread.
#pragma once

#include <mutex>
#include <vector>

#include "toolkit/regions/Region.h"
#include "toolkit/window/PassPainter.h"

namespace painttest {

class RecordingPainter final : public PassPainter {
 public:
  struct Pass {
    bool askedFull;
    bool painted;
    std::vector<TRect> update;  // the update region's spans
  };

  explicit RecordingPainter(PassPainter& inner) : m_inner(inner) {}

  int32_t Expose(Element* e) override { return m_inner.Expose(e); }
  int32_t InvalidateOldArea(Element* e) override { return m_inner.InvalidateOldArea(e); }
  int32_t InvalidateNewArea(Element* e) override { return m_inner.InvalidateNewArea(e); }
  int32_t InvalidateAttached(Element* e) override { return m_inner.InvalidateAttached(e); }
  int32_t Invalidate(Element* e, IRegion* region, int32_t dx, int32_t dy) override {
    return m_inner.Invalidate(e, region, dx, dy);
  }
  int32_t InvalidateStep(Element* e, const StepRecord& step) override { return m_inner.InvalidateStep(e, step); }
  bool RecomputeOutline() override { return m_inner.RecomputeOutline(); }
  bool Paint(uint32_t now, bool full, IRegion* update) override {
    const bool painted = m_inner.Paint(now, full, update);
    Pass pass{full, painted, {}};
    SpanView view{};
    if (update->LockSpans(&view)) {
      for (const Span* s = view.first; s; s = s->next) pass.update.push_back(TRect{s->left, s->top, s->right, s->bottom});
      update->UnlockSpans(&view);
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_passes.push_back(pass);
    return painted;
  }

  std::vector<Pass> Passes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_passes;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_passes.clear();
  }

 private:
  PassPainter& m_inner;
  std::mutex m_lock;
  std::vector<Pass> m_passes;
};

}  // namespace painttest
