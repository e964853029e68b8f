// IZmlImageStyle: how a part of a skinned window looks: an ordered list of drawing elements
// (colour fills and outlines, rasters cut from PSD layers, gradients, text) drawn one after the
// other into a surface whenever the part is painted. Windows ask their interface definition for a
// style by name (IZmlInterfaceDefinition::FindImageStyle) and draw it with the part's rectangle,
// the window's surface, the element's state (normal, hover, hit) and the window's animation values.
//
// Every drawing element places itself inside the rectangle (alignment and offsets, which may follow
// value maps), may be limited to some states, is clipped to the rectangle or to a named shape, and
// carries a blend mode, an opacity and a blend curve that shape how it is composed. Its alpha is
//
//   b = 1 at blend position p = 1 ... in general, for 0 < p <= 1: c = curve[floor(255 p)] / 255
//       (invert_blend: c = p - c) and b = c / p; b = 0 for p <= 0;
//   alpha = min(256, trunc(o(t) * b * t * 256)), t the draw state's opacity, o the opacity curve.
//
// Threading: styles and elements are read only once parsed; several windows may draw one style
// from their own drawing threads at once (the raster's blended frames use a per-thread scratch
// surface). Counts change atomically.
//
// Ownership: counted; a new style has no reference until its maker takes one. Elements are
// shared between styles (include, CopyFrom), each style holding one reference per element.
//
// Answers: QueryInterface answers -15 (kErrUnknownType) for every ID. Slots after the three
// IQorObject slots:
//   3  Reserved()                        -1
//   4  Draw(rect, surface, states, draw state, blend position)  true when an element drew; false
//      for an empty rectangle (left >= right or top >= bottom) or a style without elements
//   5  IsTransparent()                   the "transparent" attribute: the style leaves pixels
//      uncovered
//   6  GetName(out)                      out
//   7  SetName(text)                     replaces the name
//   8  CopyFrom(other)                   takes the other's transparent flag, name and elements
//   9  GetElements(out array)            the count; the array is emptied and filled, each element
//      with a reference for the caller
//   10 CountElements(states)             the elements whose state flags share a bit with states
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class ISurface;

// What the window hands its styles when it draws: its overall fade (0..1), its angle (degrees),
// its animation time (whole numbers are full cycles), its zoom, and the position at which
// placement curves are evaluated.
struct ZmlDrawState {
  float opacity;
  float angle;
  float time;
  float zoom;
  float position;
};

// The plain draw: full opacity, no angle, time 0, zoom 1, position 0.
inline constexpr ZmlDrawState kZmlPlainDrawState{1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// One drawing element of a style. Slots after the three IQorObject slots:
//   3 GetStates()   the states it draws in (normal 1, hover 2, hit 4)
//   4 Draw(parent rect, surface, states, draw state, blend position)  true when it drew
class IZmlDrawingElement : public IQorObject {
 public:
  virtual uint32_t GetStates() = 0;
  virtual bool Draw(const TRect* parent, ISurface* surface, uint32_t states, const ZmlDrawState* state,
                    float blendPosition) = 0;

 protected:
  ~IZmlDrawingElement() = default;
};

class IZmlImageStyle : public IQorObject {
 public:
  virtual int32_t Reserved() = 0;
  virtual bool Draw(const TRect* rect, ISurface* surface, uint32_t states, const ZmlDrawState* state,
                    float blendPosition) = 0;
  virtual bool IsTransparent() = 0;
  virtual TString<unsigned short>& GetName(TString<unsigned short>& out) = 0;
  virtual void SetName(const unsigned short* name) = 0;
  virtual void CopyFrom(IZmlImageStyle* other) = 0;
  virtual int32_t GetElements(TArray<IZmlDrawingElement*>* out) = 0;
  virtual int32_t CountElements(uint32_t states) = 0;

 protected:
  ~IZmlImageStyle() = default;
};
