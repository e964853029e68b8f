/*
 * Serves four player element classes from one table: a class ID finds its row, and a class object
 * is built around that row. Its constructor creates the markup's class object for the row's base
 * type once, and both later steps lean on it. Making a window puts a player element over a base
 * window; configuring finds that element again through the row's interface ID before the base type
 * has its turn.
 */
#include "gui/windows/ElementTypes.h"

#include "framework/IExtensionHost.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorObject.h"
#include "gui/IGuiClasses.h"
#include "gui/windows/PlayerElements.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/IZmlWindowDefinition.h"

namespace gui {

namespace {

// One row ties a class to its base type and its element. ownInterface must answer a PlayerElement
// pointer, because Configure casts the untyped result straight to that type.
struct ElementKind {
  const Guid* classId;
  const Guid* baseType;
  const Guid* ownInterface;
  PlayerElement* (*make)(IExtensionHost* host);
};

const ElementKind kElementKinds[] = {
    {&CLSID_TextElementType, &CLSID_ZmlTextDisplayWindow, &IID_TextElement, &MakeTextElement},
    {&CLSID_TimeDisplayElementType, &CLSID_ZmlTextDisplayWindow, &IID_TimeDisplayElement, &MakeTimeDisplayElement},
    {&CLSID_PlayerInfoElementType, &CLSID_ZmlTextDisplayWindow, &IID_PlayerInfoElement, &MakePlayerInfoElement},
    {&CLSID_ProgressBarElementType, &CLSID_ZmlFillBarWindow, &IID_ProgressBarElement, &MakeProgressBarElement},
};

class ElementTypeObject final : public QorObject<ElementTypeObject, IZmlWindowClass> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  explicit ElementTypeObject(const ElementKind& kind) : m_kind(kind) {
    void* made = nullptr;
    if (QorClient::CreateInstance(*kind.baseType, IID_ZmlWindowClass, &made, nullptr) == kOk && made)
      m_base = QorPtr<IZmlWindowClass>(static_cast<IZmlWindowClass*>(made));
  }

  IElement* CreateWindow(IExtensionHost* outer) override {
    if (!m_base) return nullptr;
    QorPtr<IElement> window(m_base->CreateWindow(outer));
    if (!window) return nullptr;
    QorPtr<IExtensionHost> host;
    // Until Detach, window still holds the base window, so an early return releases it.
    if (window->QueryInterface(IID_ExtensionHost, host.Out(), true, nullptr) != kOk || !host) return nullptr;
    PlayerElement* element = m_kind.make(host.Get());
    if (!element) return nullptr;
    // The element is now the window's outermost face; the creator's count stays the host's.
    window.Detach();
    return static_cast<IElement*>(element);
  }

  IElement* Configure(IElement* window, IZmlWindowDefinition* definition,
                      IZmlInterfaceDefinition* interfaceDefinition) override {
    if (!m_base || !window) return nullptr;
    void* own = nullptr;
    // A window that does not answer the element's interface is no error: the attributes are
    // skipped and the base type still configures it.
    if (window->QueryInterface(*m_kind.ownInterface, &own, false, nullptr) == kOk && own)
      static_cast<PlayerElement*>(own)
          ->ReadAttributes(definition ? definition->GetPropertyElement() : nullptr);
    return m_base->Configure(window, definition, interfaceDefinition);
  }

 private:
  friend QorObject;
  ~ElementTypeObject() = default;
  // Must refer to a row of the static table, not to a temporary copy.
  const ElementKind& m_kind;
  QorPtr<IZmlWindowClass> m_base;
};

}  // namespace

int CreateElementTypeObject(const Guid& classId, const Guid& iid, void** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_ZmlWindowClass) return kErrUnknownType;
  for (const ElementKind& kind : kElementKinds)
    if (*kind.classId == classId) return HandOutNew<ElementTypeObject, IZmlWindowClass>(out, kind);
  return kErrUnknownType;
}

}  // namespace gui
