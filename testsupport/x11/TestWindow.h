// TestWindow: a plain window a test makes on its own connection to the test's X server, to look at
// what the server does with shapes and pixels (no toolkit code involved).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct WindowRect {
  int x, y, width, height;
};

class TestWindow {
 public:
  // A mapped window of the size at (x, y), filled with the colour (0xRRGGBB).
  TestWindow(const std::string& displayName, int x, int y, int width, int height, uint32_t colour);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  bool IsOpen() const { return m_display != nullptr; }
  unsigned long Id() const { return m_window; }
  // The SHAPE extension's bounding shape: set from rectangles (16-bit, as on the wire) and read back
  // as the server keeps it.
  bool SetShape(const std::vector<WindowRect>& rects);
  std::vector<WindowRect> Shape();

 private:
  void* m_display = nullptr;
  unsigned long m_window = 0;
};

}  // namespace testsupport
