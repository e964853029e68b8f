/*
 * Publishes one component class from a loadable library. The table ties CLSID_ProbeWindowType to
 * CreateProbe, which hands out a new ProbeClass when asked for IZmlWindowClass.
 */
#include "testsupport/zml/ProbeWindowType.h"

#include "framework/foundation/ComponentLibrary.h"
#include "zml/markup/IZmlWindowClass.h"

namespace {

class ProbeClass final : public QorObject<ProbeClass, IZmlWindowClass> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  IElement* CreateWindow(IExtensionHost*) override { return nullptr; }
  IElement* Configure(IElement* window, IZmlWindowDefinition*, IZmlInterfaceDefinition*) override { return window; }

 private:
  friend QorObject;
  ~ProbeClass() = default;
};

int CreateProbe(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  // *out is already null here, so a refused interface leaves the caller no stale pointer.
  if (iid != IID_ZmlWindowClass) return kErrUnknownType;
  return HandOutNew<ProbeClass, IZmlWindowClass>(out);
}

const ComponentClass kClasses[] = {{CLSID_ProbeWindowType, "probe window type", nullptr, &CreateProbe}};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
