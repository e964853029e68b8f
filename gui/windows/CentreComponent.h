// CentreComponent: the face by which a display window shows a window in its centre
// (IComponentWindow): titled by the owner's kComponentTitle, with an empty subtitle, no band size of
// its own, inset by the owner's ComponentBorder(out four offsets: left, top, right, bottom), and
// opened with any interface definition. An owner that says more (a subtitle, a style step at Open)
// derives from it and overrides that operation. The owner lets it in as a friend.
//
// ReadBorderOffsets: the offsets that the rectangle named by the set's "rect_borderoffset" gives
// (unchanged when the set names none, or the interface has no such rectangle).
//
// Threading: as the owner's. Ownership: the face lives inside its owner and forwards its counts.
#pragma once

#include <cstdint>

#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TString.h"
#include "gui/IComponentWindow.h"
#include "gui/windows/PlayerElements.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace gui {

template <class Owner>
class CentreComponent : public ForwardingFace<Owner, IComponentWindow> {
 public:
  using ForwardingFace<Owner, IComponentWindow>::ForwardingFace;
  int32_t Reserved() override { return 0; }
  TString<unsigned short>* GetTitle(TString<unsigned short>* out) override {
    *out = TString<unsigned short>(W(Owner::kComponentTitle));
    return out;
  }
  TString<unsigned short>* GetSubtitle(TString<unsigned short>* out) override {
    *out = TString<unsigned short>();
    return out;
  }
  int32_t GetKind() override { return kComponentCentre; }
  int32_t GetSize() override { return 0; }
  int32_t* GetBorderOffsets(int32_t* out) override {
    this->m_outer->ComponentBorder(out);
    return out;
  }
  bool Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short*) override {
    return interfaceDefinition != nullptr;
  }
};

inline void ReadBorderOffsets(IZmlInterfaceDefinition* interface, IXmlElement* set, int32_t out[4]) {
  const TString<unsigned short> name = ElementAttribute(set, "rect_borderoffset");
  TRectF r{0, 0, 0, 0};
  if (name.IsEmpty() || !interface || interface->FindRect(name.Chars(), &r) < 0) return;
  out[0] = int32_t(r.left);
  out[1] = int32_t(r.top);
  out[2] = int32_t(r.right);
  out[3] = int32_t(r.bottom);
}

}  // namespace gui
