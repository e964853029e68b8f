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
#include "toolkit/lists/ItemCollectionElement.h"

namespace lists {

class MenuElement : public ItemCollectionElement<IMenu> {
 public:
  explicit MenuElement(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  ~MenuElement() override;

  void* GetInterface(const Guid& iid) override;

  // IElement
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

  // IMenu
  bool Popup(IElement* owner, const TStringW& name, const TPoint* point, int32_t minWidth, uint32_t mode) override;
  bool Close() override;
  ItemSize* MeasureItems(ItemSize* out, IElement* element, bool vertical) override;
  ItemSize* SumItemSizes(ItemSize* out, int32_t count, bool vertical) override;

  bool Tracking();

 protected:
  // The drawing of the menu's own background (the toolkit's grey unless kMenuNoBackground).
  virtual bool DrawBackground(ISurface* target, const DrawContext* context);

 private:
  void Layout() override;

  bool OwnFlag(const char* name);
  bool OpenSubmenu(IElement* child, bool closeIfSame);
  void CloseSubmenu();
  void StartTracking();
  void EndTracking();
  void ReportChoice(intptr_t id);
  bool IsOpenSubmenu(IElement* child);

  std::mutex m_stateLock;          // guards the two below
  bool m_tracking = false;
  IMenu* m_openSubmenu = nullptr;  // counted
};

}  // namespace lists
