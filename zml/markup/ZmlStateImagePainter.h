// The state-image painter: a background style and per-state image styles composed into a rectangle
// of a surface by a button's state weights. Each state has three images, the style's elements for
// the state flags normal (1), hit (4) and hover (2), and a weight for each; a fade from normal to
// hover is the weights moving from one image to the other.
//
// Composition, on the drawing thread's two scratch surfaces (A and B, grown to the rectangle):
//   1. Without weights or state styles only the background is drawn (normal state, position 1).
//   2. A gets the target's pixels (with force) and the background over them (when given), once.
//   3. For each state and image with a weight w != 0 whose style has elements for its flag: B
//      starts as a copy of A (or transparent, when there is neither force nor a background), the
//      image is drawn into B at blend position factor x w, and B is added into the target's
//      rectangle (cleared to transparent before the first) with opacity trunc(w x 256). sum grows by
//      factor x w.
//   4. With force or a background and sum < 0.999, A makes up the rest: added with opacity
//      trunc((1 - sum) x 256); when no image drew, the background is drawn into the target itself.
// A clip region of the target is taken over by the scratch surfaces for the composition.
//
// Threading: any thread; each thread composes on its own scratch surfaces.
#pragma once

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlStateImagePainter.h"

// The composition above; true when a blend (or, in step 1, the background's drawing) reported
// success.
bool ZmlDrawStateImages(const TRect* rect, ISurface* target, IZmlImageStyle* background, IZmlImageStyle* const* states,
                        int32_t stateCount, const ZmlStateWeights* weights, bool force, double factor,
                        const ZmlDrawState* state);

class ZmlStateImagePainter final : public QorObject<ZmlStateImagePainter, IZmlStateImagePainter> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  bool Draw(const TRect* rect, ISurface* target, IZmlImageStyle* background, IZmlImageStyle* const* states,
            int32_t stateCount, const ZmlStateWeights* weights, bool force, const ZmlDrawState* state) override {
    return ZmlDrawStateImages(rect, target, background, states, stateCount, weights, force, 1.0, state);
  }

 private:
  friend QorObject;
  ~ZmlStateImagePainter() = default;
};
