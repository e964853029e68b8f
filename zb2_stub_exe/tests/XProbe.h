// XProbe: what the launcher's window tests look at on their X server, each call on a connection of
// its own: the top-level window of a name, where it is and whether it shows, and the user's hand
// through XTest (a click, a key).
#pragma once

#include <string>

namespace launchertest {

struct TopWindow {
  unsigned long id = 0;  // 0: no child of the root has the name
  bool viewable = false;
  int x = 0, y = 0, width = 0, height = 0;
};

TopWindow FindTopWindow(const std::string& display, const std::string& name);
// The left button pressed and released at (x, y) of the root.
bool ClickAt(const std::string& display, int x, int y);
// A key pressed and released (an X key symbol).
bool TapKey(const std::string& display, unsigned long keysym);

}  // namespace launchertest
