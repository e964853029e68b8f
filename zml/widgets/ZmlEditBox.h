// ZmlEditBox: the window type "EditBox", the single-line text entry of skins. The toolkit's edit
// element (IEditElement), made below this window in the same host, does the editing, caret,
// selection, clipboard, context menu and, with "secret", the masking; the window reads its
// attributes, draws its background from the image styles "background_inactive" and
// "background_active" (the toolkit's own without them), paints the caret and the selection in its
// own colours, gives scripts GetText and SetText and runs "OnEditSend" when the user sends the
// text (Enter).
//
// Text typed into the box is outside text: GetText hands it to scripts marked so (it never runs
// and never names an object) and, in a secret box, marked secret as well, so that no report or log
// writes it.
//
// Threading: as ZmlWindowCore; the colours and images are written only while configuring, the
// text is the edit element's, guarded there.
//
// Ownership: as ZmlWindowCore; the window holds one reference on each background image.
#pragma once

#include <cstdint>

#include "toolkit/IEditElement.h"
#include "zml/widgets/ZmlWindow.h"

class ZmlEditBox final : public ZmlWindowOf<ElementBaseOf<IEditElement>> {
 public:
  explicit ZmlEditBox(IQorObject* outer);
  ~ZmlEditBox() override;

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;

  void* GetInterface(const Guid& iid) override;
  uint32_t HitTest(const TPoint* point) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  bool Draw(ISurface* target, const DrawContext* context) override;

  // The edit element's, forwarded.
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
  void SetCaretBlink(int32_t periodMs, double duty) override;
  void GetCaretBlink(int32_t* periodMs, double* duty) override;
  bool ShowContextMenu(const TPoint* point) override;
  void SetText(const TStringW& text, bool caretToEnd) override;
  void GetText(TStringW* out) override;
  intptr_t SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void GetMargins(TRect* out) override;

  // The window's own drawing hooks.
  bool DrawCaret(ISurface* target, const TRect* rect, double blink) override;
  bool DrawSelection(ISurface* target, const TRect* rect, double alpha) override;
  bool DrawBackground(ISurface* target, bool focused, double alpha) override;

  // Each channel of the caret colour at blink level b (0..1): b x on + (1 - b) x off, truncated.
  static uint32_t CaretColour(uint32_t on, uint32_t off, double b);
  // Whether the box masks its text.
  bool IsSecret();

 private:
  // The edit element below this window (not counted), or null.
  IEditElement* Edit();
  void ReleaseImages();

  IZmlImageStyle* m_inactive = nullptr;  // counted
  IZmlImageStyle* m_active = nullptr;    // counted
  uint32_t m_caretOn = 0xFF00FFFFu;
  uint32_t m_caretOff = 0;
  uint32_t m_selection = 0x80FFFF00u;
};
