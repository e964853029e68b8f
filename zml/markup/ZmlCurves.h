// Value maps: markup attributes that change over time. Such an attribute holds a plain value or the
// name of a `map` element, a list of "cp" control points (each an "x" and a "value") that maps a
// parameter (the window's fade, angle or animation position, supplied when drawing) to a value by
// piecewise-linear interpolation:
//
//   <map name="fade"><cp x="0" value="0"/><cp x="1" value="1"/></map>
//   <color_fill opacity="fade" .../>
//
// A map is found from the element that uses it up through its ancestors. Its points are sorted by
// x (a later point with the x of an earlier one replaces its value) and there are at least two;
// below the first point and beyond the last the map answers its default.
//
// Threading: curves are read only once made and may be evaluated from several drawing threads at
// once; the readers run on any thread.
//
// Ownership: the readers hand out new curves owned by the caller (the drawing element that reads
// them).
#pragma once

#include <memory>
#include <vector>

#include "toolkit/IRegion.h"
#include "zml/markup/ZmlGeometry.h"

class IXmlElement;
class IZmlInterfaceDefinition;

// A scalar curve: a constant (no points), or a map with its default and points.
class ZmlScalarCurve {
 public:
  struct Point {
    float x;
    float value;
  };
  explicit ZmlScalarCurve(float constant) : m_default(constant) {}
  ZmlScalarCurve(float defaultValue, std::vector<Point> points)
      : m_default(defaultValue), m_points(std::move(points)) {}

  float Evaluate(float x) const;
  bool IsConstant() const { return m_points.empty(); }
  float DefaultValue() const { return m_default; }
  const std::vector<Point>& Points() const { return m_points; }

 private:
  float m_default;
  std::vector<Point> m_points;
};

// A rectangle curve: the same with TRectF values (each coordinate interpolated).
class ZmlRectCurve {
 public:
  struct Point {
    float x;
    TRectF value;
  };
  explicit ZmlRectCurve(const TRectF& constant) : m_default(constant) {}
  ZmlRectCurve(const TRectF& defaultValue, std::vector<Point> points)
      : m_default(defaultValue), m_points(std::move(points)) {}

  void Evaluate(TRectF* out, float x) const;
  bool IsConstant() const { return m_points.empty(); }
  const std::vector<Point>& Points() const { return m_points; }

 private:
  TRectF m_default;
  std::vector<Point> m_points;
};

// The attribute as a number (a constant), else as the name of a map. Absent: a constant of the
// default. A name that finds no map: "map with name ... not found!" is reported and the default is
// a constant; a map with fewer than two valid points: "Not enough valid Map Points!" on the map and
// the same.
std::unique_ptr<ZmlScalarCurve> ZmlReadScalarMap(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                                 const char* name, float defaultValue);
// The same with rectangles: a text that reads as a rectangle is a constant (alignment: the '@'
// alignment of that reading), points whose "value" reads as a rectangle.
std::unique_ptr<ZmlRectCurve> ZmlReadRectMap(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                             const char* name, const TRectF& defaultValue,
                                             const TRectF* alignment = nullptr);

// A placement whose offsets and alignment may each follow a rect map.
struct ZmlAnimatedPlacement {
  std::unique_ptr<ZmlRectCurve> offsets;
  std::unique_ptr<ZmlRectCurve> alignment;

  ZmlAnimatedPlacement();
  // The offsets evaluated at a, the alignment at b, placed in the parent.
  TRectF Resolve(const TRectF& parent, float a, float b) const;
  // Neither attribute: constant offsets (0, 0, 0, 0) and alignment (0, 0, 1, 1). Otherwise the
  // alignment attribute as a rectangle (a constant, also the '@' alignment of the offsets) or as a
  // map's name (default (0, 0, 0, 0), '@' alignment (0, 0, 0, 0)); the offset attribute as a
  // rectangle or a map's name (default (0, 0, 0, 0)).
  void Read(IXmlElement* element, const char* offsetAttribute, const char* alignmentAttribute,
            IZmlInterfaceDefinition* definition);
};
