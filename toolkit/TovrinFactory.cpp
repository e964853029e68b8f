#include "toolkit/TovrinFactory.h"

#include <new>

#include <iterator>

#include "platform/art/LibArt.h"

#include "toolkit/IClipboard.h"
#include "toolkit/IElement.h"
#include "toolkit/IPlacement.h"
#include "toolkit/IRegion.h"
#include "toolkit/IWindow.h"
#include "toolkit/IWindowList.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/regions/Region.h"
#include "toolkit/widgets/ButtonElement.h"
#include "toolkit/widgets/PositionButton.h"
#include "toolkit/widgets/RadialKnob.h"
#include "toolkit/window/Placement.h"
#include "toolkit/window/Window.h"

namespace {

// One row per interface the factory serves, in the order they are compared. Shared rows hand out
// the library's one object with one more reference; per-request rows make a new object for every
// call.
struct FactoryRow {
  const Guid* iid;
  int (*make)(void** out, IQorObject* outer);
};

// The context's part that serves Interface.
template <class Interface, Interface& (*part)(ToolkitContext&)>
int Shared(void** out, IQorObject*) {
  Interface* face = &part(ToolkitContext::Instance());
  face->AddRef();
  *out = face;
  return kOk;
}

IToolkit& LoopOf(ToolkitContext& c) { return c.Loop(); }
IWindowList& WindowsOf(ToolkitContext& c) { return c.Windows(); }
IClipboard& ClipboardOf(ToolkitContext& c) { return c.ClipboardService(); }

int NewRegion(void** out, IQorObject*) { return HandOutNew<Region, IRegion>(out, RegionLocking::Locked); }
// An element comes back without a reference of its own: its host holds it (a new host's one
// reference goes with it when no outer object is given).
int NewElement(void** out, IQorObject* outer) { return HandOutElement<Element, IElement>(out, outer); }
// Kinds built over another toolkit element make it here, in this library, not through the
// framework (which would reach this library again as a module of its own).
int NewButton(void** out, IQorObject* outer) {
  return HandOutElement<ButtonElement, IButton>(out, outer, &CreateInTovrin);
}
// A kind built on the button sets its button up once both are made.
template <class Kind, class I>
int NewOnButton(void** out, IQorObject* outer) {
  const int rc = HandOutElement<Kind, I>(out, outer, &CreateInTovrin);
  if (rc == kOk) static_cast<Kind*>(static_cast<I*>(*out))->Assembled();
  return rc;
}
int NewPlacement(void** out, IQorObject*) { return HandOutNew<Placement, IPlacement>(out); }
// A window is born with its creator's reference (see Window's constructor).
int NewWindow(void** out, IQorObject*) {
  Window* made = new (std::nothrow) Window;
  if (out) *out = made ? static_cast<IWindow*>(made) : nullptr;
  return made ? kOk : kErrOutOfMemory;
}

const FactoryRow kRows[] = {
    {&IID_Toolkit, &Shared<IToolkit, &LoopOf>},
    {&IID_Element, &NewElement},
    {&IID_Window, &NewWindow},
    {&IID_WindowList, &Shared<IWindowList, &WindowsOf>},
    {&IID_Region, &NewRegion},
    {&IID_Placement, &NewPlacement},
    {&IID_DockPoint, &NewPlacement},
    {&IID_Clipboard, &Shared<IClipboard, &ClipboardOf>},
    {&IID_Button, &NewButton},
    {&IID_RadialKnob, &NewOnButton<RadialKnob, IRadialKnob>},
    {&IID_PositionButton, &NewOnButton<PositionButton, IPositionButton>},
};

}  // namespace

int CreateTovrinObject(const ComponentClass&, const Guid& iid, void** out, IQorObject* outer) {
  for (const FactoryRow& row : kRows)
    if (*row.iid == iid) return row.make(out, outer);
  return kErrUnknownType;
}

int CreateInTovrin(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  static const ComponentClass kRow{CLSID_Tovrin, "tovrin", nullptr, &CreateTovrinObject};
  if (!(clsid == CLSID_Tovrin)) {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  return CreateTovrinObject(kRow, iid, out, outer);
}

void TovrinTeardown() {
  ToolkitContext::Instance().Windows().ClearGlobalProperties();
  platform::libart::Unbind();
}
