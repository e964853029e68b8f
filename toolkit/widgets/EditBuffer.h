#pragma once
// EditBuffer: what the edit element edits: the text, the caret, the selection and its anchor, the
// insert/overwrite mode and one level of undo, with the editing rules of the keys, of typed
// characters and of replacing the selection. It holds no lock and calls nobody: the edit element
// guards it with its own lock and hands every new text to the outermost SetText itself.
//
// An editing operation answers the new text it makes (the caret already moved) and leaves the text
// itself alone: the element passes the new text through SetText, where a kind above may watch or
// filter it, and SetText stores it (SetText here).
//
// Selection: start -1 is none; end is exclusive, -1 meaning to the end of the text. In a secret
// buffer nothing is kept for undo, and the selection cannot be copied or cut (CanCopy).
//
// Threading: none of its own (the owner's lock).

#include <cstdint>
#include <optional>
#include <string>

namespace widgets {

// Virtual-key codes the edit element reacts to.
enum EditKey : int32_t {
  kVkBack = 8,
  kVkReturn = 13,
  kVkEnd = 35,
  kVkHome = 36,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVkInsert = 45,
  kVkDelete = 46,
  kVkZ = 90,
};

// The modifier byte of key input (the top byte of its flags word).
enum EditModifier : uint32_t { kEditControl = 1, kEditShift = 2 };

class EditBuffer {
 public:
  using Text = std::u16string;

  // What a key did: not handled (passed on), handled, handled with a new text to set, or Enter.
  struct KeyResult {
    bool handled = false;
    bool enter = false;
    bool undo = false;  // Control+Z: the element undoes through its own Undo
    std::optional<Text> text;
  };

  const Text& GetText() const { return m_text; }
  // The text becomes text; the caret goes to the end when caretToEnd or when it lies past the new
  // end. The selection is left as it was. Answers whether the text or the caret changed.
  bool SetText(const Text& text, bool caretToEnd);

  int32_t Caret() const { return m_caret; }
  void SetCaret(int32_t caret);
  bool InsertMode() const { return m_insert; }
  void SetSecret(bool secret);
  bool Secret() const { return m_secret; }

  // false and (-1, -1) without a selection.
  bool GetSelection(int32_t* start, int32_t* end) const;
  bool HasSelection() const { return m_selStart >= 0; }
  // start < 0: none, true; else stored and true when start < length and end <= length (end < 0 is
  // stored as -1); false keeps the old selection.
  bool SetSelection(int32_t start, int32_t end);
  void ClearAnchor() { m_anchor = -1; }
  // The selected characters; empty without a selection.
  Text SelectedText() const;
  // Whether the selection may go to the clipboard (or be cut): there is one and the text is no secret.
  bool CanCopy() const { return HasSelection() && !m_secret; }

  bool CanUndo() const { return m_canUndo; }
  bool ClearUndo();
  // The text to go back to, the caret moved to its end; nothing without undo. The undo is used up.
  std::optional<Text> TakeUndo();

  // The selection replaced by insertion, or insertion put in at the caret; nothing for an empty
  // insertion without a selection. An undoable change keeps the old text for Undo (not in a secret).
  std::optional<Text> ReplaceSelection(const Text& insertion, bool undoable);
  // A typed character: below 32 it is not handled (nothing); over a selection it replaces it
  // (undoable); else inserted or written over at the caret (not undoable).
  std::optional<Text> Character(char16_t c, bool* handled);
  KeyResult KeyDown(int32_t key, uint32_t modifiers);

  // Pointer selection: a press puts the caret at index and drops the selection (answers whether
  // there was one); a drag extends from the anchor, the character under the pointer included.
  bool PressAt(int32_t index);
  void DragTo(int32_t index);

 private:
  int32_t Length() const { return static_cast<int32_t>(m_text.size()); }
  int32_t SelectionEnd() const { return m_selEnd < 0 ? Length() : m_selEnd; }
  void KeepForUndo(bool undoable);
  int32_t WordLeft(int32_t from) const;
  int32_t WordRight(int32_t from) const;
  // After a caret move: with Shift the selection spans the anchor (the caret before, when none was
  // set) and the caret; without it the selection and the anchor go.
  void AfterMove(int32_t before, bool shift);
  std::optional<Text> DeleteAt(int32_t index);

  Text m_text;
  Text m_undo;
  int32_t m_selStart = -1;
  int32_t m_selEnd = -1;
  int32_t m_anchor = -1;
  int32_t m_caret = 0;
  bool m_insert = true;
  bool m_canUndo = false;
  bool m_secret = false;
};

}  // namespace widgets
