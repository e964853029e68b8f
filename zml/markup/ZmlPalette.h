// Palettes and blend curves of the markup: 256-entry tables built from control points by the
// surface's colour ramps.
//
// A `palette` element lists "cp" children, each a position "x" (0..1) and a colour "value"; the
// points run from black at 0 to white at 1 unless points at those places replace them, and
// "spline" bends the ramp through the points instead of joining them with lines. A `blend_curve`
// element does the same for bytes (each "value" 0..1 of 255). Positions outside 0..1 are taken as
// the nearest end (the ramp service refuses points outside its range and would leave the table
// unfilled otherwise).
//
// Threading: a palette is read only once built; the readers run on any thread.
//
// Ownership: a palette is counted (its QueryInterface always answers -15); a blend curve belongs
// to the caller; the identity curve is shared and never freed.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/foundation/QorObject.h"
#include "framework/foundation/TString.h"

class IXmlElement;
class IZmlInterfaceDefinition;

class ZmlPalette final : public QorObject<ZmlPalette, IQorObject> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  static constexpr int kEntries = 256;
  // Entry i is the colour at position i / 255 of the gradient.
  uint32_t entries[kEntries] = {};

 private:
  friend QorObject;
  ~ZmlPalette() = default;
};

// A palette from a `palette` element (null: the black-to-white one); when the colour ramps cannot
// be had every entry is 0x88888888.
QorPtr<ZmlPalette> ZmlReadPaletteElement(IXmlElement* element, IZmlInterfaceDefinition* definition);

enum class ZmlPaletteDefault : bool { kNone = false, kForce = true };
// The palette the "palette" attribute names: the definition's palette of that name, else a
// `palette` element of that name up the tree; with kForce, a name found nowhere (or no name) gives
// the black-to-white palette, otherwise none.
QorPtr<ZmlPalette> ZmlReadPaletteAttribute(IXmlElement* element, IZmlInterfaceDefinition* definition,
                                           ZmlPaletteDefault fallback);

// The process's black-to-white palette, built at first need and shared until
// ZmlReleaseDefaultPalette (the markup's teardown).
QorPtr<ZmlPalette> ZmlDefaultPalette();
void ZmlReleaseDefaultPalette();

// The blend curve the "blend_curve" attribute names (a `blend_curve` element up the tree), as a
// 256-byte table for the caller; no name, or none found, gives the identity curve. Without the
// colour ramps every byte is 0x88.
std::unique_ptr<uint8_t[]> ZmlReadBlendCurve(IXmlElement* element);
// The shared identity curve (entry i is i).
const uint8_t* ZmlIdentityBlendCurve();
