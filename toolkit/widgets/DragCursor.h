// DragCursor: the pointer a drag hides: hidden at most once and shown again once, however many
// ends the drag hears, so that the window's display count stays balanced.
#pragma once

#include <atomic>

#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"

namespace widgets {

class DragCursor {
 public:
  // Hides (shown false) or shows the pointer over the element's window; nothing when it is so
  // already or the element has no window.
  void Set(IElement* element, bool shown) {
    if (m_hidden.exchange(!shown) == !shown) return;
    auto* window = reinterpret_cast<IWindow*>(element->QueryInfo(kInfoWindow, nullptr, 0));
    if (!window) return;
    window->ShowCursor(shown);
    window->Release();
  }

 private:
  std::atomic<bool> m_hidden{false};
};

}  // namespace widgets
