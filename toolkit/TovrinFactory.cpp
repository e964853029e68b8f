#include "toolkit/TovrinFactory.h"

#include <iterator>

#include "platform/art/LibArt.h"

#include "toolkit/Clipboard.h"
#include "toolkit/IClipboard.h"
#include "toolkit/IRegion.h"
#include "toolkit/IWindowList.h"
#include "toolkit/Toolkit.h"
#include "toolkit/WindowList.h"
#include "toolkit/regions/Region.h"

namespace {

// One row per interface the factory serves, in the order they are compared. Shared rows hand out
// the library's one object with one more reference; per-request rows make a new object for every
// call.
struct FactoryRow {
  const Guid* iid;
  int (*make)(void** out, IQorObject* outer);
};

template <class Object, class Interface>
int Shared(void** out, IQorObject*) {
  Interface* face = &Object::Instance();
  face->AddRef();
  *out = face;
  return kOk;
}

int NewRegion(void** out, IQorObject*) { return HandOutNew<Region, IRegion>(out, RegionLocking::Locked); }

const FactoryRow kRows[] = {
    {&IID_Toolkit, &Shared<Toolkit, IToolkit>},
    {&IID_WindowList, &Shared<WindowList, IWindowList>},
    {&IID_Region, &NewRegion},
    {&IID_Clipboard, &Shared<Clipboard, IClipboard>},
};

}  // namespace

int CreateTovrinObject(const ComponentClass&, const Guid& iid, void** out, IQorObject* outer) {
  for (const FactoryRow& row : kRows)
    if (*row.iid == iid) return row.make(out, outer);
  return kErrUnknownType;
}

void TovrinTeardown() {
  WindowList::Instance().ClearGlobalProperties();
  platform::libart::Unbind();
}
