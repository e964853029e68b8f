/*
 * Maps a window type ID to a class object that makes and configures windows of one C++ kind.
 * NewZmlWindowTypeClass picks the kind, NewClass instantiates the WindowClass template for it, and
 * the caller works through IZmlWindowClass: CreateWindow gives a window, and Configure then
 * applies a definition to it. The class objects keep no fields of their own, so one of them can
 * serve many windows.
 */
#include "zml/widgets/ZmlWindowClasses.h"

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/widgets/ZmlButton.h"
#include "zml/widgets/ZmlConsole.h"
#include "zml/widgets/ZmlEditBox.h"
#include "zml/widgets/ZmlFillBar.h"
#include "zml/widgets/ZmlPicker.h"
#include "zml/widgets/ZmlSelectionList.h"
#include "zml/widgets/ZmlSpinButton.h"
#include "zml/widgets/ZmlTextDisplay.h"
#include "zml/widgets/ZmlWindow.h"

namespace {

// The class object of the window type whose windows are Kind: it makes them and runs their
// Configure step on windows of that kind (a window of another kind is refused).
template <class Kind>
class WindowClass final : public QorObject<WindowClass<Kind>, IZmlWindowClass> {
 public:
  static constexpr typename QorObject<WindowClass<Kind>, IZmlWindowClass>::Face kFaces[] = {
      QorObject<WindowClass<Kind>, IZmlWindowClass>::Face::None()};
  IElement* CreateWindow(IExtensionHost* host) override { return MakeZmlWindow<Kind>(host); }
  IElement* Configure(IElement* window, IZmlWindowDefinition* definition,
                      IZmlInterfaceDefinition* interfaceDefinition) override {
    // The cast goes by the object's real type: a window that is neither a Kind nor derived from it
    // gives null here and is left untouched.
    auto* kind = dynamic_cast<Kind*>(ZmlWindowCore::From(window));
    if (!kind) return nullptr;
    kind->Configure(definition, interfaceDefinition);
    return window;
  }

 private:
  friend QorObject<WindowClass<Kind>, IZmlWindowClass>;
  ~WindowClass() = default;
};

template <class Kind>
IZmlWindowClass* NewClass() {
  // Running out of memory gives null instead of an exception, the same answer as an unknown type.
  // The AddRef is the count the caller receives and has to release.
  auto* made = new (std::nothrow) WindowClass<Kind>;
  if (made) made->AddRef();
  return made;
}

}  // namespace

IZmlWindowClass* NewZmlWindowTypeClass(const Guid& type) {
  if (type == CLSID_ZmlGenericWindow) return NewClass<ZmlWindow>();
  if (type == CLSID_ZmlTextDisplayWindow) return NewClass<ZmlTextDisplay>();
  if (type == CLSID_ZmlButtonWindow) return NewClass<ZmlButton>();
  if (type == CLSID_ZmlDlgCheckBoxWindow) return NewClass<ZmlDlgCheckBox>();
  if (type == CLSID_ZmlFillBarWindow) return NewClass<ZmlFillBar>();
  if (type == CLSID_ZmlSpinButtonWindow) return NewClass<ZmlSpinButton>();
  if (type == CLSID_ZmlEditBoxWindow) return NewClass<ZmlEditBox>();
  if (type == CLSID_ZmlConsoleWindow) return NewClass<ZmlConsole>();
  if (type == CLSID_ZmlPickerWindow) return NewClass<ZmlPicker>();
  if (type == CLSID_ZmlSelectionListWindow) return NewClass<ZmlSelectionList>();
  return nullptr;
}
