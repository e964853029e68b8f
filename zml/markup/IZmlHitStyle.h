// IZmlHitStyle: the map from the points of a window part to element-mode codes (drag, pan, the
// eight resize edges; ZmlKeywords.h kZmlElementModeKeywords), by which the window layer decides
// what a press at a point does. A style holds entries {shape, code} and a default code; a point
// takes the code of the last entry whose shape, placed in the part's rectangle, holds it.
//
// Threading: read only once parsed; any thread (shapes guard their own regions).
//
// Ownership: counted; a new hit style has no reference until its maker takes one. Each entry
// holds one reference on its shape.
//
// Answers: QueryInterface answers -15 for every ID. Slots after the three IQorObject slots:
//   3 GetName(out)             out
//   4 HitTest(rect, point)     the code of the first entry, searched from the last to the first,
//                              whose shape holds the point; else the default code
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class IZmlHitStyle : public IQorObject {
 public:
  virtual TString<unsigned short>& GetName(TString<unsigned short>& out) = 0;
  virtual uint32_t HitTest(const TRect* rect, const TPoint* point) = 0;

 protected:
  ~IZmlHitStyle() = default;
};
