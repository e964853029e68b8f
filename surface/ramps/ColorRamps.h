// ColorRamps: the IColorRamps object, one per loaded library (see surface/IColorRamps.h).
//
// Ramps evicted from the cache are retired, not freed, while any drawing holds a RampUse, so a
// drawing never reads a freed ramp however many other threads ask for ramps meanwhile; the retired
// ones are freed as soon as no drawing holds one.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/foundation/LibraryObject.h"
#include "surface/IColorRamps.h"

// The library object lives as long as the library: its count only counts (LibraryObject).
class ColorRamps final : public LibraryObject<IColorRamps> {
 public:
  static ColorRamps& Instance();

  const uint32_t* GetRamp(uint32_t colour, int32_t kind) override;
  bool GradientTable(uint32_t* dest, uint32_t count, const TArray<GradientStop>* stops, int32_t mode) override;
  bool GradientTable8(uint8_t* dest, uint32_t count, const TArray<GradientStop>* stops, int32_t mode) override;

  static constexpr size_t kCachedRamps = 10;

  // Held by a drawing for as long as it reads ramps.
  class RampUse {
   public:
    explicit RampUse(ColorRamps& ramps);
    ~RampUse();
    RampUse(const RampUse&) = delete;
    RampUse& operator=(const RampUse&) = delete;

   private:
    ColorRamps& m_ramps;
  };

  size_t RetiredCount();

 private:
  ColorRamps() = default;
  struct Entry {
    uint32_t colour;
    int32_t kind;
    uint32_t values[256];
  };
  void FreeRetiredLocked();

  std::mutex m_lock;
  std::list<std::unique_ptr<Entry>> m_cache;  // most recently used first
  std::vector<std::unique_ptr<Entry>> m_retired;
  int m_uses = 0;
};

// The gradient and curve builders behind the interface, one channel or table at a time.
namespace gradient {

// The stops sorted by position (positions closer than 2^-30 count as equal); false unless they run
// from exactly 0.0 to exactly 1.0.
bool SortedStops(const TArray<GradientStop>* stops, std::vector<GradientStop>* out);
// Writes entry i = f(v) of a curve through the points (position * count, value) into every entry.
void Curve(const std::vector<double>& xs, const std::vector<double>& values, uint32_t count,
           void (*write)(void* dest, uint32_t index, uint32_t value), void* dest);

}  // namespace gradient
