/*
 * Start ends any earlier manager, paints the root, launches xcompmgr and polls the server until
 * the compositing selection has an owner; Stop ends the process.
 */
#include "testsupport/x11/Compositor.h"

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"

namespace testsupport {

bool Compositor::Start(const std::string& displayName, uint32_t rootColour) {
  Stop();
  ServerView view(displayName);
  if (!view.SetRootColour(rootColour)) return false;
  if (!m_process.Start({"xcompmgr", "-d", displayName})) return false;
  return WaitUntil([&] { return view.CompositorRuns(); });
}

void Compositor::Stop() { m_process.Stop(); }

}  // namespace testsupport
