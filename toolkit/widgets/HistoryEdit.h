#pragma once
// HistoryEdit: the edit element with a history of entered lines (IEditVariant), the factory's answer
// to IID_EditVariant: a kind over the toolkit's EditElement in the same outer object, to which every
// IEditElement slot passes; its own part is the key input: Enter takes the text into the history
// (not in a secret field, whose lines are never kept), Up and Down browse it, caret at the end.
//
// Threading: as IEditElement.h; the history is used on the thread delivering keys.

#include <mutex>

#include "toolkit/IEditElement.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/widgets/EditHistory.h"

namespace widgets {

class HistoryEdit final : public ElementBaseOf<IEditElement> {
 public:
  explicit HistoryEdit(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance)
      : ElementBaseOf<IEditElement>(&IID_EditElement, outer, create) {}

  void* GetInterface(const Guid& iid) override;
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override;

  intptr_t Reserved(intptr_t value) override { return Below() ? Below()->Reserved(value) : 0; }
  bool GetSelection(int32_t* start, int32_t* end) override { return Below() && Below()->GetSelection(start, end); }
  bool SetSelection(int32_t start, int32_t end) override { return Below() && Below()->SetSelection(start, end); }
  bool ReplaceSelection(const TStringW& text, bool undoable) override {
    return Below() && Below()->ReplaceSelection(text, undoable);
  }
  bool CanUndo() override { return Below() && Below()->CanUndo(); }
  bool ClearUndo() override { return Below() && Below()->ClearUndo(); }
  bool Undo() override { return Below() && Below()->Undo(); }
  bool Copy() override { return Below() && Below()->Copy(); }
  bool Cut() override { return Below() && Below()->Cut(); }
  bool Paste() override { return Below() && Below()->Paste(); }
  bool DrawCaret(ISurface* t, const TRect* r, double a) override { return Below() && Below()->DrawCaret(t, r, a); }
  bool DrawSelection(ISurface* t, const TRect* r, double a) override {
    return Below() && Below()->DrawSelection(t, r, a);
  }
  bool DrawBackground(ISurface* t, bool f, double a) override { return Below() && Below()->DrawBackground(t, f, a); }
  void SetCaretBlink(int32_t p, double d) override {
    if (Below()) Below()->SetCaretBlink(p, d);
  }
  void GetCaretBlink(int32_t* p, double* d) override {
    if (Below()) Below()->GetCaretBlink(p, d);
  }
  bool ShowContextMenu(const TPoint* point) override { return Below() && Below()->ShowContextMenu(point); }
  void SetText(const TStringW& text, bool caretToEnd) override {
    if (Below()) Below()->SetText(text, caretToEnd);
  }
  void GetText(TStringW* out) override {
    if (Below()) Below()->GetText(out);
  }
  intptr_t SetMargins(int32_t l, int32_t t, int32_t r, int32_t b) override {
    return Below() ? Below()->SetMargins(l, t, r, b) : 0;
  }
  void GetMargins(TRect* out) override {
    if (Below()) Below()->GetMargins(out);
  }

  // The lines kept so far (for tests).
  std::vector<EditHistory::Text> Lines();

 private:
  // The next IEditElement below this one (not counted); null without one.
  IEditElement* Below();
  EditHistory::Text Current();

  std::mutex m_lock;
  EditHistory m_history;
};

}  // namespace widgets
