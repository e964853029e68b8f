#pragma once
// EditElement: the toolkit's single-line text entry (IEditElement.h), the factory's answer to
// IID_EditElement: a kind over a plain element that edits an EditBuffer under its lock and hands
// every new text to the outermost IEditElement's SetText; draws its background, text, selection
// and fading caret with the "Font" found upward; keeps the caret in view by scrolling; has a
// context menu of Undo, Cut, Copy, Paste, Delete and Select All whose entries are enabled afresh
// at every popup.
//
// A secret field ("secret" non-zero on the element) shows one '*' per character, measures and
// places the caret and selection by the masked text, refuses Copy and Cut, and keeps no undo.
//
// Threading: input on the GUI thread, drawing on the window thread; the buffer and the scroll under
// the lock, which is never held while the element calls out (the clipboard aside).

#include <mutex>

#include "toolkit/IEditElement.h"
#include "toolkit/IMenu.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/widgets/EditBuffer.h"

class IFont;

namespace widgets {

// The context menu's item ids.
enum EditCommand : int32_t {
  kEditUndo = 1,
  kEditCut = 2,
  kEditCopy = 3,
  kEditPaste = 4,
  kEditDelete = 5,
  kEditSelectAll = 6,
};

class EditElement final : public ElementBaseOf<IEditElement> {
 public:
  explicit EditElement(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  ~EditElement() override;

  void* GetInterface(const Guid& iid) override;

  // IElement
  bool Draw(ISurface* target, const DrawContext* context) override;
  uint32_t HitTest(const TPoint*) override { return kModeActive | kModeInputFocus; }
  bool UpdateLook(intptr_t value, void* state) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override;

  // IEditElement
  intptr_t Reserved(intptr_t value) override;
  bool GetSelection(int32_t* start, int32_t* end) override;
  bool SetSelection(int32_t start, int32_t end) override;
  bool ReplaceSelection(const TStringW& text, bool undoable) override;
  bool CanUndo() override;
  bool ClearUndo() override;
  bool Undo() override;
  bool Copy() override;
  bool Cut() override;
  bool Paste() override;
  bool DrawCaret(ISurface* target, const TRect* rect, double alpha) override;
  bool DrawSelection(ISurface* target, const TRect* rect, double alpha) override;
  bool DrawBackground(ISurface* target, bool focused, double alpha) override;
  void SetCaretBlink(int32_t periodMs, double duty) override;
  void GetCaretBlink(int32_t* periodMs, double* duty) override;
  bool ShowContextMenu(const TPoint* point) override;
  void SetText(const TStringW& text, bool caretToEnd) override;
  void GetText(TStringW* out) override;
  intptr_t SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void GetMargins(TRect* out) override;

 private:
  IEditElement* Outermost();
  IEditElement* Below();
  bool IsSecret();
  // Reads "secret" into the buffer (a field may be made secret at any time).
  void SyncSecret();
  void Apply(const std::optional<EditBuffer::Text>& made);
  bool Redraw();
  int32_t IndexAt(const TPoint* point);
  double CaretAlpha(const DrawContext* context, bool focused);
  bool FillMenu();

  QCreateInstanceProc m_create;
  std::mutex m_lock;
  EditBuffer m_buffer;
  int32_t m_scroll = 0;
  TRect m_margins{0, 0, 0, 0};
  int32_t m_blinkPeriod = 750;
  double m_blinkDuty = 0.5;
  bool m_leftSelecting = false;
  bool m_rightPressed = false;
  IMenu* m_menu = nullptr;  // counted; made at the first right-click
};

// UTF-16 text conversions between the toolkit's strings and the buffer's.
EditBuffer::Text ToBuffer(const TStringW& text);
TStringW FromBuffer(const EditBuffer::Text& text);

}  // namespace widgets
