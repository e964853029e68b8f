#pragma once
// ItemEntry: the child element that shows one item of a list or a menu: a kind over the toolkit's
// button (so it hovers, presses and toggles like one) that draws its face with the item's Draw and
// answers IID_MenuElement. It keeps a copy of its record (the item counted), set by each layout.
//
// AttachEntry attaches an entry as its container's child at the record's cell, shown, with layer
// type 3 and the item's id as its value (what the container reports when it is clicked).
//
// Threading: the record copy is written by the layout (under the container's lock) before the
// entry is attached, and read by the drawing on the window thread after that.

#include "toolkit/lists/ItemRecords.h"
#include "toolkit/widgets/ButtonBase.h"

namespace lists {

class ItemEntry final : public ButtonBase {
 public:
  explicit ItemEntry(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance)
      : ButtonBase(outer, create) {}
  ~ItemEntry() override;

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override;

  // The record as the layout left it (the entry field not copied); the item is held counted.
  void SetRecord(const ItemRecord& record);
  IMenuItem* Item() const { return m_item; }
  uint32_t PositionFlags() const { return m_positionFlags; }
  TRect Cell() const { return m_cell; }

 private:
  void DropItem();

  IMenuItem* m_item = nullptr;
  TRect m_cell{0, 0, 0, 0};
  int32_t m_index = 0;
  uint32_t m_positionFlags = 0;
};

// A new entry (counted) made with the given creator; null when it could not be made.
IElement* NewItemEntry(QCreateInstanceProc create);
// The entry behind an element of a container, null when the element is none.
ItemEntry* AsItemEntry(IElement* element);
// Attaches entry to container at the record's cell (event 64); the record's entry field is ignored.
bool AttachEntry(IElement* container, IElement* entry, const ItemRecord& record);
// The integer "fade_duration" of element (searching upward), 0 when missing.
int32_t FadeDuration(IElement* element);

}  // namespace lists
