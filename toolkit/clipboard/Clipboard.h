// Clipboard: the IClipboard object, one per loaded library, owned by the toolkit context (see
// IClipboard.h); it reads and serves the selection through the GUI loop it is given. The text this side
// set is kept as UTF-16 and read back from that copy for as long as the selection stays ours, so
// nothing is lost to a conversion; texts of other programs arrive as UTF-8 (or Latin-1) and are
// widened.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/foundation/LibraryObject.h"
#include "toolkit/IClipboard.h"

class Toolkit;

class Clipboard final : public LibraryObject<IClipboard> {
 public:
  explicit Clipboard(Toolkit& loop) : m_loop(loop) {}

  bool Open() override;
  bool Close() override;
  bool IsEmpty() override;
  int64_t GetTextSize() override;
  bool GetText(unsigned short* buffer, int64_t bufferBytes) override;
  bool SetText(const unsigned short* text, int64_t byteCount) override;

  // How long a read or a write waits for the GUI loop and the selection's owner.
  static constexpr uint32_t kGuiWaitMs = 5000;
  static constexpr uint32_t kOwnerWaitMs = 2000;

  using Text = std::vector<unsigned short>;  // UTF-16 with its terminating zero

 private:
  bool OpenedByCaller();
  // The clipboard's text now, read through the GUI thread; false when there is none.
  bool Fetch(Text* text);
  // The opening's snapshot, read on first use.
  const Text* Snapshot();

  Toolkit& m_loop;
  std::mutex m_lock;
  uint32_t m_openedBy = 0;  // thread id, 0 while closed
  int m_openCount = 0;
  bool m_haveSnapshot = false;
  bool m_snapshotValid = false;
  Text m_snapshot;
  Text m_own;  // what SetText put there (GUI thread's view decides whether it is still ours)
};
