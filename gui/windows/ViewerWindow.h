// ViewerWindow: the window of the "viewer" component (CLSID_ViewerComponent), which a display
// window shows in its centre when it is asked for the component's class ID: a frame titled
// "Player" whose content is the window "VisViewerVisWindow" of the built-in dialogs package
// (gui/app/PrefsPagePackage.h), a visual window of player "default" over the whole viewer.
//
// Its border offsets come from the rectangle that the style set "ZB2_ViewerWindow" names in its
// attribute "rect_borderoffset", read from the interface it is opened on (none: all zero).
//
// Threading: the GUI thread (the display window's calls and the element's notifications).
//
// Ownership: made stand-alone (its own extension host); the content window is its child and is
// held until the viewer leaves its window.
#pragma once

#include <algorithm>

#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IComponentWindow.h"
#include "gui/windows/CentreComponent.h"
#include "toolkit/element/ElementBase.h"

namespace gui {

class ViewerWindow final : public ElementBase {
 public:
  ViewerWindow();

  // A new viewer answered as iid (only IComponentWindow is served: else kErrUnknownType).
  static int Create(const Guid& iid, void** out);

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;

 private:
  friend class CentreComponent<ViewerWindow>;
  static constexpr const char16_t* kComponentTitle = u"Player";
  void ComponentBorder(int32_t* out) const { std::copy(m_border, m_border + 4, out); }
  // Its style step at Open: the border offsets of the interface it is shown in.
  class Component final : public CentreComponent<ViewerWindow> {
   public:
    using CentreComponent::CentreComponent;
    bool Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short* parameter) override;
  };

  void OpenContent();

  Component m_component{this};
  int32_t m_border[4] = {0, 0, 0, 0};
  QorPtr<IElement> m_content;
};

}  // namespace gui
