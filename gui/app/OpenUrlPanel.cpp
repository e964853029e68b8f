/*
 * Draws a row for typing a stream address and opens what is typed. The constructor makes the entry
 * line and the one-item button list but leaves them unattached; the panel's first attach
 * notification hangs them in. Their notifications come back through ChildNotify, where a chosen
 * item, Enter or the dialog's canned click ends in OpenTyped. Label and hint are not elements:
 * Draw paints them itself.
 */
#include "gui/app/OpenUrlPanel.h"

#include "framework/foundation/QorClient.h"
#include "gui/app/DialogMethods.h"
#include "gui/app/QuarnGui.h"
#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "toolkit/IMenuItem.h"
#include "toolkit/IToolkit.h"

namespace gui {

namespace {

// The row: the label, the line and the button side by side; the hint in two lines below.
constexpr TRect kLabel{0, 4, 70, 28};
constexpr TRect kLine{74, 4, 290, 28};
constexpr TRect kButton{296, 4, 380, 28};
// The last value equals kHeight, so a taller hint needs both changed.
constexpr TRect kHint{0, 32, 380, 64};
constexpr char16_t kLabelText[] = u"Enter URL:";
constexpr char16_t kHintText[] = u"Type the address of a stream to play,\nfor example http://radio.example.org:8000/live";
constexpr char16_t kButtonText[] = u"Open URL";
constexpr uint32_t kPanelColour = 0xFFC8C8C8;
constexpr uint32_t kTextColour = 0xFF000000;
// Text drawn blended over the panel at full opacity.
constexpr uint32_t kTextOperation = 0x1000F;
constexpr uint32_t kTextAlphaOperation = 256;
constexpr uint32_t kFullOpacity = 256;

void AttachTo(IElement* child, IElement* parent, const TRect& rect) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  record.flags = kFlagVisible | kFlagShownRequested;
  record.attachFlags = 3;
  child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

// The property arrives untyped, so its type is checked before the cast; a missing or non-object
// value gives null.
IFont* FontOf(IElement* element) {
  int32_t type = 0;
  void* value = element->GetProperty("font", &type, true, false);
  if (!value || (type != kPropertyObject && type != kPropertyCounted && type != kPropertyCountedOwned)) return nullptr;
  return static_cast<IFont*>(static_cast<IQorObject*>(value));
}

}  // namespace

OpenUrlPanel::OpenUrlPanel(QuarnGui* gui) : ElementBase(&IID_Element, nullptr), m_gui(gui) {
  if (m_gui) m_gui->AddRef();
  // Either creation may fail and leave its pointer null, which is why later code tests m_line and
  // m_open before use.
  QorClient::CreateInstance(CLSID_Tovrin, IID_EditVariant, m_line.Out(), nullptr);
  QorClient::CreateInstance(CLSID_Tovrin, IID_ItemList, m_open.Out(), nullptr);
  QorPtr<IMenuItem> item;
  if (m_open && QorClient::CreateInstance(CLSID_Tovrin, CLSID_MenuItem, item.Out(), nullptr) == kOk && item) {
    item->Init(TStringW(W(kButtonText)), 1, 0);
    m_open->AddItem(item.Get());
  }
}

bool OpenUrlPanel::Draw(ISurface* target, const DrawContext*) {
  if (!target || !target->Clear(kPanelColour)) return false;
  IFont* font = FontOf(this);
  // Without a font the cleared background alone counts as drawn.
  if (!font) return true;
  TextSize drawn{};
  for (const auto& [text, rect] : {std::pair<const char16_t*, TRect>{kLabelText, kLabel}, {kHintText, kHint}})
    font->DrawText(&drawn, target, W(text), -1, &rect, 0, kTextOperation, kTextAlphaOperation, kTextColour,
                   kFullOpacity);
  return true;
}

uint32_t OpenUrlPanel::HitTest(const TPoint*) { return kModeActive; }

int32_t OpenUrlPanel::Notify(int32_t code, intptr_t value) {
  // The children go in once the panel itself stands in the dialog's window.
  if (code == kNotifyAttached && !m_attached) AttachChildren();
  return ElementBase::Notify(code, value);
}

void OpenUrlPanel::AttachChildren() {
  // Set before the attaching, so an attach notification arriving meanwhile cannot hang the
  // children in twice.
  m_attached = true;
  if (m_line) AttachTo(m_line.Get(), this, kLine);
  if (m_open) AttachTo(m_open.Get(), this, kButton);
}

int32_t OpenUrlPanel::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // The cast gives both sides the type IElement, so the comparison is between addresses of the
  // same base.
  const bool fromList = code == kNotifyItemChosen && child == static_cast<IElement*>(m_open.Get());
  const bool entered = code == kNotifyEditEnter && child == static_cast<IElement*>(m_line.Get());
  const bool canned = code == kNotifyClick && !child && value == kOpenUrlButton;
  if (fromList || entered || canned) OpenTyped();
  return ElementBase::ChildNotify(code, child, value);
}

void OpenUrlPanel::OpenTyped() {
  if (!m_line || !m_gui) return;
  TStringW typed;
  m_line->GetText(&typed);
  // An empty line opens nothing, so pressing the button twice opens the address once.
  if (typed.IsEmpty()) return;
  OpenUrl(*m_gui.Get(), typed);
  m_line->SetText(TStringW(), true);
}

}  // namespace gui
