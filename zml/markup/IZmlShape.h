// IZmlShape: a named outline of the markup: a combination of rectangles, ellipses, rounded
// rectangles and raster parts (the opaque pixels of a PSD layer), each placed in a rectangle by
// its alignment and offsets and combined with the parts before it (OR, AND, DIFF, XOR, written in
// the shape element's text before the part). For a given rectangle the shape becomes a toolkit
// region, so one shape follows its window when the window is resized: window outlines, clips of
// drawing elements, the areas of hit styles.
//
// A shape keeps the regions of the last few rectangles it was asked for, so a window painted and
// hit-tested at a constant size, or a style used at two sizes, reuses them instead of rebuilding.
//
// Threading: any thread. One process-wide lock of the markup guards every shape's kept regions
// while they are built, pushed as a clip, copied or hit-tested; nothing is called back under it.
//
// Ownership: counted; a new shape has no reference until its maker takes one. Parts are shared
// between shapes (include), each shape holding one reference per part.
//
// Answers: QueryInterface answers -15 for every ID. Slots after the three IQorObject slots:
//   3 GetName(out)                       out
//   4 PushClip(rect, surface, mode, push)  the region for rect combined into the surface's clip
//     with mode (RegionOp) after saving it when push is set; the surface's answer
//   5 GetRegion(rect, target)            target becomes the region for rect; true (false without
//     a target)
//   6 HitTest(rect, point)               whether the region for rect holds the point
//   7 GetParts(out array)                the count; the array emptied and filled, each part counted
//   8 Reserved()                         0
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class ISurface;

// One part of a shape. Slot 3 AddTo(rect, target): combines the part placed in rect into target
// with its combine mode; true when it added something.
class IZmlShapePart : public IQorObject {
 public:
  virtual bool AddTo(const TRect* rect, IRegion* target) = 0;

 protected:
  ~IZmlShapePart() = default;
};

class IZmlShape : public IQorObject {
 public:
  virtual TString<unsigned short>& GetName(TString<unsigned short>& out) = 0;
  virtual bool PushClip(const TRect* rect, ISurface* surface, int32_t mode, bool push) = 0;
  virtual bool GetRegion(const TRect* rect, IRegion* target) = 0;
  virtual bool HitTest(const TRect* rect, const TPoint* point) = 0;
  virtual int32_t GetParts(TArray<IZmlShapePart*>* out) = 0;
  virtual int32_t Reserved() = 0;

 protected:
  ~IZmlShape() = default;
};
