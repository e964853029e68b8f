// Compositor: a compositing manager (xcompmgr) the test starts on its server, over a root of one
// colour, so that windows with per-pixel alpha are blended onto the root the way a desktop shows
// them; stopped by its PID.
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/x11/ChildProcess.h"

namespace testsupport {

class Compositor {
 public:
  Compositor() = default;
  ~Compositor() { Stop(); }
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // The root shows the colour (0xRRGGBB) and the manager runs; true once it owns the screen's
  // compositing selection (within a bounded wait).
  bool Start(const std::string& displayName, uint32_t rootColour);
  void Stop();

 private:
  ChildProcess m_process;
};

}  // namespace testsupport
