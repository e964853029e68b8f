/*
 * Shows one list or menu item as a button-like child element. A container makes an entry through
 * NewItemEntry, gets back to the class from a plain element with AsItemEntry, fills it with
 * SetRecord and then hands it to AttachEntry. From then on DrawFace passes the drawing to the
 * item, using the copied position flags and index. The copy is given up when the entry is
 * detached, so a new SetRecord is needed before it can draw again.
 */
#include "toolkit/lists/ItemEntry.h"

#include "surface/ISurface.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace lists {

namespace {

constexpr uint32_t kEntryLayer = 3;
// Bits of an item's style word that are no flags of its entry: bit 0 (the entry is always shown)
// and the top byte (the item's own bits, the submenu mark among them).
constexpr uint32_t kStyleNotFlags = 0xFF000001;

}  // namespace

ItemEntry::~ItemEntry() { DropItem(); }

void ItemEntry::DropItem() {
  if (m_item) m_item->Release();
  m_item = nullptr;
}

void* ItemEntry::GetInterface(const Guid& iid) {
  if (iid == IID_MenuElement) return static_cast<IButton*>(this);
  return ButtonBase::GetInterface(iid);
}

int32_t ItemEntry::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyDetached) DropItem();
  return ButtonBase::Notify(code, value);
}

bool ItemEntry::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  if (!m_item || !target) return false;
  TRect bounds{0, 0, 0, 0};
  target->GetBounds(&bounds);
  m_item->Draw(&bounds, target, fade, this, m_positionFlags, m_index);
  return true;
}

// The new item is counted before the old one is dropped. Setting the same item again therefore
// cannot free it in between.
void ItemEntry::SetRecord(const ItemRecord& record) {
  if (record.item) record.item->AddRef();
  DropItem();
  m_item = record.item;
  m_cell = record.cell;
  m_index = record.index;
  m_positionFlags = record.positionFlags;
}

IElement* NewItemEntry(QCreateInstanceProc create) {
  void* out = nullptr;
  if (HandOutElement<ItemEntry, IButton>(&out, nullptr, create) != kOk) return nullptr;
  return static_cast<IButton*>(out);
}

ItemEntry* AsItemEntry(IElement* element) {
  void* face = nullptr;
  if (!element || element->QueryInterface(IID_MenuElement, &face, false, nullptr) != kOk || !face) return nullptr;
  // GetInterface hands out an IButton pointer as void, so the way back must go through IButton
  // first to land on the right address.
  return static_cast<ItemEntry*>(static_cast<IButton*>(face));
}

bool AttachEntry(IElement* container, IElement* entry, const ItemRecord& record) {
  ElementEvent attach{};
  attach.parent = container;
  attach.rect = record.cell;
  // The mask keeps bits 1 to 23: a style of 0x02000011 gives 0x00000010, and then the shown flag
  // is added. The record must hold an item, since it is used without a check.
  attach.flags = (record.item->GetStyle(record.positionFlags) & ~kStyleNotFlags) | kFlagShownRequested;
  attach.attachFlags = kEntryLayer;
  attach.value = record.item->GetId();
  return entry->HandleEvent(kEventAttach, 0, 0, &attach, nullptr, 0, 0);
}

int32_t FadeDuration(IElement* element) {
  return widgets::IntegerOr(element, "fade_duration", widgets::Lookup::kUpward, 0);
}

}  // namespace lists
