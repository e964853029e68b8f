// The markup library's entry points.
#include "framework/foundation/ComponentLibrary.h"
#include "zml/IZmlModule.h"
#include "zml/ZmlModule.h"

namespace {

int CreateFromTable(const ComponentClass&, const Guid& iid, void** out, IQorObject* outer) {
  return CreateZmlObject(iid, out, outer);
}

const ComponentClass kClasses[] = {
    {CLSID_ZmlModule, "zml", nullptr, &CreateFromTable},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &ZmlTeardown)
