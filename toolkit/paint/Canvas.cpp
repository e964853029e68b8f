/*
 * Keeps a blurred shadow bitmap for an element and draws it through a colour table. The attach
 * notification triggers the build, which takes its size from the element's hit region. Drawing
 * only reads the finished surface and table, so a region that changes later shows in the bitmap
 * only after another attach.
 */
#include "toolkit/paint/Canvas.h"

#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"

namespace {

constexpr int32_t kShadowOffset = -9;  // where the canvas sits from its parent's origin
constexpr double kInset = 12;          // the inner rectangle's distance from the region's edges
constexpr uint32_t kShadowValue = 128;
constexpr uint32_t kBlurBox = 12;
// All channels from the table's colour, blended by its alpha (the mask's value).
constexpr uint32_t kBlendBySourceAlpha = 0x1000F;
constexpr uint32_t kCopyValue = 15;
constexpr uint32_t kOpaque = 256;

// Without a region or bounds the answer is an empty rectangle, which makes Rebuild stop before
// sizing the surface.
TRect BoundsOf(IElement* e) {
  auto* region = reinterpret_cast<IRegion*>(e->QueryInfo(kInfoHitRegion, nullptr, 0));
  const TRect* bounds = region ? region->GetBounds() : nullptr;
  return bounds ? *bounds : TRect{0, 0, 0, 0};
}

}  // namespace

Canvas::~Canvas() {
  if (m_shadow) m_shadow->Release();
}

void* Canvas::GetInterface(const Guid& iid) {
  if (iid == IID_Canvas || iid == IID_Element) return static_cast<IElement*>(this);
  return nullptr;
}

int32_t Canvas::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyAttached) Rebuild();
  return ElementBase::Notify(code, value);
}

void Canvas::Rebuild() {
  const TRect b = BoundsOf(this);
  ElementChange move{};
  move.target.x = kShadowOffset;
  move.target.y = kShadowOffset;
  HandleEvent(kChangePosition, 0, 0, &move, nullptr, 0, 0);
  // The surface is created once and reused by later attaches; if creation fails it stays null and
  // the next attach tries again.
  if (!m_shadow) {
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr) != kOk || !made) return;
    m_shadow = static_cast<ISurface*>(made);
  }
  if (b.right <= 0 || b.bottom <= 0 || !m_shadow->CreateSized(b.right, b.bottom, true)) return;
  m_shadow->Clear(0);
  // Bounds of (0, 0, 100, 60) give (12, 12, 88, 48).
  const TRectF inner{b.left + kInset, b.top + kInset, b.right - kInset, b.bottom - kInset};
  m_shadow->FillRect(&inner, kShadowValue, kCopyValue, 0, kOpaque, false, nullptr);
  TRect all{0, 0, 0, 0};
  m_shadow->GetClip(&all);
  const TRect area{0, 0, all.right - all.left, all.bottom - all.top};
  m_shadow->ApplyEffect(&area, nullptr, kEffectBoxBlur, EffectValue(kBlurBox), 0, nullptr);
  // The mask value becomes the top byte: 128 gives 0x80000000, black at about half alpha.
  for (uint32_t i = 0; i < 256; ++i) m_table[i] = i << 24;
}

// Answers true even when nothing was blitted.
bool Canvas::Draw(ISurface* target, const DrawContext*) {
  const TRect b = BoundsOf(this);
  if (target && m_shadow)
    target->Blit(0, 0, b.right, b.bottom, m_shadow, 0, 0, kBlendBySourceAlpha, 0, kOpaque, m_table, nullptr, nullptr);
  return true;
}
