#include "toolkit/ToolkitContext.h"

#include <new>

#include "toolkit/window/Window.h"

ToolkitContext& ToolkitContext::Instance() {
  static ToolkitContext context;
  return context;
}

ToolkitContext::ToolkitContext() : m_windows([this] { m_loop.Quit(0); }), m_loop(m_windows), m_clipboard(m_loop) {}

namespace {

uint32_t NextNonZero(std::atomic<uint32_t>& counter) {
  uint32_t n;
  do {
    n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (n == 0);
  return n;
}

}  // namespace

int32_t ToolkitContext::NewDockKey() {
  // Keys are compared as 32-bit words; a key never reads as 0 in either sign.
  return static_cast<int32_t>(NextNonZero(m_dockKeys));
}

uint32_t ToolkitContext::NewDockGroup() { return NextNonZero(m_dockGroups); }

IToolkitWindow* ToolkitContext::MakeWindow() {
  // Born with the caller's reference.
  return new (std::nothrow) Window;
}
