// The markup library's entry points: the module object, registered as "ZML", through which every
// object of the library is made, and the class objects of the ten built-in window types.
#include "framework/foundation/ComponentLibrary.h"
#include "zml/IZmlModule.h"
#include "zml/ZmlModule.h"
#include "zml/markup/IZmlWindowClass.h"

namespace {

int CreateFromTable(const ComponentClass&, const Guid& iid, void** out, IQorObject* outer) {
  return CreateZmlObject(iid, out, outer);
}

// A window type's class factory answers the type's class object for IID_ZmlWindowClass only.
int CreateWindowClass(const ComponentClass& row, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_ZmlWindowClass) return kErrUnknownType;
  IZmlWindowClass* made = NewZmlWindowClass(row.clsid);
  if (!made) return kErrUnknownType;
  *out = made;
  return kOk;
}

// The window types are registered without names, Console before EditBox.
const ComponentClass kClasses[] = {
    {CLSID_ZmlModule, "ZML", nullptr, &CreateFromTable},
    {CLSID_ZmlGenericWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlButtonWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlSpinButtonWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlTextDisplayWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlFillBarWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlPickerWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlSelectionListWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlDlgCheckBoxWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlConsoleWindow, nullptr, nullptr, &CreateWindowClass},
    {CLSID_ZmlEditBoxWindow, nullptr, nullptr, &CreateWindowClass},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, &ZmlTeardown)
