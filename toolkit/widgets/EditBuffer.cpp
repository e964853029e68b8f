/*
 * Turns keys, typed characters and pointer positions into caret moves, selections and new texts.
 * The operations that make a text move the caret first and return the result, while m_text keeps
 * the old one until the owner stores the new one with SetText. Between the two calls the caret may
 * lie past the end of m_text, so no other edit belongs there. Caret keys end in AfterMove, which
 * derives the selection from the anchor and the caret.
 */
#include "toolkit/widgets/EditBuffer.h"

#include <algorithm>

namespace widgets {

bool EditBuffer::SetText(const Text& text, bool caretToEnd) {
  bool changed = text != m_text;
  m_text = text;
  int32_t before = m_caret;
  // Keeps a caret that an edit has already moved; a caret at 5 with a new text of 3 characters
  // goes to 3.
  if (caretToEnd || m_caret > Length()) m_caret = Length();
  return changed || before != m_caret;
}

void EditBuffer::SetCaret(int32_t caret) { m_caret = std::clamp(caret, 0, Length()); }

void EditBuffer::SetSecret(bool secret) {
  m_secret = secret;
  if (secret) ClearUndo();  // a secret is never kept for going back to
}

bool EditBuffer::GetSelection(int32_t* start, int32_t* end) const {
  *start = m_selStart;
  *end = m_selStart < 0 ? -1 : m_selEnd;
  return m_selStart >= 0;
}

bool EditBuffer::SetSelection(int32_t start, int32_t end) {
  if (start < 0) {
    m_selStart = m_selEnd = -1;
    return true;
  }
  // An empty text refuses every start from 0 up, so selecting all of it answers false.
  if (start >= Length() || end > Length()) return false;
  m_selStart = start;
  m_selEnd = end < 0 ? -1 : end;
  return true;
}

EditBuffer::Text EditBuffer::SelectedText() const {
  if (!HasSelection()) return Text();
  int32_t end = SelectionEnd();
  return end > m_selStart ? m_text.substr(m_selStart, end - m_selStart) : Text();
}

bool EditBuffer::ClearUndo() {
  bool had = m_canUndo;
  m_canUndo = false;
  m_undo.clear();
  return had;
}

std::optional<EditBuffer::Text> EditBuffer::TakeUndo() {
  if (!m_canUndo) return std::nullopt;
  // Copied first, because ClearUndo empties m_undo.
  Text back = m_undo;
  ClearUndo();
  m_caret = static_cast<int32_t>(back.size());
  return back;
}

// Must run while m_text is still the old text. A change that is not undoable drops the earlier
// undo text.
void EditBuffer::KeepForUndo(bool undoable) {
  if (undoable && !m_secret) {
    m_undo = m_text;
    m_canUndo = true;
  } else {
    ClearUndo();
  }
}

std::optional<EditBuffer::Text> EditBuffer::ReplaceSelection(const Text& insertion, bool undoable) {
  Text made;
  if (!HasSelection()) {
    if (insertion.empty()) return std::nullopt;
    int32_t at = std::min(m_caret, Length());
    made = m_text.substr(0, at) + insertion + m_text.substr(at);
    m_caret = at + static_cast<int32_t>(insertion.size());
  } else {
    int32_t start = std::min(m_selStart, Length());
    // SetText leaves the selection alone, so both ends are limited to the present length; an end
    // before the start counts as the start, and nothing is removed.
    int32_t end = std::max(start, std::min(SelectionEnd(), Length()));
    made = m_text.substr(0, start) + insertion + m_text.substr(end);
    m_caret = start + static_cast<int32_t>(insertion.size());
    SetSelection(-1, -1);
  }
  KeepForUndo(undoable);
  m_anchor = -1;
  return made;
}

std::optional<EditBuffer::Text> EditBuffer::Character(char16_t c, bool* handled) {
  *handled = c >= 32;
  if (!*handled) return std::nullopt;
  if (HasSelection()) return ReplaceSelection(Text(1, c), true);
  Text made = m_text;
  int32_t at = std::min(m_caret, Length());
  // At the end there is nothing to write over, so overwrite mode inserts there too.
  if (m_insert || at == Length())
    made.insert(made.begin() + at, c);
  else
    made[at] = c;
  m_caret = at + 1;
  return made;
}

std::optional<EditBuffer::Text> EditBuffer::DeleteAt(int32_t index) {
  if (index < 0 || index >= Length()) return std::nullopt;
  Text made = m_text;
  made.erase(made.begin() + index);
  SetSelection(-1, -1);
  return made;
}

// In "one two" from 7 this answers 3, and from 3 it answers 0.
int32_t EditBuffer::WordLeft(int32_t from) const {
  int32_t i = from;
  while (i > 0 && m_text[i - 1] == u' ') --i;
  while (i > 0 && m_text[i - 1] != u' ') --i;
  return i > 0 ? i - 1 : 0;  // on the space before the word
}

int32_t EditBuffer::WordRight(int32_t from) const {
  int32_t i = from;
  while (i < Length() && m_text[i] == u' ') ++i;
  while (i < Length() && m_text[i] != u' ') ++i;
  return i;
}

void EditBuffer::AfterMove(int32_t before, bool shift) {
  if (!shift) {
    SetSelection(-1, -1);
    m_anchor = -1;
    return;
  }
  // The anchor outlives later Shift moves: from 2, two steps right select 2 to 4, and two steps
  // back select nothing.
  if (m_anchor < 0) m_anchor = before;
  if (m_caret == m_anchor)
    SetSelection(-1, -1);
  else
    SetSelection(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor));
}

EditBuffer::KeyResult EditBuffer::KeyDown(int32_t key, uint32_t modifiers) {
  KeyResult result;
  result.handled = true;
  bool control = (modifiers & kEditControl) != 0;
  bool shift = (modifiers & kEditShift) != 0;
  int32_t before = m_caret;
  switch (key) {
    case kVkBack:
      // The caret steps back only if DeleteAt made a text; at 0 the key still counts as handled.
      if (HasSelection())
        result.text = ReplaceSelection(Text(), true);
      else if (m_caret > 0 && (result.text = DeleteAt(m_caret - 1)))
        --m_caret;
      return result;
    case kVkDelete:
      result.text = HasSelection() ? ReplaceSelection(Text(), true) : DeleteAt(m_caret);
      return result;
    case kVkReturn:
      result.enter = true;
      return result;
    case kVkInsert:
      m_insert = !m_insert;
      return result;
    case kVkZ:
      result.handled = control;
      result.undo = control;
      return result;
    case kVkEnd:
      m_caret = Length();
      break;
    case kVkHome:
      m_caret = 0;
      break;
    case kVkLeft:
      m_caret = control ? WordLeft(m_caret) : std::max(0, m_caret - 1);
      break;
    case kVkRight:
      if (control)
        m_caret = WordRight(m_caret);
      else if (m_caret < Length())
        ++m_caret;
      break;
    default:
      result.handled = false;
      return result;
  }
  AfterMove(before, shift);
  return result;
}

bool EditBuffer::PressAt(int32_t index) {
  m_caret = std::clamp(index, 0, Length());
  bool had = HasSelection();
  SetSelection(-1, -1);
  m_anchor = -1;
  return had;
}

// After a press at 2 in ten characters, a drag to 4 puts the caret at 5 and selects 2 to 5; a drag
// to 1 selects 1 to 2.
void EditBuffer::DragTo(int32_t index) {
  int32_t old = m_caret;
  m_caret = std::clamp(index, 0, Length());
  if (m_anchor < 0) m_anchor = old;
  // Dragging rightwards takes in the character under the pointer.
  if (m_caret >= m_anchor && m_caret < Length()) ++m_caret;
  if (m_caret == m_anchor)
    SetSelection(-1, -1);
  else
    SetSelection(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor));
}

}  // namespace widgets
