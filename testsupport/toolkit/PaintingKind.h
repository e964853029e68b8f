// PaintingKind: an element kind for painting tests, built on ElementBase over a toolkit
// implementation element, that fills all of its area with one colour (straight ARGB; a colour that
// is not opaque is blended into the colour of what lies below) whenever it is drawn, and records each draw: how
// many there were, and the bounds of the surface's clip region the draw was limited to (the
// element's coordinates). A step of an animated drawing changes its look only while SetLookChanges
// says so (UpdateLook). Its shape is the rectangle of its size, or what a shape function makes of
// it. Made like any kind (HandOutElement), with the colour and the shape function.
//
// Threading: the records are locked; the window's thread draws.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "surface/ISurface.h"
#include "toolkit/IToolkit.h"
#include "toolkit/element/ElementBase.h"

namespace testsupport {

class PaintingKind final : public ElementBase {
 public:
  // Makes the element's shape for its size (answers whether it did); null: the rectangle.
  using Shape = bool (*)(IRegion* region, int32_t width, int32_t height);

  PaintingKind(IQorObject* outer, QCreateInstanceProc create, uint32_t colour, Shape shape = nullptr)
      : ElementBase(&IID_Element, outer, create), m_create(create), m_colour(colour), m_shape(shape) {}

  bool ShapeRegion(IRegion* region, int32_t width, int32_t height) override {
    return m_shape ? m_shape(region, width, height) : ElementBase::ShapeRegion(region, width, height);
  }

  bool UpdateLook(intptr_t, void*) override { return m_lookChanges.load(); }
  void SetLookChanges(bool changes) { m_lookChanges.store(changes); }

  bool Draw(ISurface* target, const DrawContext*) override {
    TRect clip{0, 0, 0, 0};
    target->GetClip(&clip);
    TRect limit{0, 0, 0, 0};
    void* made = nullptr;
    if (m_create(CLSID_Tovrin, IID_Region, &made, nullptr) == kOk && made) {
      auto* region = static_cast<IRegion*>(made);
      target->GetClipRegion(region);
      limit = *region->GetBounds();
      region->Release();
    }
    const TRectF all{0, 0, static_cast<double>(clip.right - clip.left), static_cast<double>(clip.bottom - clip.top)};
    // An opaque colour is copied (all four channels, 0xF); another one is blended by its alpha
    // (0x10000) into the colour channels only (0xE), so the pixel keeps the alpha of what it is
    // drawn over.
    const uint32_t pixelFlags = (m_colour >> 24) == 0xFF ? 0xFu : 0xEu | 0x10000u;
    target->FillRect(&all, m_colour, pixelFlags, 0, 256, false, nullptr);
    std::lock_guard<std::mutex> guard(m_lock);
    m_limits.push_back(limit);
    return true;
  }

  int Draws() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_limits.size());
  }
  std::vector<TRect> Limits() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_limits;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_limits.clear();
  }

 private:
  const QCreateInstanceProc m_create;
  const uint32_t m_colour;
  const Shape m_shape;
  std::atomic<bool> m_lookChanges{false};
  std::mutex m_lock;
  std::vector<TRect> m_limits;
};

}  // namespace testsupport
