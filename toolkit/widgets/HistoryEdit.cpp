/*
 * Adds recall of entered lines to the edit below it. KeyInput reads the text through Below,
 * updates or browses the history under the lock, writes a recalled line back once the lock is
 * released, and then passes the key to the base class whether it used it or not.
 */
#include "toolkit/widgets/HistoryEdit.h"

#include "toolkit/widgets/EditBuffer.h"
#include "toolkit/widgets/EditElement.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace widgets {

void* HistoryEdit::GetInterface(const Guid& iid) {
  if (iid == IID_EditVariant || iid == IID_EditElement || iid == IID_Element) return static_cast<IEditElement*>(this);
  return nullptr;
}

IEditElement* HistoryEdit::Below() {
  void* face = nullptr;
  // Handing over this object's own face makes the host look below it; otherwise the forwarding
  // slots could come back here without end.
  if (!Host() || Host()->QueryInterface(IID_EditElement, &face, false, static_cast<IEditElement*>(this)) != kOk)
    return nullptr;
  return static_cast<IEditElement*>(face);
}

EditHistory::Text HistoryEdit::Current() {
  TStringW text;
  GetText(&text);
  return ToBuffer(text);
}

std::vector<EditHistory::Text> HistoryEdit::Lines() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_history.Lines();
}

int32_t HistoryEdit::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  // Read at each key, so a field made secret later stops recording and browsing from the next key
  // on.
  const bool secret = IntegerOr(this, "secret", Lookup::kOwn, 0) != 0;
  if (kind == kKeyDown && key == kVkReturn && !secret) {
    const EditHistory::Text current = Current();
    std::lock_guard<std::mutex> hold(m_lock);
    m_history.Enter(current);
  } else if (kind == kKeyUp && (key == kVkUp || key == kVkDown) && !secret) {
    const EditHistory::Text current = Current();
    std::optional<EditHistory::Text> line;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      line = key == kVkUp ? m_history.Up(current) : m_history.Down(current);
    }
    if (line) SetText(FromBuffer(*line), true);
  }
  return ElementBaseOf<IEditElement>::KeyInput(kind, flags, key);
}

}  // namespace widgets
