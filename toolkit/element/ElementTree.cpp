// The element tree's attach and detach, z-order, visibility and enabling with their inheritance,
// clip parents, extent modes and regions. Geometry steps are in ElementChanges.cpp.
#include "toolkit/element/ElementTree.h"

#include <algorithm>

#include "toolkit/element/Element.h"
#include "toolkit/regions/Region.h"
#include "toolkit/window/Window.h"
#include "toolkit/window/WindowRequest.h"

namespace {

constexpr int32_t kLayerTypes = 7;
// The flags the attachment record gives and the window thread keeps in force.
constexpr uint32_t kOwnBits = kFlagShownRequested | kFlagDisabledRequested;
constexpr uint32_t kInForce = kFlagVisible | kFlagDisabled;

bool IsVisible(const Element* e) { return (e->WindowFlags() & kFlagVisible) != 0; }
bool IsDisabled(const Element* e) { return (e->WindowFlags() & kFlagDisabled) != 0; }

void SetFlagBits(Element* e, uint32_t bits, bool on) {
  uint32_t f = e->WindowFlags();
  e->SetWindowFlags(on ? f | bits : f & ~bits);
}

void SetRequestedBits(Element* e, uint32_t bits, bool on) {
  uint32_t f = e->RequestedFlags();
  e->SetRequestedFlags(on ? f | bits : f & ~bits);
}

// Which descendants count when a child of the layer type is placed by its parent's subtree.
bool Qualifies(int32_t layer, int32_t descendant) {
  switch (layer) {
    case 1:
    case 4:
      return descendant != 1 && descendant != 4 && descendant != 6 && descendant != 7;
    case 2:
    case 3:
      return descendant == 2 || descendant == 3;
    default:  // 6, 7
      return descendant == 6 || descendant == 7;
  }
}

// The lowest and highest list index of element's qualifying descendants (not counting skip).
void SpanOfQualifying(const Element* element, int32_t layer, const Element* skip, int32_t* low, int32_t* high) {
  for (const Element* child : element->Children()) {
    if (child == skip || !Qualifies(layer, child->LayerType()) || child->ListIndex() < 0) continue;
    *low = std::min(*low, child->ListIndex());
    *high = std::max(*high, child->ListIndex());
    SpanOfQualifying(child, layer, skip, low, high);
  }
}

void Notify(Element* e, int32_t code, intptr_t value = 0) { e->Outer()->Notify(code, value); }

}  // namespace

// The list

int32_t ElementTree::IndexForLayer(Element* element, int32_t type, Element* parent) const {
  if (type < 0 || type > kLayerTypes) return -1;
  const int32_t top = m_list.Count() - (element->ListIndex() >= 0 ? 1 : 0);
  if (!parent) return (type == 3 || type == 4 || type == 5) ? top : 0;
  // Indices as they are with the element still listed; an index above it moves down by one once
  // it is out.
  auto without = [&](int32_t index) {
    return element->ListIndex() >= 0 && index > element->ListIndex() ? index - 1 : index;
  };
  const int32_t at = parent->ListIndex();
  switch (type) {
    case 0:
      return 0;
    case 1:
    case 2:
      return without(at) + 1;
    case 5:
      return top;
    case 7:
      return without(at);
    default: {
      int32_t low = at, high = at;
      SpanOfQualifying(parent, type, element, &low, &high);
      return type == 6 ? without(low) : without(high) + 1;
    }
  }
}

void ElementTree::Renumber(int32_t from) {
  for (int32_t i = from; i < m_list.Count(); ++i) m_list[i]->SetListIndex(i);
}

// Under the element-list lock.
void ElementTree::InsertAt(Element* element, int32_t index) {
  if (index < 0 || index > m_list.Count()) index = m_list.Count();
  m_list.InsertAt(index, element);
  Renumber(index);
}

// Under the element-list lock.
void ElementTree::RemoveFromList(Element* element) {
  int32_t at = element->ListIndex();
  if (at < 0 || at >= m_list.Count() || m_list[at] != element) at = m_list.Find(element);
  if (at < 0) return;
  m_list.RemoveAt(at);
  element->SetListIndex(-1);
  Renumber(at);
}

void ElementTree::JoinExtents(Element* element) {
  if (m_extent.Find(element) < 0) m_extent.Append(element);
  ++m_extentChanges;
}

void ElementTree::LeaveExtents(Element* element) {
  int32_t at = m_extent.Find(element);
  if (at < 0) return;
  m_extent.RemoveAt(at);
  ++m_extentChanges;
}

// Attach

ElementTree::AttachResult ElementTree::Attach(WindowRequest& r) {
  Element* e = r.element;
  auto* record = static_cast<ElementEvent*>(r.payload);
  if (!e || !record || e->ListIndex() >= 0 || !e->IsPendingAttach(record)) return AttachResult::Failed;
  const bool topLevel = !record->parent || (record->attachFlags & kAttachOwnWindow);
  Element* parent = topLevel ? nullptr : Element::From(record->parent);
  if (!topLevel) {
    if (!parent) return AttachResult::Failed;
    if (parent->ListIndex() < 0) {
      // A parent whose attach still waits (later in the list, or a pass to come) takes its child
      // with it once it is in.
      return parent->QueryInfo(kInfoInWindow, nullptr, 0) ? AttachResult::ParentPending : AttachResult::Failed;
    }
  }
  if (!e->RecordWindow(&m_window)) return AttachResult::Failed;

  TakeRecordFlags(e, *record, parent);
  e->SetName(record->name);
  e->SetValue(record->value);
  PlaceAtAttach(e, *record, parent);
  ShapeAtAttach(e, *record);
  const int32_t layer = static_cast<int32_t>(record->attachFlags & kAttachLayerTypes);
  {
    LockGuard guard(m_window.ElementListLock());
    if (parent) {
      e->SetParent(parent);
      parent->InsertChild(-1, e);
    }
    e->SetClipParentElement(nullptr);
    InsertAt(e, IndexForLayer(e, layer, parent));
    e->SetLayerType(layer);
  }
  e->Outer()->AddRef();  // the list's
  AskFocus(e);
  if (!parent) {
    // The root: the window's outline is its clip region; the native window is made (or adopted).
    const bool adopt = (record->attachFlags & kAttachOwnWindow) && record->value;
    m_window.AddGuiRequest(adopt ? GuiRequest{kGuiAdopt, reinterpret_cast<intptr_t>(e), record->value, 0, 0, 0}
                                 : GuiRequest{kGuiCreate, reinterpret_cast<intptr_t>(e), 0, 0, 0, 0});
  }
  // Requests made before this attach belong to an attachment that is over.
  m_window.EndRequestsOf(e, r.generation, true);
  m_window.AddPendingRemoval(e, r.generation - 1);
  e->PaintedGeometry() = e->WorkingGeometry();
  e->PublishGeometry();
  e->ClearPendingAttach(record);
  Notify(e, kNotifyAttached);
  return AttachResult::Attached;
}

void ElementTree::TakeRecordFlags(Element* e, const ElementEvent& record, Element* parent) {
  uint32_t flags = record.flags & ~(kOwnBits | kInForce);
  // Shown when the record asks for it either way: by its visible bit, or by the shown-requested bit
  // that window definitions hand over (which the requested flags keep, and by which the native
  // window of a root is shown).
  if (record.flags & (kFlagVisible | kFlagShownRequested)) flags |= kFlagShownRequested;
  if (record.flags & kFlagDisabled) flags |= kFlagDisabledRequested;
  // A root's window is its own; a child is seen and used as far as its parent is.
  if ((flags & kFlagShownRequested) && (!parent || IsVisible(parent))) flags |= kFlagVisible;
  if ((flags & kFlagDisabledRequested) || (parent && IsDisabled(parent))) flags |= kFlagDisabled;
  if (!parent) flags |= kFlagExtentModes;  // a root's clip region is the window's outline
  e->SetWindowFlags(flags);
  e->SetRequestedFlags((record.flags & ~kInForce) | (flags & (kOwnBits | kFlagExtentModes)));
  e->SetChangedParts(0);
}

void ElementTree::PlaceAtAttach(Element* e, const ElementEvent& record, Element* parent) {
  ElementGeometry& g = e->WorkingGeometry();
  g = ElementGeometry{};
  g.edges = record.rect;
  for (int i = 0; i < 4; ++i) g.anchors[i] = record.fractions[i];
  if (!parent) {
    m_window.SetScreenPosition(TPoint{record.rect.left, record.rect.top});
    g.width = record.rect.right - record.rect.left;
    g.height = record.rect.bottom - record.rect.top;
  } else {
    const ElementGeometry& p = parent->WorkingGeometry();
    const uint32_t flags = e->WindowFlags();
    const bool contentX = (parent->WindowFlags() & kFlagContentRelative) && !(flags & kFlagScrollExemptX);
    const bool contentY = (parent->WindowFlags() & kFlagContentRelative) && !(flags & kFlagScrollExemptY);
    const TRect rect = AnchoredRect(record.rect, record.fractions, contentX ? p.contentWidth : p.width,
                                    contentY ? p.contentHeight : p.height);
    g.x = p.x + rect.left - ((flags & kFlagScrollExemptX) ? 0 : p.scrollX);
    g.y = p.y + rect.top - ((flags & kFlagScrollExemptY) ? 0 : p.scrollY);
    g.width = rect.right - rect.left;
    g.height = rect.bottom - rect.top;
  }
  g.contentWidth = g.width;
  g.contentHeight = g.height;
}

void ElementTree::ShapeAtAttach(Element* e, const ElementEvent& record) {
  const ElementGeometry& g = e->WorkingGeometry();
  IRegion* own = e->RegionOf(kRegionOwn);
  if (record.hitRegion)
    own->Assign(record.hitRegion);
  else
    e->Outer()->ShapeRegion(own, g.width, g.height);
  e->RegionOf(kRegionDirty)->Clear();
  e->RegionOf(kRegionVisiblePart)->Clear();
  e->ClearPassMarks(kMarkClipValid | kMarkVisiblePartValid | kMarkDirty | kMarkChanging | kMarkOldAreaDone |
                    kMarkNewAreaDone);
  e->StepRecords().RemoveAll();
  // In an extent mode (a root always) the element's region is its clip region from now on: it makes
  // the window's outline (mode 48) or only clips what the element shows (16).
  IRegion* clip = e->RegionOf(kRegionClip);
  clip->Assign(own);
  const uint32_t mode = e->WindowFlags() & kFlagExtentModes;
  if (mode) own->Clear();
  if (mode == kFlagExtentModes) JoinExtents(e);
}

void ElementTree::AskFocus(Element* e) {
  if (!(e->WindowFlags() & kFlagTakesFocus)) return;
  InputSink* input = m_window.Input();
  Element* focus = input ? Element::From(input->FocusElement()) : nullptr;
  bool inside = !focus;
  for (Element* a = e; a && !inside; a = a->Parent()) inside = a == focus;
  if (inside) m_window.AddGuiRequest(GuiRequest{kGuiFocus, reinterpret_cast<intptr_t>(e->Outer()), 0, 0, 0, 0});
}

// Detach

void ElementTree::Detach(Element* e, int32_t generation) {
  if (!e || e->ListIndex() < 0) return;
  Notify(e, kNotifyDetached);
  // Children first, the last one first.
  for (;;) {
    Element* last = nullptr;
    {
      LockGuard guard(m_window.ElementListLock());
      if (e->Children().Count()) last = e->Children()[e->Children().Count() - 1];
    }
    if (!last) break;
    if (last->ListIndex() < 0) {
      // A child that never got in (its attach failed later) only leaves the array.
      e->RemoveChild(last);
      last->SetParent(nullptr);
      continue;
    }
    Detach(last, last->Generation());
  }
  if ((e->WindowFlags() & kFlagExtentModes) == kFlagExtentModes) LeaveExtents(e);
  if (InputSink* input = m_window.Input())
    while (input->CaptureControl(e->Outer(), kCapturePopModal, nullptr)) {
    }
  if (e == m_window.Root()) m_window.AddGuiRequest(GuiRequest{kGuiDestroy, 0, 0, 0, 0, 0});
  bool empty;
  {
    LockGuard guard(m_window.ElementListLock());
    if (Element* parent = e->Parent()) parent->RemoveChild(e);
    e->SetParent(nullptr);
    RemoveFromList(e);
    for (int32_t i = 0; i < m_extent.Count(); ++i)
      if (m_extent[i] == e) m_extent.RemoveAt(i--);
    empty = m_list.Count() == 0;
  }
  m_window.EndRequestsOf(e, generation, false);
  // The list's reference goes with the pending removal, which gives it back after the pass.
  m_window.AddPendingRemoval(e, generation);
  e->Outer()->Release();
  e->DropWindowBoundProperties();
  e->ClearWindow();
  e->StepRecords().RemoveAll();
  e->ClearPassMarks(~0u);
  // The last element gone: the thread ends after this pass.
  if (empty) m_window.ListEmptied();
}

// Changes: check and finish

bool ElementTree::Check(WindowRequest& r, uint32_t now) {
  Element* e = r.element;
  const uint32_t bits = r.Bits();
  if (bits & (kChangeMaskAll | kRequestReplace)) return StepGeometry(r, now);
  if (bits & kRequestShow) return CheckVisible(e, r.Word() != 0);
  if (bits & kRequestClipParent) return Element::From(reinterpret_cast<IElement*>(r.payload)) != e->ClipParent();
  if (bits & kRequestExtentMode) return CheckExtentMode(e, static_cast<uint32_t>(r.Word()));
  if (bits & kRequestZOrder) {
    int32_t type = 0;
    const int32_t index = ZOrderIndex(e, *static_cast<ZOrderRecord*>(r.payload), &type);
    return index >= 0 && index != e->ListIndex();
  }
  return (bits & kRequestSetRegion) != 0;
}

void ElementTree::Finish(WindowRequest& r) {
  Element* e = r.element;
  const uint32_t bits = r.Bits();
  if (bits & kRequestShow) {
    SetVisible(e, r.Word() != 0, true);
  } else if (bits & kRequestClipParent) {
    e->SetClipParentElement(Element::From(reinterpret_cast<IElement*>(r.payload)));
    ClipsStale(e);
  } else if (bits & kRequestExtentMode) {
    SetExtentMode(e, static_cast<uint32_t>(r.Word()));
  } else if (bits & kRequestZOrder) {
    MoveInZOrder(e, *static_cast<ZOrderRecord*>(r.payload));
  } else if (bits & kRequestSetRegion) {
    SetRegion(e, *static_cast<RegionRecord*>(r.payload));
  }
}

void ElementTree::ClipsStale(Element* e) {
  e->ClearPassMarks(kMarkClipValid | kMarkVisiblePartValid);
  for (Element* child : e->Children()) ClipsStale(child);
  // A visible part is what the clips of the elements above leave of an element's clip: one clip
  // changed makes every visible part stale.
  for (Element* other : m_list) {
    other->ClearPassMarks(kMarkVisiblePartValid);
    if (other->ClipParent() == e && other != e) other->ClearPassMarks(kMarkClipValid);
  }
}

// Visibility

bool ElementTree::CheckVisible(Element* e, bool show) {
  if (((e->WindowFlags() & kFlagShownRequested) != 0) == show) return false;
  Element* parent = e->Parent();
  if (parent && !IsVisible(parent)) {
    // Nothing shows or hides under a hidden parent: the element's own wish is kept for later.
    SetFlagBits(e, kFlagShownRequested, show);
    SetRequestedBits(e, kFlagShownRequested, show);
    return false;
  }
  return true;
}

void ElementTree::SetVisible(Element* e, bool show, bool own) {
  const uint32_t before = e->WindowFlags();
  Element* parent = e->Parent();
  const bool parentShows = !parent || IsVisible(parent);
  uint32_t after = before;
  if (own) {
    after = show ? (before | kFlagShownRequested) : (before & ~(kFlagShownRequested | kFlagVisible));
    if (show && parentShows) after |= kFlagVisible;
    SetRequestedBits(e, kFlagShownRequested, show);
  } else if (show) {
    if (parentShows && (before & kFlagShownRequested)) after |= kFlagVisible;
  } else {
    after &= ~kFlagVisible;
  }
  e->SetWindowFlags(after);
  if (after == before) return;
  if ((after ^ before) & kFlagVisible) Notify(e, (after & kFlagVisible) ? kNotifyShown : kNotifyHidden);
  ClipsStale(e);
  if (!(after & kFlagVisible)) {
    e->RegionOf(kRegionDirty)->Clear();
    e->ClearPassMarks(kMarkDirty);
    e->StepRecords().RemoveAll();
  }
  for (Element* child : e->Children()) SetVisible(child, show, false);
}

// Enabling

void ElementTree::SetEnabled(Element* e, bool disable, bool own) {
  const uint32_t before = e->WindowFlags();
  Element* parent = e->Parent();
  const bool parentDisabled = parent && IsDisabled(parent);
  uint32_t after = before;
  if (own) {
    after = disable ? (before | kFlagDisabledRequested | kFlagDisabled) : (before & ~kFlagDisabledRequested);
    // As with showing: an element enabled on its own stays disabled while its parent is.
    if (!disable && !parentDisabled) after &= ~kFlagDisabled;
    SetRequestedBits(e, kFlagDisabledRequested, disable);
  } else if (disable) {
    after |= kFlagDisabled;
  } else if (!(before & kFlagDisabledRequested) && !parentDisabled) {
    after &= ~kFlagDisabled;
  }
  e->SetWindowFlags(after);
  if (after == before) return;
  if ((after ^ before) & kFlagDisabled) Notify(e, (after & kFlagDisabled) ? kNotifyDisabled : kNotifyEnabled);
  for (Element* child : e->Children()) SetEnabled(child, disable, false);
}

// Extent mode and region

bool ElementTree::CheckExtentMode(Element* e, uint32_t mode) {
  const uint32_t old = e->WindowFlags() & kFlagExtentModes;
  if (mode == kFlagExtentModes) return old != kFlagExtentModes;
  if (mode == kFlagExtentClip) return old != kFlagExtentClip;
  return old != 0;
}

void ElementTree::SetExtentMode(Element* e, uint32_t mode) {
  const uint32_t old = e->WindowFlags() & kFlagExtentModes;
  if (old == kFlagExtentModes) LeaveExtents(e);
  IRegion* own = e->RegionOf(kRegionOwn);
  IRegion* clip = e->RegionOf(kRegionClip);
  if (mode) {
    if (!(old & kFlagExtentClip)) {
      clip->Assign(own);
      own->Clear();
    }
    e->SetWindowFlags((e->WindowFlags() & ~kFlagExtentModes) | mode);
    if (mode == kFlagExtentModes) JoinExtents(e);
  } else {
    e->SetWindowFlags(e->WindowFlags() & ~kFlagExtentModes);
    own->Assign(clip);
    e->ClearPassMarks(kMarkClipValid);
  }
  ClipsStale(e);
  Notify(e, kNotifyExtentMode, (mode & kFlagExtentClip) ? 1 : 0);
}

void ElementTree::SetRegion(Element* e, const RegionRecord& record) {
  const bool clipped = !e->Parent() || (e->WindowFlags() & kFlagExtentModes);
  e->RegionOf(clipped ? kRegionClip : kRegionOwn)->Assign(record.region);
  // The size goes with the region: the logical geometry too, or the next final step would shape a
  // region for the old size over it.
  ElementGeometry& g = e->WorkingGeometry();
  g.width = e->PaintedGeometry().width = record.width;
  g.height = e->PaintedGeometry().height = record.height;
  e->PublishGeometry();
  ClipsStale(e);
  Notify(e, kNotifyRegion);
  if ((e->WindowFlags() & kFlagExtentModes) == kFlagExtentModes) ++m_extentChanges;
}

// Z-order

int32_t ElementTree::ZOrderIndex(Element* e, const ZOrderRecord& record, int32_t* type) const {
  if (record.code == kZOrderBelow || record.code == kZOrderAbove) {
    Element* other = Element::From(record.element);
    if (!other || other == e || other->ListIndex() < 0) return -1;
    *type = other->LayerType();
    int32_t index = other->ListIndex() + (record.code == kZOrderAbove ? 1 : 0);
    return index > e->ListIndex() ? index - 1 : index;
  }
  *type = record.code;
  return IndexForLayer(e, record.code, e->Parent());
}

void ElementTree::MoveInZOrder(Element* e, const ZOrderRecord& record) {
  int32_t type = 0;
  const int32_t index = ZOrderIndex(e, record, &type);
  if (index < 0) return;
  {
    LockGuard guard(m_window.ElementListLock());
    const int32_t from = e->ListIndex();
    m_list.RemoveAt(from);
    m_list.InsertAt(index, e);
    Renumber(std::min(from, index));
    e->SetLayerType(type);
  }
  for (Element* other : m_list) other->ClearPassMarks(kMarkVisiblePartValid);
  Notify(e, kNotifyZOrder);
}

// Marks

void ElementTree::MarkChanging(Element* e, bool changing) {
  if (changing)
    e->SetPassMarks(kMarkChanging);
  else
    e->ClearPassMarks(kMarkChanging);
  e->ClearPassMarks(kMarkOldAreaDone | kMarkNewAreaDone);
  for (Element* child : e->Children())
    if (!(child->WindowFlags() & kFlagIndependentLayout)) MarkChanging(child, changing);
}
