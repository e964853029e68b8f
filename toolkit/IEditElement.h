// IEditElement: the toolkit's single-line text entry: a fading caret, selection by pointer and
// keyboard, insert and overwrite modes, one level of undo, the clipboard, a context menu with those
// commands and masked display for secret input ("secret" non-zero on the element: one mask character
// per character shown; Copy and Cut are refused, nothing is kept for undo or history, and the value
// is marked secret so no report or log writes it). IEditVariant is the same element with a history
// of entered lines (Up and Down browse it; at most kEditHistoryLimit lines are kept).
//
// Every editing path ends in SetText on the outermost IEditElement of the element, so an element
// built above it may watch or filter the changes. Enter (the send) makes the outermost kind receive
// Notify(kNotifyEditEnter, 0), then the parent ChildNotify(kNotifyEditEnter, element, 0).
//
// Threading: text, selection, caret and scroll under the element's lock; input on the GUI thread,
// drawing on the window thread.
//
// Answers, after the 37 IElement slots:
//   37 Reserved(value)              passed to the next IEditElement below; 0 without one
//   38 GetSelection(out start, out end)  false and (-1, -1) without a selection (end -1: to the end)
//   39 SetSelection(start, end)     start < 0: none, true; else true when start < length and
//                                   end <= length (end < 0 stored as -1); redraws
//   40 ReplaceSelection(text, undoable)  replaces the selection or inserts at the caret; false for
//                                   an empty insertion without a selection
//   41 CanUndo()  42 ClearUndo(): the old flag  43 Undo(): false without undo
//   44 Copy()  45 Cut()             false without a selection or in a secret field
//   46 Paste()                      false when the clipboard cannot be read
//   47 DrawCaret(surface, rect, alpha)  48 DrawSelection(surface, rect, alpha)
//   49 DrawBackground(surface, focused, alpha)   the drawing hooks an element above may replace
//   50 SetCaretBlink(period ms, duty 0..1)  51 GetCaretBlink(out period, out duty)
//   52 ShowContextMenu(point)       Undo, Cut, Copy, Paste, Delete, Select All, enabled afresh
//   53 SetText(text, caretToEnd)    54 GetText(out)
//   55 SetMargins(l, t, r, b)       redraws when attached (the event's answer), else 0
//   56 GetMargins(out)
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "toolkit/IElement.h"

// {6C369384-D4A3-48A8-9341-A39A219D54FF}
inline constexpr Guid IID_EditElement = {0x6C369384, 0xD4A3, 0x48A8, {0x93, 0x41, 0xA3, 0x9A, 0x21, 0x9D, 0x54, 0xFF}};
// {6C369384-D4A3-48A8-9341-A39A219D5500}
inline constexpr Guid IID_EditVariant = {0x6C369384, 0xD4A3, 0x48A8, {0x93, 0x41, 0xA3, 0x9A, 0x21, 0x9D, 0x55, 0x00}};

inline constexpr int32_t kNotifyEditEnter = 256;
inline constexpr int32_t kEditHistoryLimit = 50;

class IEditElement : public IElement {
 public:
  virtual intptr_t Reserved(intptr_t value) = 0;
  virtual bool GetSelection(int32_t* start, int32_t* end) = 0;
  virtual bool SetSelection(int32_t start, int32_t end) = 0;
  virtual bool ReplaceSelection(const TStringW& text, bool undoable) = 0;
  virtual bool CanUndo() = 0;
  virtual bool ClearUndo() = 0;
  virtual bool Undo() = 0;
  virtual bool Copy() = 0;
  virtual bool Cut() = 0;
  virtual bool Paste() = 0;
  virtual bool DrawCaret(ISurface* target, const TRect* rect, double alpha) = 0;
  virtual bool DrawSelection(ISurface* target, const TRect* rect, double alpha) = 0;
  virtual bool DrawBackground(ISurface* target, bool focused, double alpha) = 0;
  virtual void SetCaretBlink(int32_t periodMs, double duty) = 0;
  virtual void GetCaretBlink(int32_t* periodMs, double* duty) = 0;
  virtual bool ShowContextMenu(const TPoint* point) = 0;
  virtual void SetText(const TStringW& text, bool caretToEnd) = 0;
  virtual void GetText(TStringW* out) = 0;
  virtual intptr_t SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void GetMargins(TRect* out) = 0;

 protected:
  ~IEditElement() = default;
};
