/*
 * Runs a drop-down window whose items and current index stay in the toolkit's picker below, while
 * the window keeps the images, the look table and the next item id. Build registers the script
 * callbacks with the window as their context, and Configure refills the looks from a definition. A
 * script call finds the window through that context and reaches the items through Items; a changed
 * item is shown by Changed, which redraws. A choice travels the other way, through Notify to the
 * base and then to the event script. The forwarding methods give a neutral answer when the
 * toolkit's picker is absent, and the callbacks build on that.
 */
#include "zml/widgets/ZmlPicker.h"

#include "framework/foundation/ScriptArguments.h"
#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlButton.h"
#include "zml/widgets/ZmlMethodRows.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using zml_item_methods::Text;
namespace items = zml_item_methods;

// Reads the context back as ItemOwner, the type it was registered as, and only then casts down.
// The window has two bases, so its ItemOwner face can lie at another address than the window
// itself.
ZmlPicker* PickerOf(const ScriptCallContext* context) {
  return static_cast<ZmlPicker*>(zml_method_rows::ContextOf<items::ItemOwner>(context));
}

// The current item, or null when there is none.
IZmlMenuItem* Current(ZmlPicker* picker) {
  const int32_t index = picker->GetSelection();
  return index < 0 ? nullptr : items::ItemAt(picker->Items(), static_cast<uint32_t>(index));
}

int GetCurrentItem(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  IZmlMenuItem* item = Current(PickerOf(context));
  if (!item) return zml_window_methods::kScriptQuietFailure;
  items::WriteItemValue(item, context->result);
  return kOk;
}

// With no current item this still succeeds and writes the negative index as text, such as "-1",
// where GetCurrentItem fails quietly.
int GetCurrentItemIndex(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  zml_values::SetResult(context, zml_values::Format("%d", PickerOf(context)->GetSelection()));
  return kOk;
}

int SetCurrentItem(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context) != 1) return kScriptBadArguments;
  Text text;
  IScriptObject* data = nullptr;
  items::ReadValue(items::Argument(context, 0), &text, &data);
  // Refused before the item is touched, so a call without text changes neither the text nor the
  // attachment.
  if (text.IsEmpty()) return items::Report(context, items::kNoText);
  ZmlPicker* picker = PickerOf(context);
  IZmlMenuItem* item = Current(picker);
  if (!item) return zml_window_methods::kScriptQuietFailure;
  // The current item is edited in place and keeps its index. The attachment is set on each call,
  // to null when the argument brought no object.
  item->SetText(text);
  item->SetAttachment(data);
  picker->Changed(picker->GetSelection());
  zml_values::SetResult(context, "set");
  return kOk;
}

int SetCurrentItemIndex(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context) != 1) return kScriptBadArguments;
  uint32_t index = 0;
  if (!items::ReadIndex(items::Argument(context, 0), &index)) return items::Report(context, items::kNotAnIndex);
  // An index at or past the count leaves the current item (the toolkit compares unsigned).
  const int32_t answer = PickerOf(context)->SetSelection(static_cast<int32_t>(index));
  // A negative answer is a failure, among them the -1 that SetSelection gives without a toolkit
  // picker. The script is told the text for that code, or "unknown error" when there is none.
  if (answer < 0) {
    Text message;
    if (!markup_services::ErrorText(answer, message)) message = Text(TString<char>("unknown error"));
    ReportScriptError(context, message);
    return kScriptReported;
  }
  return kOk;
}

constexpr zml_method_rows::Row kMethods[] = {
    {u"GetCurrentItem", &GetCurrentItem, 0}, {u"GetCurrentItemIndex", &GetCurrentItemIndex, 0},
    {u"SetCurrentItem", &SetCurrentItem, 0}, {u"SetCurrentItemIndex", &SetCurrentItemIndex, 0},
    {u"GetItem", &items::GetItem, 0},        {u"SetItem", &items::SetItem, 0},
    {u"AddItem", &items::AddItem, 0},        {u"InsertItem", &items::InsertItem, 0},
    {u"RemoveItem", &items::RemoveItem, 0},  {u"GetItems", &items::GetItems, 0},
    {u"SetItems", &items::SetItems, 0},
};

// Takes over the reference that comes with found and adds none; passing null just empties the
// slot.
void Replace(IZmlImageStyle*& held, IZmlImageStyle* found) {
  if (held) held->Release();
  held = found;
}

bool DrawBackground(IZmlImageStyle* image, ISurface* target, IElement* element) {
  if (!image || !target) return false;
  // Starts at zero, so the rectangle is empty if the query writes nothing.
  TPoint size{0, 0};
  element->QueryInfo(kInfoContentSize, &size, sizeof size);
  const TRect rect{0, 0, size.x, size.y};
  return image->Draw(&rect, target, 1, &kZmlPlainDrawState, 1.0f);
}

}  // namespace

ZmlPicker::ZmlPicker(IQorObject* outer) : ZmlButtonKindOf<IPickerMenu>(&IID_PickerMenu, IID_PickerMenu, outer) {
  items::ResetLooks(m_looks, kZmlItemPositionLooks);
}

// The toolkit's picker below (and its items, which point into the look table) may already be gone
// while the host takes its parts down, and nothing draws them any more: they are left alone here.
ZmlPicker::~ZmlPicker() { ReleaseImages(); }

// Leaves the slots null and the looks reset, so it can run repeatedly: at each Configure and once
// more in the destructor.
void ZmlPicker::ReleaseImages() {
  Replace(m_menuBackground, nullptr);
  Replace(m_pickerBackground, nullptr);
  items::ResetLooks(m_looks, kZmlItemPositionLooks);
}

int ZmlPicker::Build() {
  const int rc = ZmlWindowOf<ButtonBaseOf<IPickerMenu>>::Build(u"ZML_Picker");
  // Without a script object the window still counts as built, but it gets no methods.
  if (rc != kOk || !Script()) return rc;
  Script()->SetReadOnly(false);
  zml_button_methods::RegisterHover(Script(), this);
  zml_window_methods::Register(this);
  // The cast must match the type PickerOf reads, because the table carries the context as an
  // untyped pointer.
  zml_method_rows::Register(Script(), kMethods, u"/zml/help/picker/", static_cast<items::ItemOwner*>(this));
  return kOk;
}

void ZmlPicker::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  // The items point into the look table, so they are removed before ReleaseImages resets it.
  if (IItemCollection* list = Items()) list->RemoveAll();
  m_shadow = true;
  ReleaseImages();
  IXmlElement* element = nullptr;
  if (definition) {
    AddDockPoints(definition);
    BindScripts(definition);
    element = definition->GetPropertyElement();
    Replace(m_menuBackground, items::NamedImage(element, "img_menu_background", interfaceDefinition));
    Replace(m_pickerBackground, items::NamedImage(element, "img_picker_background", interfaceDefinition));
    items::ReadLookImages(element, interfaceDefinition, "img_item", m_looks);
  }
  items::ReadLookTexts(element, interfaceDefinition, this, m_looks, kZmlItemPositionLooks, &m_fadeDuration, &m_shadow);
}

bool ZmlPicker::Draw(ISurface* target, const DrawContext* context) {
  const bool drew = DrawBackground(m_pickerBackground, target, this);
  const bool inner = ButtonBaseOf<IPickerMenu>::Draw(target, context);
  // Both layers are drawn before the answers are joined; one || over the two calls would skip the
  // inner drawing once the background had succeeded.
  return drew || inner;
}

// The size comes from the popup, not from the picker, so the image fills the popup's own content
// area.
bool ZmlPicker::DrawMenuBackground(IMenu* dropdown, ISurface* target, const DrawContext*) {
  return dropdown && DrawBackground(m_menuBackground, target, dropdown);
}

// The base handles the code first, and its answer is returned whatever the script does. A chosen
// value of 2 reaches the script as the text "2".
int32_t ZmlPicker::Notify(int32_t code, intptr_t value) {
  const int32_t answer = ZmlWindowOf<ButtonBaseOf<IPickerMenu>>::Notify(code, value);
  if (code == kNotifyItemChosen && Script()) {
    QorPtr<IScriptObject> params = zml_values::Texts({zml_values::Format("%d", static_cast<int32_t>(value))});
    RunEventScript("OnItemSelected", CallerWith(params.Get()).Get());
  }
  return answer;
}

IItemCollection* ZmlPicker::Items() {
  IMenu* menu = GetMenu();
  return menu ? static_cast<IItemCollection*>(menu) : nullptr;
}

// Ids start at 1 and rise by one for each item made; Configure does not restart them, so items
// made after it do not repeat earlier ids.
QorPtr<IZmlMenuItem> ZmlPicker::NewItem(const Text& text, IScriptObject* data) {
  return items::MakeItem(text, m_looks, m_nextId++, false, m_shadow, data);
}

// The index is ignored: a change to one item redraws the whole picker.
void ZmlPicker::Changed(int32_t) { Redraw(); }

IMenu* ZmlPicker::GetMenu() {
  IPickerMenu* p = Picker();
  return p ? p->GetMenu() : nullptr;
}
bool ZmlPicker::Redraw() {
  IPickerMenu* p = Picker();
  return p && p->Redraw();
}
// The -1 makes Current answer null, so a missing toolkit picker looks to scripts like an empty
// selection.
int32_t ZmlPicker::GetSelection() {
  IPickerMenu* p = Picker();
  return p ? p->GetSelection() : -1;
}
int32_t ZmlPicker::SetSelection(int32_t index) {
  IPickerMenu* p = Picker();
  return p ? p->SetSelection(index) : -1;
}
bool ZmlPicker::SetValue(int32_t value) {
  IPickerMenu* p = Picker();
  return p && p->SetValue(value);
}
int32_t ZmlPicker::GetValue() {
  IPickerMenu* p = Picker();
  return p ? p->GetValue() : 0;
}
