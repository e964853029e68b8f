// DropSource: another program dragging files onto a test's window, on a connection of its own, as
// the X drag-and-drop protocol (XDND) has a source do it: it owns the XdndSelection, tells the
// target it enters with text/uri-list, where the pointer is, waits for the target's status, drops,
// serves the list when the target asks for it and waits for the target's finish.
#pragma once

#include <string>

namespace testsupport {

class DropSource {
 public:
  explicit DropSource(const std::string& displayName);
  ~DropSource();
  DropSource(const DropSource&) = delete;
  DropSource& operator=(const DropSource&) = delete;

  bool IsOpen() const { return m_display != nullptr; }
  // Drops the URI list (lines ending in CR LF) on the top-level window target at the root point;
  // true when the target took it and said it finished with success (bounded waits).
  bool Drop(unsigned long target, int rootX, int rootY, const std::string& uriList);

 private:
  void* m_display = nullptr;
  unsigned long m_window = 0;
};

}  // namespace testsupport
