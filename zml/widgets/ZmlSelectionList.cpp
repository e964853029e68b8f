/*
 * Puts a markup window in front of a toolkit item list and opens that list to scripts. The static
 * functions down to the method table are the script side: each unpacks its arguments, finds its
 * window through the call context and works through the window's IItemList methods. Those methods
 * keep no items of their own and hand each call to the list below, looked up anew by List(). Build
 * must run first, since it makes the scroll bars and registers the methods; Configure then reads
 * the looks, and the inserted notice places the bars. Clicks come back through ChildNotify as a
 * script event.
 */
#include "zml/widgets/ZmlSelectionList.h"

#include "framework/foundation/ScriptArguments.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlWindowDefinition.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/widgets/ZmlButton.h"
#include "zml/widgets/ZmlMethodRows.h"
#include "zml/widgets/ZmlScriptValues.h"
#include "zml/widgets/ZmlWindowMethods.h"

namespace {

using zml_item_methods::Text;
namespace items = zml_item_methods;

constexpr char kNoSuchText[] = "item with the specified text not found in the list";

// The context holds the ItemOwner pointer that Build registered. The cast goes down from exactly
// that base to the window, so registering a pointer of another type would yield a wrong address
// here.
ZmlSelectionList* ListOf(const ScriptCallContext* context) {
  return static_cast<ZmlSelectionList*>(zml_method_rows::ContextOf<items::ItemOwner>(context));
}

const char* TrueOrFalse(bool on) { return on ? "true" : "false"; }

// Fills the result with one entry per item, each holding two named members. A list of "Rock"
// (selected) and "Jazz" gives name "Rock", selected "true", then name "Jazz", selected "false";
// the states are texts, not booleans. Any argument is refused, and without a place for the result
// the call succeeds and does nothing.
int GetSelectionArray(ScriptCallContext* context) {
  if (zml_values::ArgumentCount(context)) return kScriptBadArguments;
  ZmlSelectionList* list = ListOf(context);
  IScriptData* result = zml_values::DataOf(context->result);
  if (!result) return kOk;
  const uint32_t count = list->GetCount();
  for (uint32_t i = 0; i < count; ++i) {
    IZmlMenuItem* item = items::ItemAt(list, i);
    // The entry is added before the item is tested, so an item that can't be fetched still takes
    // up its place and later entries keep the position of their index.
    IScriptData* entry = zml_values::DataOf(result->AddElement());
    if (!item || !entry) continue;
    const std::pair<const char16_t*, Text> members[] = {
        {u"name", *item->GetTextPtr()}, {u"selected", Text(TString<char>(TrueOrFalse(list->IsItemSet(i))))}};
    for (const auto& member : members) {
      IScriptObject* element = entry->AddElement();
      if (IScriptData* data = zml_values::DataOf(element)) {
        element->SetName(Text(W(member.first)));
        data->SetText(member.second);
      }
    }
  }
  return kOk;
}

int IsItemIndexSelected(ScriptCallContext* context) {
  uint32_t index = 0;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("U"), &index) < 0) return kScriptBadArguments;
  ZmlSelectionList* list = ListOf(context);
  // Tested before the state is asked for: IsItemSet answers false for an unselected item, which a
  // script could not tell from a bad index.
  if (index >= list->GetCount()) return items::Report(context, items::kOutOfRange);
  zml_values::SetResult(context, TrueOrFalse(list->IsItemSet(index)));
  return kOk;
}

int IsItemSelected(ScriptCallContext* context) {
  Text text;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("W"), &text) < 0) return kScriptBadArguments;
  ZmlSelectionList* list = ListOf(context);
  // A text shared by several items stands for the one index IndexOfText returns; the others are
  // not looked at.
  const int32_t index = items::IndexOfText(list, text);
  if (index < 0) return items::Report(context, kNoSuchText);
  zml_values::SetResult(context, TrueOrFalse(list->IsItemSet(static_cast<uint32_t>(index))));
  return kOk;
}

int SelectItemIndex(ScriptCallContext* context) {
  uint32_t index = 0;
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("UB"), &index, &on) < 0) return kScriptBadArguments;
  // Sets the given state and does not flip it. There is no test against the count here: the false
  // answer of SetItemToggled is what reports a bad index, and it also comes when there is no list
  // below.
  if (!ListOf(context)->SetItemToggled(index, on)) return items::Report(context, items::kOutOfRange);
  zml_values::SetResult(context, "set");
  return kOk;
}

int SelectItem(ScriptCallContext* context) {
  Text text;
  bool on = false;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WB"), &text, &on) < 0) return kScriptBadArguments;
  ZmlSelectionList* list = ListOf(context);
  const int32_t index = items::IndexOfText(list, text);
  if (index < 0) return items::Report(context, kNoSuchText);
  list->SetItemToggled(static_cast<uint32_t>(index), on);
  zml_values::SetResult(context, "set");
  return kOk;
}

constexpr zml_method_rows::Row kMethods[] = {
    {u"GetSelectionArray", &GetSelectionArray, 0},
    {u"IsItemIndexSelected", &IsItemIndexSelected, 0},
    {u"IsItemSelected", &IsItemSelected, 0},
    {u"SelectItemIndex", &SelectItemIndex, 0},
    {u"SelectItem", &SelectItem, 0},
    {u"GetItem", &items::GetItem, 0},
    {u"SetItem", &items::SetItem, 0},
    {u"AddItem", &items::AddItem, 0},
    {u"InsertItem", &items::InsertItem, 0},
    {u"RemoveItem", &items::RemoveItem, 0},
    {u"GetItems", &items::GetItems, 0},
    {u"SetItems", &items::SetItems, 0},
};

}  // namespace

ZmlSelectionList::ZmlSelectionList(IQorObject* outer) : ZmlWindowOf<ElementBaseOf<IItemList>>(&IID_ItemList, outer) {
  items::ResetLooks(m_looks, kZmlItemLooksWithOn);
}

// The toolkit's list below (and its items, which point into the look table) may already be gone
// while the host takes its parts down, and nothing draws them any more: they are left alone here.
ZmlSelectionList::~ZmlSelectionList() { ReleaseImages(); }

// Called by the destructor and at the start of each Configure. The background pointer is cleared
// along with its reference, so a second call releases nothing twice and Draw finds no background.
void ZmlSelectionList::ReleaseImages() {
  if (m_background) m_background->Release();
  m_background = nullptr;
  items::ResetLooks(m_looks, kZmlItemLooksWithOn);
}

// The bars are made before the test for a script object, so a window without one still scrolls. A
// bar that could not be made stays null and does not fail the build; Configure and PlaceScrollBars
// skip it.
int ZmlSelectionList::Build() {
  const int rc = ZmlWindowOf<ElementBaseOf<IItemList>>::Build(u"ZML_SelectionList");
  if (rc != kOk) return rc;
  m_vertical = QorPtr<IElement>(NewZmlScrollBar(false));
  m_horizontal = QorPtr<IElement>(NewZmlScrollBar(true));
  if (!Script()) return kOk;
  Script()->SetReadOnly(false);
  zml_button_methods::RegisterHover(Script(), this);
  zml_window_methods::Register(this);
  // Registered as ItemOwner, the type ListOf casts back from; the two must change together.
  zml_method_rows::Register(Script(), kMethods, u"/zml/help/selectionlist/", static_cast<items::ItemOwner*>(this));
  return kOk;
}

void ZmlSelectionList::Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) {
  // The items stay across configurations; only the looks are read anew.
  m_shadow = true;
  // Must come before the reading below, which overwrites m_background and would lose the reference
  // it holds.
  ReleaseImages();
  IXmlElement* element = nullptr;
  if (definition) {
    AddDockPoints(definition);
    BindScripts(definition);
    element = definition->GetPropertyElement();
    m_background = items::NamedImage(element, "background", interfaceDefinition);
    items::ReadLookImages(element, interfaceDefinition, "img_item_off", &m_looks[0]);
    // The "on" looks start right behind the block of position looks, so both sets share one table
    // and one index offset separates an item's two states.
    items::ReadLookImages(element, interfaceDefinition, "img_item_on", &m_looks[kZmlItemPositionLooks]);
  }
  // Runs without a definition too, with a null element, so the look table is filled in either
  // case.
  items::ReadLookTexts(element, interfaceDefinition, this, m_looks, kZmlItemLooksWithOn, &m_fadeDuration, &m_shadow);
  for (IElement* bar : {m_vertical.Get(), m_horizontal.Get()})
    if (bar) static_cast<ZmlScrollBar*>(static_cast<IScrollbar*>(bar))->ApplyStyle(interfaceDefinition, nullptr);
}

void ZmlSelectionList::PlaceScrollBars() {
  // A strip 10 pixels wide along the right edge, stopping 10 above the bottom; one 10 high along
  // the bottom, stopping 10 short of the right edge.
  const struct {
    IElement* bar;
    // Left, top, right and bottom as fractions of this window's size, to which the offsets are
    // added. In a list of 200 by 100 the vertical bar covers 190, 0 to 200, 90 and the horizontal
    // one 0, 90 to 190, 100, leaving the corner of 10 by 10 free.
    double fractions[4];
    TRect offsets;
  } kPlaces[] = {{m_vertical.Get(), {1, 0, 1, 1}, TRect{-10, 0, 0, -10}},
                 {m_horizontal.Get(), {0, 1, 1, 1}, TRect{0, -10, -10, 0}}};
  for (const auto& place : kPlaces) {
    if (!place.bar) continue;
    // Set before the attach event, so the bar knows what it scrolls by the time it is attached.
    place.bar->SetProperty("scrolldest", Face(), kPropertyObject);
    ElementEvent record{};
    record.parent = Face();
    record.rect = place.offsets;
    for (int n = 0; n < 4; ++n) record.fractions[n] = place.fractions[n];
    record.flags = 0x305;
    record.attachFlags = 4;
    place.bar->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  }
}

int32_t ZmlSelectionList::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted) PlaceScrollBars();
  return ZmlWindowOf<ElementBaseOf<IItemList>>::Notify(code, value);
}

void* ZmlSelectionList::GetInterface(const Guid& iid) {
  // The cast matters because the result travels as void*: the caller reads it as an IItemList, so
  // it has to be the address of that base.
  if (iid == IID_ItemList) return static_cast<IItemList*>(this);
  return ZmlWindowOf<ElementBaseOf<IItemList>>::GetInterface(iid);
}

bool ZmlSelectionList::Draw(ISurface* target, const DrawContext*) {
  if (!m_background || !target) return false;
  const TRect rect = ContentRect();
  return m_background->Draw(&rect, target, 1, &kZmlPlainDrawState, 1.0f);
}

int32_t ZmlSelectionList::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  const int32_t answer = ZmlWindowOf<ElementBaseOf<IItemList>>::ChildNotify(code, child, value);
  // An entry was clicked (the toolkit list has toggled it): its item's index is the event's.
  if (code == kNotifyClick && child && Script()) {
    // The entry carries the item's id, not its index, because indices shift when items are
    // inserted or removed. If the list below is gone the index is -1 and the script gets the text
    // "-1".
    const int32_t index = IndexOfId(static_cast<int32_t>(child->QueryInfo(kInfoValue, nullptr, 0)));
    QorPtr<IScriptObject> params = zml_values::Texts({zml_values::Format("%d", index)});
    RunEventScript("OnItemSelected", CallerWith(params.Get()).Get());
  }
  return answer;
}

QorPtr<IZmlMenuItem> ZmlSelectionList::NewItem(const Text& text, IScriptObject* data) {
  // Ids count up from 1 and are not reused after a removal, which keeps IndexOfId unambiguous for
  // clicks. The item is given the address of m_looks, so it shows new looks after a later
  // Configure without being remade.
  return items::MakeItem(text, m_looks, m_nextId++, true, m_shadow, data);
}

// The toolkit list lays itself out again after a change of the list; a changed item is redrawn.
void ZmlSelectionList::Changed(int32_t index) {
  if (index >= 0) RedrawItem(static_cast<uint32_t>(index));
}

// Passes this window's own IItemList face so that the search goes on below it; this window answers
// the same interface ID itself. The pointer is not counted and is fetched for each use, not
// stored.
IItemList* ZmlSelectionList::List() {
  IExtensionHost* host = Host();
  void* below = nullptr;
  if (!host || host->QueryInterface(IID_ItemList, &below, false, static_cast<IItemList*>(this)) != kOk) return nullptr;
  return static_cast<IItemList*>(below);
}

// With no list below, the forwards answer as an empty list would: a count of 0, a null item,
// false, or -1 for an index.
uint32_t ZmlSelectionList::GetCount() { return List() ? List()->GetCount() : 0; }
IMenuItem* ZmlSelectionList::GetItem(uint32_t index) { return List() ? List()->GetItem(index) : nullptr; }
bool ZmlSelectionList::SetItem(uint32_t index, IMenuItem* item) { return List() && List()->SetItem(index, item); }
void ZmlSelectionList::Update(bool begin) {
  if (IItemList* l = List()) l->Update(begin);
}
bool ZmlSelectionList::AddItem(IMenuItem* item) { return List() && List()->AddItem(item); }
int32_t ZmlSelectionList::InsertItem(uint32_t index, IMenuItem* item) {
  return List() ? List()->InsertItem(index, item) : -1;
}
bool ZmlSelectionList::RemoveItem(uint32_t index) { return List() && List()->RemoveItem(index); }
bool ZmlSelectionList::RemoveAll() { return List() && List()->RemoveAll(); }
int32_t ZmlSelectionList::IndexOfId(int32_t id) { return List() ? List()->IndexOfId(id) : -1; }
void ZmlSelectionList::SetMargins(const TRect* margins) {
  if (IItemList* l = List()) l->SetMargins(margins);
}
bool ZmlSelectionList::IsItemSet(uint32_t index) { return List() && List()->IsItemSet(index); }
bool ZmlSelectionList::SetItemToggled(uint32_t index, bool toggled) {
  return List() && List()->SetItemToggled(index, toggled);
}
bool ZmlSelectionList::RedrawItem(uint32_t index) { return List() && List()->RedrawItem(index); }
