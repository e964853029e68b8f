// IZmlStateImagePainter: the state-image painter of the window definitions for elements of other
// libraries: it composes a background style and per-state image styles by the state weights a
// button hands out (a fade from normal to hover is weights moving from one to the other) into a
// rectangle of a surface. Made by the markup module: QCreateInstance(CLSID_ZmlModule,
// CLSID_ZmlStateImagePainter, &out, nullptr).
//
// Threading: any thread; each drawing thread composes on its own scratch surfaces.
//
// Ownership: counted; the styles passed are lent for the call.
//
// Answers: QueryInterface answers -15 for every ID. Slot 3 Draw(rect, target, background, states,
// state count, weights, force, draw state) -> true when a blend reported success (or, without
// weights or states, what drawing the background answered). See ZmlStateImagePainter.h for the
// composition.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "toolkit/IRegion.h"

class ISurface;
class IZmlImageStyle;
struct ZmlDrawState;
struct ZmlStateWeights;

// {312C33E4-C289-42A2-B634-77241CE25971}
inline constexpr Guid CLSID_ZmlStateImagePainter = {
    0x312C33E4, 0xC289, 0x42A2, {0xB6, 0x34, 0x77, 0x24, 0x1C, 0xE2, 0x59, 0x71}};

class IZmlStateImagePainter : public IQorObject {
 public:
  virtual bool Draw(const TRect* rect, ISurface* target, IZmlImageStyle* background, IZmlImageStyle* const* states,
                    int32_t stateCount, const ZmlStateWeights* weights, bool force, const ZmlDrawState* state) = 0;

 protected:
  ~IZmlStateImagePainter() = default;
};
