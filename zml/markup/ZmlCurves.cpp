#include "zml/markup/ZmlCurves.h"

#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlValues.h"

namespace {

// Evaluation shared by both kinds: i is the last point whose x is not greater than x (scanning from
// the first and stopping at the first greater one). Below the first point, and beyond the last one
// (unless x is exactly its x), the default; between two points value_i + t (value_i+1 - value_i)
// with t = (x - x_i) / (x_i+1 - x_i), exact at both ends.
template <class Point, class Value, class Lerp>
Value EvaluateMap(const std::vector<Point>& points, const Value& fallback, float x, Lerp lerp) {
  if (points.empty()) return fallback;
  int i = -1;
  for (size_t k = 0; k < points.size() && points[k].x <= x; ++k) i = static_cast<int>(k);
  if (i < 0) return fallback;
  const size_t n = static_cast<size_t>(i);
  if (n + 1 < points.size()) {
    const float t = (x - points[n].x) / (points[n + 1].x - points[n].x);
    if (t == 0) return points[n].value;
    if (t == 1) return points[n + 1].value;
    return lerp(points[n].value, points[n + 1].value, t);
  }
  return x == points[n].x ? points[n].value : fallback;
}

// Sorted by x: a point with the x of one already there replaces its value; any other goes before
// the first point with a greater x.
template <class Point>
void AddPoint(std::vector<Point>& points, const Point& point) {
  size_t at = 0;
  for (; at < points.size() && points[at].x <= point.x; ++at)
    if (points[at].x == point.x) {
      points[at].value = point.value;
      return;
    }
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(at), point);
}

bool ReadFloat(const TString<unsigned short>& text, float* out) {
  double v = 0;
  if (text.IsEmpty() || ZmlParseReal(text.Chars(), &v) == 0) return false;
  *out = static_cast<float>(v);
  return true;
}

// The map element a text names, or null after reporting it missing.
IXmlElement* FindMap(IXmlElement* element, const TString<unsigned short>& name) {
  IXmlElement* map = ZmlFindNamedElement(element, "map", "name", name.Chars());
  if (!map) ZmlReportError(element, u"map with name: \"%s\" not found! Using default value instead.\n", name.Chars());
  return map;
}

// The "cp" children of a map, each read by readPoint (false: the child gives no point); null after
// reporting when fewer than two remain.
template <class Point, class ReadPoint>
bool ReadMapPoints(IXmlElement* map, std::vector<Point>& points, ReadPoint readPoint) {
  for (int i = 0;; ++i) {
    IXmlElement* cp = map->FindChildNamed("cp", i, kXmlElement);
    if (!cp) break;
    Point p{};
    if (readPoint(cp, &p)) AddPoint(points, p);
  }
  if (points.size() >= 2) return true;
  ZmlReportError(map, u"Not enough valid Map Points!\n");
  return false;
}

TRectF Lerp(const TRectF& a, const TRectF& b, float t) {
  return TRectF{a.left + t * (b.left - a.left), a.top + t * (b.top - a.top), a.right + t * (b.right - a.right),
                a.bottom + t * (b.bottom - a.bottom)};
}

bool StartsWithNumber(const TString<unsigned short>& text) {
  double probe = 0;
  return ZmlParseReal(text.Chars(), &probe) > 0;
}

// A rectangle written out: a text that begins with a number can name no map, so it is read with
// its missing coordinates reported; any other (a layer, a named rectangle, or a map's name, which
// is not to be reported as a missing rectangle) is read without reports.
bool ReadRectValue(const TString<unsigned short>& text, IXmlElement* element, IZmlInterfaceDefinition* definition,
                   const TRectF* alignment, TRectF* out) {
  if (text.IsEmpty()) return false;
  const ZmlReport report = StartsWithNumber(text) ? ZmlReport::kReport : ZmlReport::kSilent;
  return ZmlParseRect(text.Chars(), element, out, report, definition, alignment) > 0;
}

}  // namespace

float ZmlScalarCurve::Evaluate(float x) const {
  return EvaluateMap(m_points, m_default, x, [](float a, float b, float t) { return a + t * (b - a); });
}

void ZmlRectCurve::Evaluate(TRectF* out, float x) const {
  if (out) *out = EvaluateMap(m_points, m_default, x, Lerp);
}

std::unique_ptr<ZmlScalarCurve> ZmlReadScalarMap(IZmlInterfaceDefinition*, IXmlElement* element, const char* name,
                                                 float defaultValue) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  float constant = 0;
  if (text.IsEmpty()) return std::make_unique<ZmlScalarCurve>(defaultValue);
  if (ReadFloat(text, &constant)) return std::make_unique<ZmlScalarCurve>(constant);
  IXmlElement* map = FindMap(element, text);
  std::vector<ZmlScalarCurve::Point> points;
  if (!map || !ReadMapPoints(map, points, [](IXmlElement* cp, ZmlScalarCurve::Point* p) {
        return ReadFloat(ZmlAttributeText(cp, "x"), &p->x) && ReadFloat(ZmlAttributeText(cp, "value"), &p->value);
      }))
    return std::make_unique<ZmlScalarCurve>(defaultValue);
  return std::make_unique<ZmlScalarCurve>(defaultValue, std::move(points));
}

std::unique_ptr<ZmlRectCurve> ZmlReadRectMap(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                             const char* name, const TRectF& defaultValue, const TRectF* alignment) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  TRectF constant{0, 0, 0, 0};
  if (text.IsEmpty()) return std::make_unique<ZmlRectCurve>(defaultValue);
  if (ReadRectValue(text, element, definition, alignment, &constant)) return std::make_unique<ZmlRectCurve>(constant);
  IXmlElement* map = FindMap(element, text);
  std::vector<ZmlRectCurve::Point> points;
  if (!map || !ReadMapPoints(map, points, [&](IXmlElement* cp, ZmlRectCurve::Point* p) {
        return ReadFloat(ZmlAttributeText(cp, "x"), &p->x) &&
               ZmlParseRect(ZmlAttributeText(cp, "value").Chars(), cp, &p->value, ZmlReport::kSilent, definition,
                            alignment) > 0;
      }))
    return std::make_unique<ZmlRectCurve>(defaultValue);
  return std::make_unique<ZmlRectCurve>(defaultValue, std::move(points));
}

ZmlAnimatedPlacement::ZmlAnimatedPlacement()
    : offsets(std::make_unique<ZmlRectCurve>(TRectF{0, 0, 0, 0})),
      alignment(std::make_unique<ZmlRectCurve>(TRectF{0, 0, 1, 1})) {}

TRectF ZmlAnimatedPlacement::Resolve(const TRectF& parent, float a, float b) const {
  TRectF o{0, 0, 0, 0}, al{0, 0, 1, 1};
  if (offsets) offsets->Evaluate(&o, a);
  if (alignment) alignment->Evaluate(&al, b);
  return ZmlRect::Place(parent, o, al);
}

void ZmlAnimatedPlacement::Read(IXmlElement* element, const char* offsetAttribute, const char* alignmentAttribute,
                                IZmlInterfaceDefinition* definition) {
  if (!ZmlHasAttribute(element, offsetAttribute) && !ZmlHasAttribute(element, alignmentAttribute)) {
    offsets = std::make_unique<ZmlRectCurve>(TRectF{0, 0, 0, 0});
    alignment = std::make_unique<ZmlRectCurve>(TRectF{0, 0, 1, 1});
    return;
  }
  const TRectF none{0, 0, 0, 0};
  alignment = ZmlReadRectMap(definition, element, alignmentAttribute, none);
  // A written-out alignment is also the '@' alignment of the offsets; a map's (or a missing one's)
  // is (0, 0, 0, 0), which its constant default already is.
  TRectF at = none;
  if (alignment->IsConstant()) alignment->Evaluate(&at, 0);
  offsets = ZmlReadRectMap(definition, element, offsetAttribute, none, &at);
}
