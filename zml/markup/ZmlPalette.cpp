/*
 * Turns control points from the markup into 256-entry tables. Both readers start from two fixed
 * end points, let ReadControlPoints merge the "cp" children into the sorted list, and hand the
 * list to the colour ramp service, filling the table with a constant if that fails. Named palettes
 * are looked for in the definition first and then in the element tree. One default palette is
 * shared behind a mutex until it is released.
 */
#include "zml/markup/ZmlPalette.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "ioworks/xml/IXmlElement.h"
#include "surface/IColorRamps.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlNumbers.h"
#include "zml/markup/ZmlValues.h"

namespace {

// Positions into 0..1 (not a number: 0).
double ClampPosition(double x) {
  // Not a number needs its own test: it fails both comparisons and would be returned as it is.
  if (std::isnan(x) || x < 0) return 0;
  return x > 1 ? 1 : x;
}

// Points stay sorted by position: a point at the position of one already there replaces its value,
// any other goes after the last point whose position is not greater.
void AddPoint(TArray<GradientStop>& points, double position, uint32_t value) {
  // With points at 0 and 1, a new one at 0.5 goes in at index 1, while one at 1 replaces the end
  // value. The list must already be sorted.
  int at = 0;
  for (; at < points.Count() && points[at].position <= position; ++at)
    if (points[at].position == position) {
      points[at].colour = value;
      return;
    }
  points.InsertAt(at, GradientStop{position, value});
}

// The "cp" children of element and its "spline" choice, over the two end points.
template <class ValueOf>
int32_t ReadControlPoints(IXmlElement* element, TArray<GradientStop>& points, ValueOf valueOf) {
  // No element leaves the two end points joined by a line.
  if (!element) return kGradientLinear;
  const int32_t mode = element->GetAttributeBool("spline", false) ? kGradientCurve : kGradientLinear;
  for (int i = 0;; ++i) {
    IXmlElement* cp = element->FindChildNamed("cp", i, kXmlElement);
    if (!cp) break;
    AddPoint(points, ClampPosition(cp->GetAttributeDouble("x", 0)), valueOf(cp));
  }
  return mode;
}

}  // namespace

QorPtr<ZmlPalette> ZmlReadPaletteElement(IXmlElement* element, IZmlInterfaceDefinition* definition) {
  QorPtr<ZmlPalette> palette(new ZmlPalette);
  palette->AddRef();
  TArray<GradientStop> points;
  // Appended in ascending order, as AddPoint relies on; the top byte 0xFF makes both ends opaque.
  points.Append(GradientStop{0.0, 0xFF000000u});
  points.Append(GradientStop{1.0, 0xFFFFFFFFu});
  const int32_t mode = ReadControlPoints(element, points, [definition](IXmlElement* cp) {
    TString<unsigned short> text;
    cp->GetAttribute(text, "value", W(u"0xFF000000"), true);
    uint32_t colour = 0xFF000000u;
    ZmlParseColor(text.Chars(), &colour, cp, definition);
    return colour;
  });
  QorPtr<IColorRamps> ramps = markup_services::ColorRamps();
  // The fill covers all entries, whatever a failed call left in them.
  if (!ramps || !ramps->GradientTable(palette->entries, ZmlPalette::kEntries, &points, mode))
    for (uint32_t& e : palette->entries) e = 0x88888888u;
  return palette;
}

QorPtr<ZmlPalette> ZmlReadPaletteAttribute(IXmlElement* element, IZmlInterfaceDefinition* definition,
                                           ZmlPaletteDefault fallback) {
  const TString<unsigned short> name = ZmlReadNameAttribute(element, "palette", nullptr);
  IXmlElement* found = nullptr;
  if (!name.IsEmpty()) {
    QorPtr<ZmlPalette> named;
    if (definition && definition->FindPalette(name.Chars(), reinterpret_cast<ZmlPalette**>(named.Out())) == kOk &&
        named)
      return named;
    found = ZmlFindNamedElement(element, "palette", "name", name.Chars());
  }
  // With kForce and nothing found, this builds a fresh palette on each call, not the shared one of
  // ZmlDefaultPalette.
  if (found || fallback == ZmlPaletteDefault::kForce) return ZmlReadPaletteElement(found, definition);
  return QorPtr<ZmlPalette>();
}

namespace {
std::mutex g_defaultPaletteLock;
ZmlPalette* g_defaultPalette = nullptr;  // counted
}  // namespace

QorPtr<ZmlPalette> ZmlDefaultPalette() {
  // Held during the build too, so two threads cannot both create the palette.
  std::lock_guard<std::mutex> guard(g_defaultPaletteLock);
  // Detach leaves the building reference with the global; the AddRef below is the caller's own.
  if (!g_defaultPalette) g_defaultPalette = ZmlReadPaletteElement(nullptr, nullptr).Detach();
  g_defaultPalette->AddRef();
  return QorPtr<ZmlPalette>(g_defaultPalette);
}

// Callers still holding a reference keep the old palette, and a later ZmlDefaultPalette builds a
// new one.
void ZmlReleaseDefaultPalette() {
  ZmlPalette* palette = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_defaultPaletteLock);
    palette = g_defaultPalette;
    g_defaultPalette = nullptr;
  }
  // Released after the lock is dropped, so a final destruction does not run under it.
  if (palette) palette->Release();
}

const uint8_t* ZmlIdentityBlendCurve() {
  // A function-local static is built once, even when several threads arrive together.
  static const struct Identity {
    uint8_t table[256];
    Identity() {
      for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    }
  } identity;
  return identity.table;
}

std::unique_ptr<uint8_t[]> ZmlReadBlendCurve(IXmlElement* element) {
  std::unique_ptr<uint8_t[]> table(new uint8_t[256]);
  const TString<unsigned short> name = ZmlReadNameAttribute(element, "blend_curve", nullptr);
  IXmlElement* found = name.IsEmpty() ? nullptr : ZmlFindNamedElement(element, "blend_curve", "name", name.Chars());
  if (!found) {
    // Copied, since the caller frees its table and the identity curve is shared.
    std::memcpy(table.get(), ZmlIdentityBlendCurve(), 256);
    return table;
  }
  TArray<GradientStop> points;
  points.Append(GradientStop{0.0, 0});
  points.Append(GradientStop{1.0, 255});
  const int32_t mode = ReadControlPoints(found, points, [](IXmlElement* cp) {
    // Scaled to a byte and truncated: 0.5 gives 127.5, stored as 127.
    return static_cast<uint32_t>(TruncateToInt32(cp->GetAttributeDouble("value", 0) * 255));
  });
  QorPtr<IColorRamps> ramps = markup_services::ColorRamps();
  if (!ramps || !ramps->GradientTable8(table.get(), 256, &points, mode)) std::memset(table.get(), 0x88, 256);
  return table;
}
