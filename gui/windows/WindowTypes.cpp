#include "gui/windows/WindowTypes.h"

#include <iterator>

#include "framework/foundation/QorObject.h"
#include "gui/IGuiClasses.h"
#include "gui/windows/DisplayWindows.h"
#include "gui/windows/EqualizerWindow.h"
#include "gui/windows/OnlineWindow.h"
#include "gui/windows/PlaylistWindow.h"
#include "gui/windows/PopupMenuWindow.h"
#include "gui/windows/SettingsWindow.h"
#include "gui/windows/StatusBarWindow.h"
#include "gui/windows/VisualWindow.h"
#include "toolkit/IElement.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowClass.h"

namespace gui {

namespace {

// What one window type brings: the window it makes (null while that kind is not built) and its
// own configure step (null: none; false refuses the definition).
struct WindowKind {
  const Guid* classId;
  IElement* (*make)(IExtensionHost* host);
  bool (*configure)(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);
};

const WindowKind kKinds[] = {
    {&CLSID_PopupMenuWindowType, &PopupMenuWindow::Make, &PopupMenuWindow::Configure}, {&CLSID_DisplayWindowType, &DisplayWindow::Make, &DisplayWindow::Configure},
    {&CLSID_VisualWindowType, &VisualWindow::Make, &VisualWindow::Configure}, {&CLSID_EqualizerWindowType, &EqualizerWindow::Make, &EqualizerWindow::Configure},
    {&CLSID_PlaylistWindowType, &PlaylistWindow::Make, &PlaylistWindow::Configure},  {&CLSID_FrameWindowType, &FrameWindow::Make, &FrameWindow::Configure},
    {&CLSID_StatusBarWindowType, &StatusBarWindow::Make, &StatusBarWindow::Configure}, {&CLSID_SettingsWindowType, &SettingsWindow::Make, &SettingsWindow::Configure},
    {&CLSID_OnlineWindowType, &OnlineWindow::Make, &OnlineWindow::Configure},
};

class WindowTypeObject final : public QorObject<WindowTypeObject, IZmlWindowClass> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  explicit WindowTypeObject(const WindowKind& kind) : m_kind(kind) {}

  IElement* CreateWindow(IExtensionHost* host) override { return m_kind.make ? m_kind.make(host) : nullptr; }
  IElement* Configure(IElement* window, IZmlWindowDefinition* definition,
                      IZmlInterfaceDefinition* interfaceDefinition) override {
    if (!window || !interfaceDefinition) return nullptr;
    if (m_kind.configure && !m_kind.configure(window, definition, interfaceDefinition)) return nullptr;
    // The Generic part is made inside the window's extension host, which holds it: the markup's
    // window made as the inner part of a host is handed back uncounted (its count is the host's,
    // and a Release here would take the creator's reference of the whole window).
    QorPtr<IQorObject> host;
    if (window->QueryInterface(IID_ExtensionHost, host.Out(), true, nullptr) != kOk || !host) return nullptr;
    if (!interfaceDefinition->CreateWindowInstance(host.Get(), CLSID_ZmlGenericWindow, definition)) return nullptr;
    return window;
  }

 private:
  friend QorObject;
  ~WindowTypeObject() = default;
  const WindowKind& m_kind;
};

}  // namespace

int WindowTypeCount() { return static_cast<int>(std::size(kKinds)); }

const Guid& WindowTypeClass(int index) { return *kKinds[index].classId; }

int CreateWindowTypeObject(const Guid& classId, const Guid& iid, void** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_ZmlWindowClass) return kErrUnknownType;
  for (const WindowKind& kind : kKinds)
    if (*kind.classId == classId) return HandOutNew<WindowTypeObject, IZmlWindowClass>(out, kind);
  return kErrUnknownType;
}

}  // namespace gui
