#include "toolkit/lists/ItemListElement.h"

#include "surface/ISurface.h"
#include "toolkit/IButton.h"
#include "toolkit/lists/ItemEntry.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace lists {

namespace {

constexpr uint32_t kListBackground = 0xFFAAAAAA;
constexpr uint32_t kNoBackground = 0x4;  // flags bit: the element paints nothing behind its children

IButton* ButtonOf(IElement* entry) {
  void* face = nullptr;
  if (!entry || entry->QueryInterface(IID_Button, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<IButton*>(face);
}

}  // namespace

bool SetContentSize(IElement* element, ItemSize size) {
  ElementChange change{};
  change.start.contentWidth = change.target.contentWidth = size.width;
  change.start.contentHeight = change.target.contentHeight = size.height;
  return element->HandleEvent(kChangeContentSize, 0, 0, &change, nullptr, 0, 0);
}

void CloseEntries(std::vector<IElement*>* shown, const std::vector<ItemRecord>& staying) {
  for (IElement* entry : *shown) {
    bool stays = false;
    for (const ItemRecord& r : staying) stays = stays || r.entry == entry;
    // An entry that stays is attached again in place; closing it first would have its detach
    // carried out after the new layout set it up, and take its item and button state with it.
    if (!stays) entry->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
    entry->Release();
  }
  shown->clear();
}

ItemListElement::ItemListElement(IQorObject* outer, QCreateInstanceProc create)
    : ElementBaseOf<IItemList>(&IID_Element, outer, create), m_create(create) {}

ItemListElement::~ItemListElement() {
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  for (IElement* e : m_shown) e->Release();
}

void* ItemListElement::GetInterface(const Guid& iid) {
  if (iid == IID_ItemList || iid == IID_Element) return static_cast<IItemList*>(this);
  return nullptr;
}

bool ItemListElement::Draw(ISurface* target, const DrawContext*) {
  if ((QueryInfo(kInfoFlags, nullptr, 0) & kNoBackground) || !target) return false;
  target->Clear(kListBackground);
  return true;
}

int32_t ItemListElement::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted) {
    // Being attached: the content size counts the entries. The entries are laid out once the list
    // is attached: their attach requests, queued before the list's own, would find no parent.
    if (auto* record = reinterpret_cast<ElementEvent*>(value)) record->flags |= kFlagContentRelative;
    m_records.ResetBatch();
  } else if (code == kNotifyAttached) {
    Layout();
  }
  return ElementBaseOf<IItemList>::Notify(code, value);
}

int32_t ItemListElement::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  if (code == kNotifyClick && child) Notify(kNotifyItemChosen, child->QueryInfo(kInfoValue, nullptr, 0));
  return ElementBaseOf<IItemList>::ChildNotify(code, child, value);
}

bool ItemListElement::IsItemSet(uint32_t index) {
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  IButton* button = ButtonOf(m_records.EntryAt(index));
  return button && button->GetState() != 0;
}

bool ItemListElement::SetItemToggled(uint32_t index, bool toggled) {
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  bool changed = false;
  IElement* entry = nullptr;
  if (!m_records.SetToggled(index, toggled, &changed, &entry)) return false;
  if (changed)
    if (IButton* button = ButtonOf(entry)) button->SetState(toggled ? 1 : 0, false);
  return true;
}

bool ItemListElement::RedrawItem(uint32_t index) {
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  IElement* entry = m_records.EntryAt(index);
  if (!entry) return false;
  entry->HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0);
  return true;
}

IElement* ItemListElement::MakeEntry(IMenuItem*) { return NewItemEntry(m_create); }

bool ItemListElement::IsAttached() { return QueryInfo(kInfoInWindow, nullptr, 0) != 0; }

void ItemListElement::CloseShownEntries() { CloseEntries(&m_shown, m_records.Records()); }

void ItemListElement::KeepToggleStates() {
  for (ItemRecord& r : m_records.Records()) {
    IButton* button = ButtonOf(r.entry);
    if (!button) continue;
    // The user toggles an entry by clicking it: its button holds the state the record must keep.
    if (button->GetState() != 0)
      r.positionFlags |= kItemToggled;
    else
      r.positionFlags &= ~uint32_t{kItemToggled};
  }
}

void ItemListElement::Layout() {
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  ++m_layouts;
  if (!m_shown.empty()) KeepToggleStates();
  CloseShownEntries();
  TPoint own{0, 0};
  QueryInfo(kInfoSize, &own, sizeof own);
  ItemSize content = m_records.MeasureItems(this, true, false, ItemSize{own.x, own.y});
  m_records.AssignPositions(false);
  int32_t fade = FadeDuration(this);
  for (const ItemRecord& r : m_records.Records()) {
    ItemEntry* entry = AsItemEntry(r.entry);
    if (!entry) continue;
    entry->SetRecord(r);
    entry->SetMode(kClickCaptured);
    entry->SetStateCount(2);  // resets the button: its toggle state comes back from the record
    entry->SetState((r.positionFlags & kItemToggled) ? 1 : 0, false);
    widgets::SetInteger(entry, "button_hover", 1);
    widgets::SetInteger(entry, "button_toggle", 1);
    entry->SetFadeDuration(fade);
    if (AttachEntry(this, r.entry, r)) {
      r.entry->AddRef();
      m_shown.push_back(r.entry);
    }
  }
  SetContentSize(this, content);
}

}  // namespace lists
