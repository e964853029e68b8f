// ZmlShape: a `shape` element of an interface, the outline behind IZmlShape.h:
//
//   <shape name="rounded">
//     <shape_rect alignment="0,0,1,1"/>
//     DIFF <shape_ellipse offset="-4,-4,4,4" alignment="0,0,1,1"/>
//   </shape>
//
// Parts: shape_rect, shape_ellipse, shape_roundrect ("corner_size") and shape_raster (the pixels
// of an image whose alpha reaches "threshold", a number or a percentage, placed by "fillmode" once,
// tile, stretch or one of the resize modes with "inner_rect" and "outer_rect"), each with
// "offset" and "alignment"; "include" takes the parts of the shape its "source" names. The word
// in the shape's text before a part (OR, AND, DIFF, XOR; any case) is how the part combines with
// the ones before it; no word, or another, is OR. A XOR of a rectangle changes nothing (regions
// combine rectangles without exclusive-or); a part whose placed rectangle is empty clears the
// region when it combines with AND.
//
// A shape keeps the regions of the last kZmlShapeCacheSize rectangles it was built for and
// rebuilds only for a rectangle it does not hold; a build counts as kept when at least one part
// added something.
//
// Threading and ownership: IZmlShape.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlShape.h"
#include "zml/markup/ZmlGeometry.h"

class IXmlElement;
class IZmlInterfaceDefinition;

// The combine modes of shape parts: the region operations (RegionOp) of the words OR, AND, DIFF
// and XOR.
enum ZmlCombineMode : int32_t {
  kZmlCombineOr = 2,
  kZmlCombineAnd = 3,
  kZmlCombineDiff = 4,
  kZmlCombineXor = 5,
};

// The base of the part kinds: the placement and the combine mode.
class ZmlShapePart : public QorObject<ZmlShapePart, IZmlShapePart> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  // The part of the element's name (shape_rect, shape_ellipse, shape_roundrect, shape_raster),
  // uncounted; null for another name.
  static ZmlShapePart* MakeKind(const unsigned short* elementName);

  virtual bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) = 0;
  void SetMode(int32_t mode) { m_mode = mode; }
  int32_t Mode() const { return m_mode; }

 protected:
  friend QorObject;
  virtual ~ZmlShapePart() = default;
  // The placed rectangle (truncated toward zero) of rect; when it is empty, AND clears the target.
  bool Place(const TRect* rect, IRegion* target, TRect* placed) const;
  // Combines a region of the part into target at (dx, dy) with the mode.
  bool CombineRegion(IRegion* target, IRegion* part, int32_t dx, int32_t dy) const;

  ZmlPlacement m_placement;
  int32_t m_mode = kZmlCombineOr;
};

inline constexpr int kZmlShapeCacheSize = 4;

class ZmlShape final : public QorObject<ZmlShape, IZmlShape> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  // Fills the shape from a `shape` element (a shape without a name takes "name", default
  // "_unnamed_"); always true.
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element);
  // The builds run so far (a test's view of the kept regions).
  int64_t BuildCount() const { return m_builds.load(std::memory_order_relaxed); }

  TString<unsigned short>& GetName(TString<unsigned short>& out) override;
  bool PushClip(const TRect* rect, ISurface* surface, int32_t mode, bool push) override;
  bool GetRegion(const TRect* rect, IRegion* target) override;
  bool HitTest(const TRect* rect, const TPoint* point) override;
  int32_t GetParts(TArray<IZmlShapePart*>* out) override;
  int32_t Reserved() override { return 0; }

 private:
  friend QorObject;
  ~ZmlShape();

  struct Kept {
    TRect rect{0, 0, 0, 0};
    IRegion* region = nullptr;  // counted; made on first use
    bool valid = false;
    uint64_t lastUse = 0;
  };
  // The region for rect, built when it is not kept (the shape lock held); null when no region
  // could be made.
  IRegion* RegionFor(const TRect& rect);
  void Append(IZmlShapePart* part);

  TString<unsigned short> m_name;
  TArray<IZmlShapePart*> m_parts;  // counted
  Kept m_kept[kZmlShapeCacheSize];
  uint64_t m_uses = 0;
  std::atomic<int64_t> m_builds{0};
};
