// ZmlButton and ZmlDlgCheckBox: the window types "Button" and "DlgCheckBox", markup windows over
// the toolkit's button (IButton), which keeps the state, fades between faces and turns presses
// into clicks (notification 5, which runs "OnClick"). The markup side draws the definition's state
// images with the button's face weights and a caption, and gives scripts the button methods
// (SetText, SetButtonState, GetButtonState, Get/SetToggle, Get/SetHover) beside the 42 window
// methods.
//
// The check box is a toggling button that draws its box (the state images) and its caption in two
// rectangles of its own, each an alignment and an offset over the window.
//
// Threading: SetText from script threads while the window's thread draws; the caption is guarded
// by the text lock. Everything else is written at configuration or is the toolkit button's.
//
// Ownership: as ZmlWindowCore.
#pragma once

#include "framework/foundation/CriticalSection.h"
#include "surface/IFont.h"
#include "toolkit/widgets/ButtonBase.h"
#include "zml/widgets/ZmlWindow.h"

namespace zml_button_methods {
// GetHover and SetHover ("button_hover" of the element), as every button kind has them.
void RegisterHover(IScriptObject* script, IElement* element);
}  // namespace zml_button_methods

class ZmlButton : public ZmlWindowOf<ButtonBase> {
 public:
  explicit ZmlButton(IQorObject* outer);

  // Builds the button with its class name and methods: SetText only when it stands alone.
  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;
  void SetText(const TString<unsigned short>& text);

  bool Draw(ISurface* target, const DrawContext* context) override { return ButtonBase::Draw(target, context); }
  uint32_t HitTest(const TPoint* point) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* state) override;

 protected:
  // The attributes both types share (the caption, its look, the delay, hover) and the ones of a
  // button alone.
  void ReadCommon(IXmlElement* element, IZmlInterfaceDefinition* interfaceDefinition);
  // The state count from the definition's "state*" styles, the delay, hover and toggle.
  void ApplyButtonSettings(IZmlWindowDefinition* definition, bool toggle);
  // Where the box and the caption go in a window of that rectangle.
  virtual TRect BoxRect(const TRect& window) { return window; }
  virtual TRect CaptionRect(const TRect& window);
  // Draws the caption into rect; true when it drew.
  bool DrawCaption(ISurface* target, const TRect& rect);

  bool m_standAlone;
  CriticalSection m_textLock;
  TString<unsigned short> m_text;
  uint32_t m_layout = 10;  // centred both ways
  uint32_t m_colour = 0xFF000000u;
  FontDesc m_font;
  TRect m_textOffsets{0, 0, 0, 0};
  uint32_t m_delay = 150;
  bool m_hover = false;
};

class ZmlDlgCheckBox final : public ZmlButton {
 public:
  explicit ZmlDlgCheckBox(IQorObject* outer);

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* state) override;

  // A rectangle placed over the window's: each edge the window's extent times the alignment plus
  // the offset, truncated toward zero.
  static TRect Place(const TRect& window, const TRectF& alignment, const TRectF& offset);

 private:
  TRect BoxRect(const TRect& window) override { return Place(window, m_boxAlignment, m_boxOffset); }
  TRect CaptionRect(const TRect& window) override { return Place(window, m_textAlignment, m_textOffset); }

  TRectF m_boxOffset{0, 0, 0, 0};
  TRectF m_boxAlignment{0, 0, 0, 0};
  TRectF m_textOffset{0, 0, 0, 0};
  TRectF m_textAlignment{0, 0, 0, 0};
};
