#pragma once
// MenuElement: the toolkit's menu (IMenu.h), the factory's answer to IID_Menu: a kind over a plain
// element whose items are shown by ItemEntry children, stacked (kMenuVertical) or side by side.
//
// A popup chain: Popup attaches the root as a child of its owner with "is_popupparent" set; once
// attached the root pushes itself on the window's modal stack ("tracking"). An entry whose item has
// a submenu opens it beside the entry (the open submenu, at most one per menu) with
// "is_sublevelmenu" set; hovering another entry of a tracking menu switches the open submenu. A
// click on a plain item closes every menu of the chain and reports the item's id once to the
// root's owner (ChildNotify(kNotifyItemChosen, null, id)); a press outside (delivered to the root
// as the top modal element, with hit code 0) closes them all. A bar (neither property) stays open
// and starts tracking with its first submenu.
//
// Threading: the records and the layout under the records' lock, from any thread; the open submenu
// and the tracking flag under a small state lock that is never held while calling out.

#include <mutex>

#include "toolkit/IMenu.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/lists/ItemRecords.h"

namespace lists {

class MenuElement : public ElementBaseOf<IMenu>, private ItemRecords::Owner {
 public:
  explicit MenuElement(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  ~MenuElement() override;

  void* GetInterface(const Guid& iid) override;

  // IElement
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

  // IItemCollection
  uint32_t GetCount() override { return m_records.GetCount(); }
  IMenuItem* GetItem(uint32_t index) override { return m_records.GetItem(index); }
  bool SetItem(uint32_t index, IMenuItem* item) override { return m_records.SetItem(index, item); }
  void Update(bool begin) override { m_records.Update(begin); }
  bool AddItem(IMenuItem* item) override { return m_records.AddItem(item); }
  int32_t InsertItem(uint32_t index, IMenuItem* item) override { return m_records.InsertItem(index, item); }
  bool RemoveItem(uint32_t index) override { return m_records.RemoveItem(index); }
  bool RemoveAll() override { return m_records.RemoveAll(); }

  // IMenu
  bool Popup(IElement* owner, const TStringW& name, const TPoint* point, int32_t minWidth, uint32_t mode) override;
  bool Close() override;
  void SetMargins(const TRect* margins) override { m_records.SetMargins(margins); }
  ItemSize* MeasureItems(ItemSize* out, IElement* element, bool vertical) override;
  ItemSize* SumItemSizes(ItemSize* out, int32_t count, bool vertical) override;
  int32_t IndexOfId(int32_t id) override { return m_records.IndexOfId(id); }

  bool Tracking();

 protected:
  // The drawing of the menu's own background (the toolkit's grey unless kMenuNoBackground).
  virtual bool DrawBackground(ISurface* target, const DrawContext* context);

 private:
  // ItemRecords::Owner
  IElement* MakeEntry(IMenuItem* item) override;
  bool IsAttached() override;
  void Layout() override;

  bool OwnFlag(const char* name);
  bool OpenSubmenu(IElement* child, bool closeIfSame);
  void CloseSubmenu();
  void StartTracking();
  void EndTracking();
  void ReportChoice(intptr_t id);
  bool IsOpenSubmenu(IElement* child);

  QCreateInstanceProc m_create;
  ItemRecords m_records{this};
  std::vector<IElement*> m_shown;  // counted; under the records' lock
  std::mutex m_stateLock;          // guards the two below
  bool m_tracking = false;
  IMenu* m_openSubmenu = nullptr;  // counted
};

}  // namespace lists
