/*
 * Mixes several images of one rectangle by weight and adds them into a target surface. Scratch
 * surface A holds what lies beneath the images, and B is refilled for each image before it is
 * blended. ZmlDrawStateImages takes the two surfaces, gives them the target's clip, runs through
 * the weights and at the end pops that clip again. Both surfaces belong to the thread and outlive
 * the call, so their contents count only within one composition.
 */
#include "zml/markup/ZmlStateImagePainter.h"

#include <initializer_list>

#include "framework/foundation/NumberCasts.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ThreadScratchSurface.h"

namespace {

constexpr uint32_t kAllChannels = 0xF;
// The images are added up: the saturating-add method (0x200) scaled by the call's opacity (0x1000).
constexpr uint32_t kAddScaled = 0x1200;
// The state flags of a state's three images, in the order of its weights.
constexpr uint32_t kComponentFlags[3] = {1, 4, 2};

// Nothing here releases a or b. clipped turns true only after a region was pushed on both
// surfaces, and decides whether the painter pops one at the end.
struct Scratch {
  ISurface* a;
  ISurface* b;
  bool clipped;
};

// The two scratch surfaces of this thread, large enough for w x h and with their clips reset.
bool TakeScratch(int32_t w, int32_t h, Scratch* s) {
  s->a = kStateScratchA.Get();
  s->b = kStateScratchB.Get();
  s->clipped = false;
  if (!s->a || !s->b) return false;
  TRect held{0, 0, 0, 0};
  s->a->GetBounds(&held);
  const int32_t heldW = held.right - held.left, heldH = held.bottom - held.top;
  if (w > heldW || h > heldH || !s->a->Is32Bit() || !s->b->Is32Bit()) {
    // Each side grows on its own and does not shrink: with 200 x 50 held and 100 x 80 asked for,
    // both surfaces become 200 x 80.
    const int32_t W = w > heldW ? w : heldW, H = h > heldH ? h : heldH;
    if (!s->a->CreateSized(W, H, false) || !s->b->CreateSized(W, H, false)) return false;
  }
  for (ISurface* surface : {s->a, s->b}) {
    // The bounds are read afresh because the surfaces may just have been recreated at a larger
    // size.
    TRect bounds{0, 0, 0, 0};
    surface->GetBounds(&bounds);
    surface->SetClip(&bounds);
  }
  return true;
}

// The target's clip region, moved to the rectangle's frame and cut to its size, as the clip of both
// scratch surfaces.
void TakeOverClip(ISurface* target, const TRect& rect, Scratch* s) {
  QorPtr<IRegion> clip = markup_services::NewRegion();
  if (!clip || !target->GetClipRegion(clip.Get()) || !clip->IsNotEmpty()) return;
  // With the rectangle's left edge at 100, a clip running from 110 to 150 on the target becomes 10
  // to 50 on the scratch surfaces.
  clip->Offset(-rect.left, -rect.top);
  const TRect size{0, 0, rect.right - rect.left, rect.bottom - rect.top};
  clip->CombineRect(&size, kRegionIntersect);
  s->a->PushClipRegion(clip.Get(), kRegionCopy, true);
  s->b->PushClipRegion(clip.Get(), kRegionCopy, true);
  s->clipped = true;
}

bool AddInto(ISurface* target, const TRect& rect, ISurface* from, double weight) {
  // 256 is full strength, so a weight of 0.3 gives 76. Values at or below 0 give 0, since a
  // negative number would turn into a huge opacity in the unsigned cast.
  const double opacity = weight * 256;
  return target->Blit(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, from, 0, 0, kAllChannels,
                      kAddScaled, static_cast<uint32_t>(opacity > 0 ? TruncateToInt32(opacity) : 0), nullptr, nullptr,
                      nullptr);
}

void Copy(ISurface* to, ISurface* from, int32_t x, int32_t y, int32_t w, int32_t h) {
  to->Blit(0, 0, w, h, from, x, y, kAllChannels, 0, 256, nullptr, nullptr, nullptr);
}

}  // namespace

bool ZmlDrawStateImages(const TRect* rect, ISurface* target, IZmlImageStyle* background, IZmlImageStyle* const* states,
                        int32_t stateCount, const ZmlStateWeights* weights, bool force, double factor,
                        const ZmlDrawState* drawState) {
  if (!rect || !target) return false;
  const ZmlDrawState state = drawState ? *drawState : kZmlPlainDrawState;
  if (!weights || !weights->weights || weights->states <= 0 || !states || stateCount <= 0)
    return background && background->Draw(rect, target, 1, &state, 1.0f);
  const int32_t w = rect->right - rect->left, h = rect->bottom - rect->top;
  Scratch s;
  if (w <= 0 || h <= 0 || !TakeScratch(w, h, &s)) return false;
  TakeOverClip(target, *rect, &s);
  const TRect local{0, 0, w, h};
  const bool underlay = force || background;
  const int32_t n = stateCount < weights->states ? stateCount : weights->states;
  double sum = 0;
  int drawn = 0;
  bool prepared = false, blended = false;
  for (int32_t j = 0; j < n; ++j) {
    IZmlImageStyle* style = states[j];
    for (int k = 0; k < 3; ++k) {
      // Three weights per state lie side by side: the hover image of state 2 has weight 3 * 2 + 2
      // = 8.
      const double weight = weights->weights[3 * j + k];
      if (weight == 0 || !style || style->CountElements(kComponentFlags[k]) == 0) continue;
      if (underlay && !prepared) {
        // A has to be filled before the first image is blended, because the target's rectangle is
        // cleared then and its old pixels are gone.
        if (drawn == 0) {
          s.a->Clear(0);
          if (force) Copy(s.a, target, rect->left, rect->top, w, h);
          if (background) background->Draw(&local, s.a, 1, &state, 1.0f);
        }
        Copy(s.b, s.a, 0, 0, w, h);
        prepared = true;
      } else if (!underlay) {
        // Without an underlay B would still hold the image drawn before.
        s.b->Clear(0);
      }
      // After a failed draw prepared stays true, so with an underlay the next image goes into B
      // without a new copy.
      if (!style->Draw(&local, s.b, kComponentFlags[k], &state, static_cast<float>(factor * weight))) continue;
      if (drawn == 0) {
        const TRectF whole{double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
        // The blends add up, so they must start from zero. Clearing waits for the first image that
        // drew, which leaves the target intact when none does.
        target->FillRect(&whole, 0, kAllChannels, 0, 256, false, nullptr);
      }
      sum += factor * weight;
      ++drawn;
      // AddInto stands left of the ||, so it runs even when an earlier blend has already
      // succeeded.
      blended = AddInto(target, *rect, s.b, weight) || blended;
      prepared = false;
    }
  }
  // With a factor of 1 and weights 0.25 and 0.5, A is added at opacity 64. From 0.999 on, the
  // remainder would truncate to opacity 0 anyway.
  if (underlay && sum < 0.999) {
    if (drawn > 0)
      blended = AddInto(target, *rect, s.a, 1 - sum) || blended;
    else if (background)
      blended = background->Draw(rect, target, 1, &state, 1.0f) || blended;
  }
  // A return placed between TakeOverClip and this point would leave the pushed clips on the
  // thread's surfaces.
  if (s.clipped) {
    s.a->PopClip(1);
    s.b->PopClip(1);
  }
  return blended;
}
