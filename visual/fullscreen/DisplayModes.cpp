/*
 * Builds the list of picture sizes a monitor can show and answers moves through it as indices into
 * that list, with -1 for no mode. The constructor derives the distinct sizes and depths once; the
 * two step methods walk those sorted lists and turn a size and depth back into an index through
 * Find. An index therefore has a meaning only for the object that gave it.
 */
#include "visual/fullscreen/DisplayModes.h"

#include <algorithm>

namespace visual {

namespace {

// The sizes a picture is commonly drawn at.
constexpr DisplayMode kUsualSizes[] = {
    {320, 240, 0},   {400, 300, 0},   {512, 384, 0},   {640, 400, 0},   {640, 480, 0},   {800, 600, 0},
    {1024, 768, 0},  {1152, 864, 0},  {1280, 720, 0},  {1280, 800, 0},  {1280, 960, 0},  {1280, 1024, 0},
    {1366, 768, 0},  {1440, 900, 0},  {1600, 900, 0},  {1600, 1200, 0}, {1680, 1050, 0}, {1920, 1080, 0},
    {1920, 1200, 0}, {2560, 1440, 0}, {2560, 1600, 0}, {3840, 2160, 0}};

// Widened to 64 bits before the multiplication, so the product of two large 32-bit sizes cannot
// overflow.
int64_t Area(int32_t width, int32_t height) { return int64_t(width) * height; }

}  // namespace

DisplayModes::DisplayModes(std::vector<DisplayMode> modes) : m_modes(std::move(modes)) {
  for (const DisplayMode& m : m_modes) {
    if (std::none_of(m_sizes.begin(), m_sizes.end(),
                     [&](const Size& s) { return s.width == m.width && s.height == m.height; }))
      m_sizes.push_back({m.width, m.height});
    if (std::find(m_depths.begin(), m_depths.end(), m.bitsPerPixel) == m_depths.end())
      m_depths.push_back(m.bitsPerPixel);
  }
  // Equal areas are ordered by width. Two different sizes of one area must differ in width, so the
  // order is complete.
  std::stable_sort(m_sizes.begin(), m_sizes.end(), [](const Size& a, const Size& b) {
    const int64_t x = Area(a.width, a.height), y = Area(b.width, b.height);
    return x != y ? x < y : a.width < b.width;
  });
  std::sort(m_depths.begin(), m_depths.end());
}

DisplayModes DisplayModes::ForMonitor(int32_t width, int32_t height, int32_t bitsPerPixel) {
  std::vector<DisplayMode> modes;
  if (width <= 0 || height <= 0) return DisplayModes(modes);
  bool own = false;
  for (const DisplayMode& usual : kUsualSizes) {
    if (usual.width > width || usual.height > height) continue;
    modes.push_back({usual.width, usual.height, bitsPerPixel});
    own |= usual.width == width && usual.height == height;
  }
  // A size from the table that equals the monitor's is not listed twice; any other monitor size is
  // added here.
  if (!own) modes.push_back({width, height, bitsPerPixel});
  // The table is not in area order: 1152 x 864 (995328 pixels) stands before 1280 x 720 (921600),
  // and this sort swaps them.
  std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    const int64_t x = Area(a.width, a.height), y = Area(b.width, b.height);
    return x != y ? x < y : a.width < b.width;
  });
  return DisplayModes(modes);
}

int32_t DisplayModes::Find(int32_t width, int32_t height, int32_t bitsPerPixel) const {
  for (size_t i = 0; i < m_modes.size(); ++i)
    if (m_modes[i].width == width && m_modes[i].height == height && m_modes[i].bitsPerPixel == bitsPerPixel)
      return int32_t(i);
  return -1;
}

int32_t DisplayModes::Starting(int32_t width, int32_t height) const {
  if (m_modes.empty()) return -1;
  int32_t best = -1;
  for (size_t i = 0; i < m_modes.size(); ++i) {
    const DisplayMode& m = m_modes[i];
    if (m.width == width && m.height == height) return int32_t(i);
    if (m.width > width || m.height > height) continue;
    // Among the modes that fit, the largest area wins and the earlier one on a tie: asked for 1000
    // x 700, a 1920 x 1080 monitor starts at 800 x 600.
    if (best < 0 || Area(m.width, m.height) > Area(m_modes[size_t(best)].width, m_modes[size_t(best)].height))
      best = int32_t(i);
  }
  return best >= 0 ? best : 0;
}

int32_t DisplayModes::StepSize(int32_t current, int32_t step) const {
  if (current < 0 || size_t(current) >= m_modes.size() || step == 0) return -1;
  const DisplayMode& now = m_modes[size_t(current)];
  int32_t at = -1;
  for (size_t i = 0; i < m_sizes.size(); ++i)
    if (m_sizes[i].width == now.width && m_sizes[i].height == now.height) at = int32_t(i);
  // The constructor listed the size of each mode, so `at` is a real entry here. Sizes without a
  // mode in the current depth are stepped over.
  for (int32_t i = at + step; i >= 0 && size_t(i) < m_sizes.size(); i += step) {
    const int32_t found = Find(m_sizes[size_t(i)].width, m_sizes[size_t(i)].height, now.bitsPerPixel);
    if (found >= 0) return found;
  }
  return -1;
}

int32_t DisplayModes::StepDepth(int32_t current, int32_t step) const {
  if (current < 0 || size_t(current) >= m_modes.size() || step == 0) return -1;
  const DisplayMode& now = m_modes[size_t(current)];
  const int32_t at = int32_t(std::find(m_depths.begin(), m_depths.end(), now.bitsPerPixel) - m_depths.begin());
  // With the single depth ForMonitor gives, `at` is 0 and a step of 1 or -1 leaves the list at
  // once, so the answer is -1.
  for (int32_t i = at + step; i >= 0 && size_t(i) < m_depths.size(); i += step) {
    const int32_t found = Find(now.width, now.height, m_depths[size_t(i)]);
    if (found >= 0) return found;
  }
  return -1;
}

}  // namespace visual
