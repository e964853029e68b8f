#include "zml/widgets/ZmlWindowClasses.h"

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/widgets/ZmlTextDisplay.h"
#include "zml/widgets/ZmlWindow.h"

namespace {

// "Generic": the plain markup window.
class GenericWindowClass final : public QorObject<GenericWindowClass, IZmlWindowClass> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  IElement* CreateWindow(IExtensionHost* host) override { return MakeZmlWindow<ZmlWindow>(host); }
  IElement* Configure(IElement* window, IZmlWindowDefinition* definition,
                      IZmlInterfaceDefinition* interfaceDefinition) override {
    ZmlWindowCore* markup = ZmlWindowCore::From(window);
    if (!markup) return nullptr;
    markup->Configure(definition, interfaceDefinition);
    return window;
  }

 private:
  friend QorObject;
  ~GenericWindowClass() = default;
};

// "TextDisplay": one text, scrolled when it does not fit.
class TextDisplayClass final : public QorObject<TextDisplayClass, IZmlWindowClass> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  IElement* CreateWindow(IExtensionHost* host) override { return MakeZmlWindow<ZmlTextDisplay>(host); }
  IElement* Configure(IElement* window, IZmlWindowDefinition* definition,
                      IZmlInterfaceDefinition* interfaceDefinition) override {
    // Only a text display answers its text face: a window of another type is refused.
    void* face = nullptr;
    ZmlWindowCore* markup = ZmlWindowCore::From(window);
    if (!markup || window->QueryInterface(IID_TextDisplay, &face, false, nullptr) != kOk) return nullptr;
    markup->Configure(definition, interfaceDefinition);
    return window;
  }

 private:
  friend QorObject;
  ~TextDisplayClass() = default;
};

template <class Class>
IZmlWindowClass* NewClass() {
  auto* made = new (std::nothrow) Class;
  if (made) made->AddRef();
  return made;
}

}  // namespace

IZmlWindowClass* NewZmlWindowTypeClass(const Guid& type) {
  if (type == CLSID_ZmlGenericWindow) return NewClass<GenericWindowClass>();
  if (type == CLSID_ZmlTextDisplayWindow) return NewClass<TextDisplayClass>();
  return nullptr;
}
