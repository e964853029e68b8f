#include "gui/windows/ViewerWindow.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "gui/app/PrefsPagePackage.h"
#include "gui/windows/PlayerElements.h"
#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace gui {

namespace {

constexpr char16_t kContentWindow[] = u"VisViewerVisWindow";
// How the content is attached: a child in the viewer's own toolkit window.
constexpr uint32_t kChildAttach = 3;

}  // namespace

ViewerWindow::ViewerWindow() : ElementBase(&IID_Element, nullptr) {}

int ViewerWindow::Create(const Guid& iid, void** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_ComponentWindow) return kErrUnknownType;
  void* made = nullptr;
  const int rc = HandOutElement<ViewerWindow, IElement>(&made);
  if (rc != kOk) return rc;
  // The host's one reference goes with the element face; the answer takes its own.
  QorPtr<IElement> element(static_cast<IElement*>(made));
  return element->QueryInterface(IID_ComponentWindow, out, true, nullptr);
}

void* ViewerWindow::GetInterface(const Guid& iid) {
  if (iid == IID_ComponentWindow) return static_cast<IComponentWindow*>(&m_component);
  return ElementBase::GetInterface(iid);
}

int32_t ViewerWindow::Notify(int32_t code, intptr_t value) {
  // The viewer's extent clips what it holds to its outline.
  if (code == kNotifyInserted && value) reinterpret_cast<ElementEvent*>(value)->flags |= kFlagExtentOutline;
  const int32_t answer = ElementBase::Notify(code, value);
  // The content is made once the viewer stands in a window it can join.
  if (code == kNotifyAttached && !m_content) OpenContent();
  if (code == kNotifyDetached) m_content.Reset();
  return answer;
}

void ViewerWindow::OpenContent() {
  QorPtr<IQuarnGui> gui;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) != kOk || !gui) return;
  TString<unsigned short> directory;
  gui->GetAppDirectory(&directory);
  PrefsPageSource source;
  if (!OpenPrefsPagePackage(directory, TString<unsigned short>(W(kContentWindow)), &source)) return;
  IElement* made = nullptr;
  gui->CreateInterfaceWindow(&made, source.archive.Get(), source.dialogs, source.packageId.Chars(),
                             source.pageName.Chars(), static_cast<IElement*>(this), kChildAttach, nullptr);
  m_content = QorPtr<IElement>(made);
}

// The style step: the border offsets of the interface the viewer is shown in.
bool ViewerWindow::Component::Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short*) {
  if (!interfaceDefinition) return false;
  IXmlElement* found = nullptr;
  if (interfaceDefinition->FindProperty(W(u"ZB2_ViewerWindow"), &found) != kOk) found = nullptr;
  QorPtr<IXmlElement> set(found);  // handed out counted
  ReadBorderOffsets(interfaceDefinition, set.Get(), m_outer->m_border);
  return true;
}

}  // namespace gui
