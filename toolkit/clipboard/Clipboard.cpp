/*
 * Lets one thread at a time hold the clipboard open to read or replace its text, running the X11
 * work on the GUI thread and waiting a bounded time for it. Size and text are answered from one
 * snapshot, fetched on first use after Open, so the two agree until the last Close drops it.
 * m_lock guards the opening state, m_snapshot and m_own, and is let go before each wait on the GUI
 * loop.
 */
#include "toolkit/clipboard/Clipboard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/foundation/TString.h"
#include "platform/Thread.h"
#include "toolkit/loop/Toolkit.h"

bool Clipboard::Open() {
  std::lock_guard<std::mutex> guard(m_lock);
  uint32_t self = platform::CurrentThreadId();
  if (m_openedBy != 0 && m_openedBy != self) return false;
  // Opens nest within a thread: only the first one discards the snapshot, and it takes as many
  // Close calls to end the opening.
  if (m_openedBy == 0) m_haveSnapshot = false;
  m_openedBy = self;
  ++m_openCount;
  return true;
}

bool Clipboard::Close() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_openedBy == 0 || m_openedBy != platform::CurrentThreadId()) return false;
  if (--m_openCount == 0) {
    m_openedBy = 0;
    m_haveSnapshot = false;
    m_snapshot.clear();
  }
  return true;
}

bool Clipboard::OpenedByCaller() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_openedBy != 0 && m_openedBy == platform::CurrentThreadId();
}

namespace {

// Up to the first zero: what a reader of a terminated text sees.
Clipboard::Text Terminated(const unsigned short* units, size_t count) {
  size_t n = std::find(units, units + count, 0) - units;
  Clipboard::Text text(units, units + n);
  text.push_back(0);
  return text;
}

}  // namespace

// What a call on the GUI thread hands back. Shared with the call, because a caller that gave up
// waiting returns before the call may run.
struct ClipboardExchange {
  std::string utf8;
  bool got = false;
  bool ours = false;
};

bool Clipboard::Fetch(Text* text) {
  auto result = std::make_shared<ClipboardExchange>();
  Toolkit& loop = m_loop;
  bool ran = loop.RunOnGuiThread(
      [result, &loop] {
        platform::x11::Display* display = loop.Display();
        if (!display) return;
        result->ours = display->OwnsClipboard();
        if (!result->ours) result->got = display->ReadClipboard(&result->utf8, kOwnerWaitMs);
      },
      kGuiWaitMs);
  // Nothing in result may be read after a failed wait, as the GUI thread may still be writing it.
  if (!ran) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  if (result->ours) {
    *text = m_own;
    // Empty only before the first SetText: even an empty text is stored with its zero and so
    // counts as present.
    return !m_own.empty();
  }
  if (!result->got) return false;
  TString<unsigned short> wide;
  wide.AssignA(result->utf8.data(), static_cast<int>(result->utf8.size()));
  *text = Terminated(wide.Chars(), static_cast<size_t>(wide.Length()));
  return true;
}

const Clipboard::Text* Clipboard::Snapshot() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_haveSnapshot) return m_snapshotValid ? &m_snapshot : nullptr;
  }
  // Fetch locks m_lock itself, and std::mutex does not nest, so it must run outside both guarded
  // blocks.
  Text text;
  bool valid = Fetch(&text);
  std::lock_guard<std::mutex> guard(m_lock);
  // A failed read is remembered too, so further calls in this opening return null without another
  // wait.
  m_haveSnapshot = true;
  m_snapshotValid = valid;
  m_snapshot = valid ? std::move(text) : Text{};
  return valid ? &m_snapshot : nullptr;
}

bool Clipboard::IsEmpty() {
  if (OpenedByCaller()) return Snapshot() == nullptr;
  Text text;
  return !Fetch(&text);
}

int64_t Clipboard::GetTextSize() {
  if (!OpenedByCaller()) return 0;
  const Text* text = Snapshot();
  return text ? static_cast<int64_t>(text->size() * sizeof(unsigned short)) : 0;
}

bool Clipboard::GetText(unsigned short* buffer, int64_t bufferBytes) {
  if (!buffer || bufferBytes < 0 || !OpenedByCaller()) return false;
  const Text* text = Snapshot();
  if (!text) return false;
  // Only whole units are copied: 5 bytes for "abc" take 'a' and 'b', without a terminating zero,
  // and the result is still true.
  size_t units = std::min(text->size(), static_cast<size_t>(bufferBytes) / sizeof(unsigned short));
  std::memcpy(buffer, text->data(), units * sizeof(unsigned short));
  return true;
}

bool Clipboard::SetText(const unsigned short* text, int64_t byteCount) {
  if (!text || byteCount < 0 || !OpenedByCaller()) return false;
  Text own = Terminated(text, static_cast<size_t>(byteCount) / sizeof(unsigned short));
  TString<unsigned short> wide(own.data(), static_cast<int>(own.size() - 1));
  TString<char> narrow(wide);
  auto exchange = std::make_shared<ClipboardExchange>();
  exchange->utf8.assign(narrow.Chars(), static_cast<size_t>(narrow.Length()));
  {
    // Stored before the selection is claimed, so a reader that finds it ours after the claim gets
    // this text, not the previous one.
    std::lock_guard<std::mutex> guard(m_lock);
    m_own = own;
  }
  Toolkit& loop = m_loop;
  bool ran = loop.RunOnGuiThread(
      [exchange, &loop] {
        platform::x11::Display* display = loop.Display();
        exchange->got = display && display->OwnClipboard(exchange->utf8);
      },
      kGuiWaitMs);
  bool owned = ran && exchange->got;
  std::lock_guard<std::mutex> guard(m_lock);
  if (owned) {
    // What this opening reads from now on is the new text.
    m_haveSnapshot = true;
    m_snapshotValid = true;
    m_snapshot = own;
  }
  return owned;
}
