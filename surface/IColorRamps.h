// IColorRamps: 256-entry ARGB tables. Ramps of one colour are the palettes through which 8-bit
// images, glyph coverages and masks are drawn onto 32-bit surfaces; gradient tables are built from
// colour stops for gradient fills.
//
// Threading: any thread. GetRamp runs under the object's lock; the gradient operations touch only
// their arguments.
//
// Ownership: one object per loaded library (its count only counts). The ten most recently asked
// ramps are cached; a ramp pointer stays valid until ten further ramps have been asked for, and in
// any case while a drawing that uses it runs (a retired ramp is freed only when no drawing holds a
// ramp use).
//
// Answers: QueryInterface answers -15 for every interface ID. Slots after the three IQorObject slots:
//   3 GetRamp(colour, kind)  256 values: kind 1 every channel from 0 to the colour's, kind 2 the colour
//                            with its alpha from 0 up, kind 3 red, green and blue from 0 up with the
//                            colour's alpha; other kinds as kind 1
//   4 GradientTable(dest, count, stops, mode)   true when the table was built: the stops (sorted by
//                            position) must start at exactly 0.0 and end at exactly 1.0; mode 0
//                            linear, mode 1 a curve through the stops (linear below 3 stops)
//   5 GradientTable8(dest, count, stops, mode)  the same, one byte per entry, each stop's colour taken
//                            as one value
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

// {E193D531-203D-4DE2-A922-EFA4B50049E9}
inline constexpr Guid IID_ColorRamps = {0xE193D531, 0x203D, 0x4DE2, {0xA9, 0x22, 0xEF, 0xA4, 0xB5, 0x00, 0x49, 0xE9}};

struct GradientStop {
  double position;  // 0.0 to 1.0 along the table
  uint32_t colour;  // ARGB; the 8-bit table takes it as one value
};

enum RampKind : int32_t { kRampToColour = 1, kRampAlpha = 2, kRampColourKeepAlpha = 3 };
enum GradientMode : int32_t { kGradientLinear = 0, kGradientCurve = 1 };

class IColorRamps : public IQorObject {
 public:
  virtual const uint32_t* GetRamp(uint32_t colour, int32_t kind) = 0;
  virtual bool GradientTable(uint32_t* dest, uint32_t count, const TArray<GradientStop>* stops, int32_t mode) = 0;
  virtual bool GradientTable8(uint8_t* dest, uint32_t count, const TArray<GradientStop>* stops, int32_t mode) = 0;

 protected:
  ~IColorRamps() = default;
};
