// DisplayModes: the modes a full-screen output offers on its monitor, and the steps of its keys
// through them. A mode is the size of the picture the visual draws (the work surface, stretched over
// the whole monitor when presented) and the bits of the screen's pixels; the screen itself is never
// switched into another mode, so every mode has the screen's one depth, and its sizes are the usual
// ones that fit on the monitor and the monitor's own.
//
// Two lists are read from the modes: the distinct sizes, smallest area first (then narrowest), and
// the distinct depths, ascending. Stepping ("+" and "-" through the sizes, "]" and "[" through the
// depths) goes from the current mode's entry to the neighbouring entry of that list that has a mode
// with the current mode's other value, and answers that mode; nothing (-1) at either end or when no
// further entry has such a mode. So the first step up from the smallest size takes the second, a
// step up from the largest does nothing, and the next step down takes the second-largest.
//
// Threading: a value.
#pragma once

#include <cstdint>
#include <vector>

namespace visual {

struct DisplayMode {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
};

class DisplayModes {
 public:
  DisplayModes() = default;
  // The modes in listing order.
  explicit DisplayModes(std::vector<DisplayMode> modes);
  // A monitor's modes: the usual sizes no larger than it and its own size, in the screen's depth,
  // smallest first.
  static DisplayModes ForMonitor(int32_t width, int32_t height, int32_t bitsPerPixel);

  const std::vector<DisplayMode>& Modes() const { return m_modes; }
  bool Empty() const { return m_modes.empty(); }

  // The mode an output starts in for the size it was asked for: the mode of that size, else the
  // largest that fits inside it, else the first; -1 without modes.
  int32_t Starting(int32_t width, int32_t height) const;
  // The mode a step leads to from mode `current` (+1 forward, -1 back), or -1 for none.
  int32_t StepSize(int32_t current, int32_t step) const;
  int32_t StepDepth(int32_t current, int32_t step) const;

 private:
  struct Size {
    int32_t width;
    int32_t height;
  };
  int32_t Find(int32_t width, int32_t height, int32_t bitsPerPixel) const;

  std::vector<DisplayMode> m_modes;
  std::vector<Size> m_sizes;     // distinct, smallest area first
  std::vector<int32_t> m_depths;  // distinct, ascending
};

}  // namespace visual
