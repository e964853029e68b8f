/*
 * Runs a menu, either a bar that stays in place or a popup, and the chain of submenus opened from
 * it. Popup measures the menu and attaches it; the attached notice then lays out the entries and,
 * for the root of a popup chain, starts modal tracking. Clicks and hovers of the entries arrive in
 * ChildNotify, where OpenSubmenu either opens a submenu or leaves the click to be reported as a
 * choice to the parent. The own properties "is_popupparent" and "is_sublevelmenu" tell a chain's
 * root and its submenus from a bar, which has neither. The open submenu and the tracking flag
 * share m_stateLock, apart from the records' lock.
 */
#include "toolkit/lists/MenuElement.h"

#include "surface/IFont.h"
#include "surface/ISurface.h"
#include "toolkit/IButton.h"
#include "toolkit/lists/ItemEntry.h"
#include "toolkit/lists/ItemListElement.h"
#include "toolkit/lists/MenuItem.h"
#include "toolkit/widgets/WidgetProperties.h"

namespace lists {

namespace {

constexpr uint32_t kMenuBackground = 0xFFAAAAAA;
constexpr uint32_t kPopupLayer = 5;
// The low 16 bits of a pointer event's mode; a press with all of them zero hit nothing of the
// menu.
constexpr uint32_t kHitCodeOfPress = 0xFFFF;

// The element's identity: the outermost IElement of its outer object.
void* Identity(IElement* element) {
  void* face = nullptr;
  if (!element || element->QueryInterface(IID_Element, &face, false, nullptr) != kOk) return element;
  return face;
}

bool IsPress(int32_t code) {
  return code == kPointerLeftDown || code == kPointerMiddleDown || code == kPointerRightDown;
}

}  // namespace

MenuElement::MenuElement(IQorObject* outer, QCreateInstanceProc create)
    : ElementBaseOf<IMenu>(&IID_Element, outer, create), m_create(create) {}

MenuElement::~MenuElement() {
  if (m_openSubmenu) m_openSubmenu->Release();
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  // These counts are m_shown's own; the records hold further ones on their entries and release
  // them themselves.
  for (IElement* e : m_shown) e->Release();
}

void* MenuElement::GetInterface(const Guid& iid) {
  if (iid == IID_Menu || iid == IID_Element) return static_cast<IMenu*>(this);
  return nullptr;
}

bool MenuElement::Tracking() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_tracking;
}

bool MenuElement::OwnFlag(const char* name) { return widgets::IntegerOr(this, name, widgets::Lookup::kOwn, 0) != 0; }

bool MenuElement::Draw(ISurface* target, const DrawContext* context) { return DrawBackground(target, context); }

bool MenuElement::DrawBackground(ISurface* target, const DrawContext*) {
  if ((QueryInfo(kInfoFlags, nullptr, 0) & kMenuNoBackground) || !target) return false;
  target->Clear(kMenuBackground);
  return true;
}

int32_t MenuElement::Notify(int32_t code, intptr_t value) {
  switch (code) {
    case kNotifyInserted:
      m_records.ResetBatch();
      break;
    case kNotifyAttached:
      // Laid out once attached, as the item list is (its entries' attach needs the menu's first).
      Layout();
      if (OwnFlag("is_popupparent")) StartTracking();
      break;
    case kNotifyDetached: {
      // CloseSubmenu leaves the tracking of a popup root alone, so EndTracking must follow to take
      // the root off the modal stack. For other menus the second call finds the flag cleared and
      // does nothing.
      CloseSubmenu();
      EndTracking();
      std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
      for (IElement* e : m_shown) e->Release();  // detached with the menu
      // Emptied so that the layout after a new attach does not close entries left from this one.
      m_shown.clear();
      break;
    }
    default:
      break;
  }
  return ElementBaseOf<IMenu>::Notify(code, value);
}

int32_t MenuElement::ChildNotify(int32_t code, IElement* child, intptr_t value) {
  // False for a bar, which therefore stays open when an item is chosen.
  const bool chained = OwnFlag("is_sublevelmenu") || OwnFlag("is_popupparent");
  switch (code) {
    case kNotifyDetached:
      if (IsOpenSubmenu(child)) CloseSubmenu();
      break;
    case kNotifyClick:
      // True means that the item has a submenu, which the click opened or, if it was open already,
      // closed. Only a false answer makes the click a choice.
      if (!OpenSubmenu(child, true)) {
        if (chained) Close();
        ReportChoice(child ? child->QueryInfo(kInfoValue, nullptr, 0) : 0);
      }
      break;
    case kNotifyHoverOwner:
      // Moving over a bar opens nothing until a first click has started tracking; after that the
      // submenus follow the pointer. A submenu opens its own ones on hover at once.
      if (Tracking() || OwnFlag("is_sublevelmenu")) OpenSubmenu(child, false);
      break;
    case kNotifyItemChosen:
      // A submenu's choice travels up the chain; every menu of a popup chain closes on its way,
      // the root included, so that the whole chain is gone when the owner hears of it.
      ReportChoice(value);
      if (chained) Close();
      break;
    default:
      break;
  }
  return ElementBaseOf<IMenu>::ChildNotify(code, child, value);
}

int32_t MenuElement::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  if (IsPress(code) && (mode & kHitCodeOfPress) == 0) {
    // A press outside the menu, which gets it as the top modal element: the chain closes.
    CloseSubmenu();
    // Needed for the popup root, whose tracking CloseSubmenu does not end.
    EndTracking();
    if (OwnFlag("is_popupparent")) Close();
  } else if (code == kPointerCaptureLost) {
    CloseSubmenu();
  }
  return ElementBaseOf<IMenu>::PointerInput(code, point, mode, value);
}

// Without a parent the choice is dropped. The parent comes back counted and is released here; it
// gets no child pointer, only the id, and a parent that is itself a menu passes the id on in the
// same way.
void MenuElement::ReportChoice(intptr_t id) {
  IElement* parent = nullptr;
  if (!GetParentElement(&parent)) return;
  parent->ChildNotify(kNotifyItemChosen, nullptr, id);
  parent->Release();
}

bool MenuElement::IsOpenSubmenu(IElement* child) {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_openSubmenu && child && Identity(child) == Identity(static_cast<IElement*>(m_openSubmenu));
}

// The flag lets repeated calls push the menu only once. The event is sent after the lock is let
// go, because m_stateLock is not recursive and a handler that asks Tracking() on this thread would
// block.
void MenuElement::StartTracking() {
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    if (m_tracking) return;
    m_tracking = true;
  }
  HandleEvent(kEventPushModal, 0, 0, nullptr, nullptr, 0, 0);
}

// Pops only when the flag was set, so each push is matched by one pop however many paths end the
// tracking.
void MenuElement::EndTracking() {
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    if (!m_tracking) return;
    m_tracking = false;
  }
  HandleEvent(kEventPopModal, 0, 0, nullptr, nullptr, 0, 0);
}

void MenuElement::CloseSubmenu() {
  IMenu* open = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    open = m_openSubmenu;
    // Cleared before Close, so that the submenu's detached notice, arriving in ChildNotify, no
    // longer matches an open submenu and does not close it again. The member's count moves to the
    // local pointer and is released after the Close.
    m_openSubmenu = nullptr;
  }
  if (open) {
    open->Close();
    open->Release();
  }
  // A bar tracks only while a submenu is open; a popup root goes on until it is detached or a
  // press lands outside.
  if (!OwnFlag("is_popupparent")) EndTracking();
}

// Answers whether the child has a submenu, not whether the popup succeeded. With closeIfSame (a
// click) the submenu already open is closed; without it (a hover) it is left as it is.
bool MenuElement::OpenSubmenu(IElement* child, bool closeIfSame) {
  ItemEntry* entry = AsItemEntry(child);
  IMenuItem* item = entry ? entry->Item() : nullptr;
  IMenu* sub = item && (item->GetStyle(entry->PositionFlags()) & kItemStyleSubmenu) ? item->GetSubMenu() : nullptr;
  if (!sub) {
    // A plain item, or one marked as opening a submenu that it does not have: a choice.
    CloseSubmenu();
    return false;
  }
  // Held until the end of the method, because closing the open submenu may release the member's
  // count on this same object.
  sub->AddRef();
  const TRect cell = entry->Cell();
  const uint32_t mode = static_cast<uint32_t>(QueryInfo(kInfoFlags, nullptr, 0));
  // Beside the entry in a vertical menu, below it in a bar. A cell of left 0, top 20, right 100,
  // bottom 40 gives (100, 20) when vertical; a bar's cell of 50, 0, 90, 20 gives (50, 20).
  const TPoint at = (mode & kMenuVertical) ? TPoint{cell.right, cell.top} : TPoint{cell.left, cell.bottom};
  IMenu* open = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    open = m_openSubmenu;
  }
  if (!open && !OwnFlag("is_sublevelmenu")) StartTracking();  // a bar tracks from its first submenu
  if (sub != open) {
    if (open) open->Close();
    {
      std::lock_guard<std::mutex> hold(m_stateLock);
      // The member is read again rather than taken from the earlier copy, since closing the old
      // submenu can come back through ChildNotify and clear it.
      if (m_openSubmenu) m_openSubmenu->Release();
      m_openSubmenu = sub;
      sub->AddRef();
    }
    // Must precede Popup, which would otherwise mark the submenu as the root of a chain of its own
    // and have it start tracking.
    widgets::SetInteger(sub, "is_sublevelmenu", 1);
    sub->Popup(this, TStringW(), &at, 0, (mode & kMenuTransparentSubmenus) ? kMenuPopupTransparentMode : kMenuPopupMode);
  } else if (closeIfSame) {
    CloseSubmenu();
  }
  sub->Release();
  return true;
}

bool MenuElement::Popup(IElement* owner, const TStringW& name, const TPoint* point, int32_t minWidth, uint32_t mode) {
  if (!OwnFlag("is_sublevelmenu")) widgets::SetInteger(this, "is_popupparent", 1);
  // Takes the owner's font only when the menu has none, and does so before the items are measured
  // in this menu.
  if (owner && !ElementFont(this))
    if (IFont* font = ElementFont(owner))
      SetProperty("font", static_cast<IQorObject*>(font), kPropertyCounted);
  ItemSize size{0, 0};
  // Uses the mode passed in, because the menu is not attached with these flags yet. Layout
  // measures again later with the flags it then has.
  MeasureItems(&size, this, (mode & kMenuVertical) != 0);
  const int32_t width = std::max(size.width, minWidth);
  const TPoint at = point ? *point : TPoint{0, 0};
  ElementEvent attach{};
  attach.parent = owner;
  // With a point of (10, 20), a measured size of 90x60 and a minimum width of 120 the rectangle is
  // 10, 20, 130, 80.
  attach.rect = TRect{at.x, at.y, at.x + width, at.y + size.height};
  attach.flags = mode;
  attach.attachFlags = kPopupLayer;
  attach.name = name;
  return HandleEvent(kEventAttach, 0, 0, &attach, nullptr, 0, 0);
}

bool MenuElement::Close() { return HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0); }

// Also writes the cells of the records, so it is more than a query. A bar's items are measured
// compact, a vertical menu's are not.
ItemSize* MenuElement::MeasureItems(ItemSize* out, IElement* element, bool vertical) {
  TPoint own{0, 0};
  QueryInfo(kInfoSize, &own, sizeof own);
  *out = m_records.MeasureItems(element, vertical, !vertical, ItemSize{own.x, own.y});
  return out;
}

ItemSize* MenuElement::SumItemSizes(ItemSize* out, int32_t count, bool vertical) {
  *out = m_records.SumItemSizes(count, vertical);
  return out;
}

IElement* MenuElement::MakeEntry(IMenuItem*) { return NewItemEntry(m_create); }

bool MenuElement::IsAttached() { return QueryInfo(kInfoInWindow, nullptr, 0) != 0; }

void MenuElement::Layout() {
  std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
  CloseEntries(&m_shown, m_records.Records());
  const bool vertical = (QueryInfo(kInfoFlags, nullptr, 0) & kMenuVertical) != 0;
  ItemSize ignored{0, 0};
  // Called for the cells it writes; the size it answers is not needed here.
  MeasureItems(&ignored, this, vertical);
  m_records.AssignPositions(!vertical);
  const int32_t fade = FadeDuration(this);
  for (const ItemRecord& r : m_records.Records()) {
    ItemEntry* entry = AsItemEntry(r.entry);
    if (!entry) continue;
    // Copies the record, so cells, indexes and flags must be final by now.
    entry->SetRecord(r);
    // A bar's entry with a submenu opens it at the press; every other entry clicks at the release.
    const bool opensAtPress = !vertical && (r.item->GetStyle(r.positionFlags) & kItemStyleSubmenu);
    entry->SetMode(opensAtPress ? kClickAtPress : kClickAtRelease);
    widgets::SetInteger(entry, "button_hover", 1);
    entry->SetFadeDuration(fade);
    if (AttachEntry(this, r.entry, r)) {
      // A count for m_shown besides the record's: an entry whose item is removed stays alive until
      // CloseEntries has closed it in the next layout.
      r.entry->AddRef();
      m_shown.push_back(r.entry);
    }
  }
}

}  // namespace lists
