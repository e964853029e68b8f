// ZmlButtonKindOf<Face>: the base of markup windows over a toolkit button kind that holds a
// position (the fill bar over the position button, the spin button over the radial knob): the
// kind is made below the window in the same outer object, draws through the faces the window
// overrides, and is reached for the operations the window forwards.
//
// Threading, ownership: as ZmlWindowCore.
#pragma once

#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/xml/IXmlElement.h"
#include "toolkit/widgets/ButtonBase.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/widgets/ZmlWindow.h"

template <class Face>
class ZmlButtonKindOf : public ZmlWindowOf<ButtonBaseOf<Face>> {
 public:
  ZmlButtonKindOf(const Guid* kind, const Guid& faceId, IQorObject* outer)
      : ZmlWindowOf<ButtonBaseOf<Face>>(kind, outer), m_faceId(faceId) {}

  void* GetInterface(const Guid& iid) override {
    if (iid == m_faceId) return static_cast<Face*>(this);
    return ZmlWindowOf<ButtonBaseOf<Face>>::GetInterface(iid);
  }
  // The window's own image is drawn with the kind's face (its drawing hook).
  bool Draw(ISurface* target, const DrawContext* context) override {
    return ButtonBaseOf<Face>::Draw(target, context);
  }
  // Where the definition's hit style says nothing, the window takes the press, as a button does.
  uint32_t HitTest(const TPoint* point) override {
    const uint32_t hit = this->HitTestLook(point);
    return hit ? hit : ButtonBaseOf<Face>::HitTest(point);
  }
  // The kind below turns the face into its drawing hook.
  bool DrawFace(ISurface* target, const ButtonFadeState* state) override {
    IButton* below = this->Below();
    return below && below->DrawFace(target, state);
  }

 protected:
  // The toolkit's kind below this window (not counted), or null.
  Face* Lower() {
    IExtensionHost* host = this->Host();
    void* below = nullptr;
    if (!host || host->QueryInterface(m_faceId, &below, false, static_cast<Face*>(this)) != kOk) return nullptr;
    return static_cast<Face*>(below);
  }
  // At the attach: default_delay (150 ms unless given) as the fade duration, hover (and, with
  // toggle, toggle) as the button's flags.
  void ApplyButtonAttributes(bool withToggle) {
    uint32_t delay = 150;
    bool hover = false, toggle = false;
    IZmlWindowDefinition* definition = this->Definition();
    if (IXmlElement* element = definition ? definition->GetPropertyElement() : nullptr) {
      const TString<unsigned short> text = ZmlAttributeText(element, "default_delay");
      uint32_t read = 0;
      if (!text.IsEmpty() && ReadTextUnsigned(text, &read) > 0) delay = read;
      hover = CompareTextWithA(ZmlAttributeText(element, "hover"), "true", TextCase::Ignore) == 0;
      toggle = CompareTextWithA(ZmlAttributeText(element, "toggle"), "true", TextCase::Ignore) == 0;
    }
    this->SetFadeDuration(static_cast<int32_t>(delay));
    zml_properties::SetInteger(this, "button_hover", hover ? 1 : 0);
    if (withToggle) zml_properties::SetInteger(this, "button_toggle", toggle ? 1 : 0);
  }

 private:
  const Guid m_faceId;
};
