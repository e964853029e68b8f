// The plain element: construction and destruction, faces, tree links, QueryInfo and the small slots.
// Event routing is in ElementRouting.cpp, properties in ElementProperties.cpp, notifications, listeners
// and keys in ElementNotify.cpp, pointer input in ElementPointer.cpp, dock points in ElementDocking.cpp.
#include "toolkit/element/Element.h"

#include <algorithm>
#include <cstring>

#include "platform/MilliClock.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/regions/Region.h"

Element::Element(IQorObject* outer) : ElementBase(nullptr, outer), m_properties(PropertyTable::kElementBuckets) {
  for (IRegion*& r : m_regions) {
    r = new Region(RegionLocking::Locked);
    // This reference is the one the destructor gives back.
    r->AddRef();
  }
}

Element::~Element() {
  // The host is being taken apart: nothing here asks it (or this element's faces) anything.
  ReleaseDockPoints();
  // Listener links are uncounted, so an element on the other side would keep a dangling pointer if
  // it were not told here.
  ForgetListenerLinks();
  DropKeptRequests();
  for (IRegion* r : m_regions)
    if (r) r->Release();
  if (m_window) m_window->Release();
}

// GetInterface answers this ID with an Element pointer, not a face, which is what makes the cast
// from void* exact. The result is uncounted, so the caller must keep the element alive by other
// means.
Element* Element::From(IElement* face) {
  void* plain = nullptr;
  if (!face || face->QueryInterface(IID_PlainElement, &plain, false, nullptr) != kOk) return nullptr;
  return static_cast<Element*>(plain);
}

// Falls back to this element's own face when there is no host or the host does not answer for
// IID_Element. The result is uncounted.
IElement* Element::Outer() {
  void* outer = nullptr;
  if (Host() && Host()->QueryInterface(IID_Element, &outer, false, nullptr) == kOk && outer)
    return static_cast<IElement*>(outer);
  return this;
}

void* Element::GetInterface(const Guid& iid) {
  // The cast matters because the pointer leaves as void*: callers turn it back into an IElement,
  // so it must be adjusted to that base first.
  if (iid == IID_Element || iid == IID_ElementEvents) return static_cast<IElement*>(this);
  if (iid == IID_PlainElement) return this;
  return nullptr;
}

// Window links

IToolkitWindow* Element::AcquireWindow() {
  LockGuard guard(ToolkitContext::Instance().EventLock());
  // Counting under the lock keeps a concurrent ClearWindow from dropping the element's reference
  // between the read and the AddRef.
  if (m_window) m_window->AddRef();
  return m_window;
}

bool Element::RecordWindow(IToolkitWindow* window, bool* recorded) {
  LockGuard guard(ToolkitContext::Instance().EventLock());
  // A repeated record of the same window succeeds without a second count. The recorded flag is
  // left untouched on this path, so the caller must set it to false beforehand.
  if (m_window) return m_window == window;
  m_window = window;
  m_window->AddRef();
  if (recorded) *recorded = true;
  return true;
}

void Element::ForgetWindow(IToolkitWindow* window) {
  {
    LockGuard guard(ToolkitContext::Instance().EventLock());
    LockGuard state(m_stateLock);
    // The element keeps the window once it is in the element list or another attachment is
    // pending, because the reference is then still needed.
    if (m_window != window || ListIndex() >= 0 || m_pendingAttach) return;
    m_window = nullptr;
  }
  // Gives back the element's own reference, after both locks are dropped, so that whatever the
  // release sets off does not run under them.
  window->Release();
}

void Element::ClearWindow() {
  IToolkitWindow* old;
  {
    LockGuard guard(ToolkitContext::Instance().EventLock());
    old = m_window;
    m_window = nullptr;
  }
  if (old) old->Release();
}

// Gives a window to an element that has none and is neither listed nor being attached. Asking
// again for the window it already has answers false too.
bool Element::SetWindow(IWindow* face) {
  IToolkitWindow* window = ToolkitContext::Instance().Windows().Resolve(face);
  if (!window) return false;
  bool set = false;
  {
    LockGuard guard(ToolkitContext::Instance().EventLock());
    bool attached = ListIndex() >= 0;
    {
      // The state lock is taken inside the event lock, as in ForgetWindow; taking them in the
      // opposite order could deadlock.
      LockGuard state(m_stateLock);
      attached = attached || m_pendingAttach;
    }
    if (!m_window && !attached) {
      m_window = window;  // the reference Resolve took
      set = true;
    }
  }
  // When refused, the reference from Resolve has no owner and is returned here.
  if (!set) window->Release();
  return set;
}

bool Element::ClearPendingAttach(const ElementEvent* record) {
  LockGuard guard(m_stateLock);
  // Comparing with the caller's record keeps a late call for an old attachment from clearing a
  // newer one.
  if (!record || m_pendingAttach != record) return false;
  m_pendingAttach = nullptr;
  return true;
}

// Tree links

IElement* Element::ParentFace() {
  if (Element* parent = Parent()) return parent;
  LockGuard guard(m_stateLock);
  return m_pendingAttach ? m_pendingAttach->parent : nullptr;
}

Element* Element::ParentElement() { return From(ParentFace()); }

// A parent named by a pending attachment counts as well, so a child on its way into a window is
// not taken for a root.
bool Element::IsRoot() { return ParentFace() == nullptr; }

// The child array is guarded by the window's lock, so an element without a window answers null. So
// does an index out of range. The face returned is the child's outermost one, uncounted.
IElement* Element::GetChild(int32_t index) {
  IToolkitWindow* window = AcquireWindow();
  if (!window) return nullptr;
  IElement* child = nullptr;
  {
    LockGuard guard(window->ElementListLock());
    if (index >= 0 && index < m_children.Count()) child = m_children[index]->Outer();
  }
  window->Release();
  return child;
}

bool Element::InsertChild(int32_t index, Element* child) {
  IToolkitWindow* window = AcquireWindow();
  if (!window) return false;
  bool done;
  {
    LockGuard guard(window->ElementListLock());
    // Any negative index appends, not just -1.
    done = index < 0 ? m_children.Append(child) : m_children.InsertAt(index, child);
  }
  window->Release();
  return done;
}

bool Element::RemoveChild(Element* child) {
  IToolkitWindow* window = AcquireWindow();
  if (!window) return false;
  bool done;
  {
    LockGuard guard(window->ElementListLock());
    int at = m_children.Find(child);
    done = at >= 0 && m_children.RemoveAt(at);
  }
  window->Release();
  return done;
}

int32_t Element::ChildCount() {
  IToolkitWindow* window = AcquireWindow();
  if (!window) return 0;
  int32_t n;
  {
    LockGuard guard(window->ElementListLock());
    n = m_children.Count();
  }
  window->Release();
  return n;
}

// Geometry

void Element::PublishGeometry() {
  // Copies the whole geometry under the lock, so that other threads never see half of a change.
  // The working copy is read here, so this belongs on the window thread, once a group of changes
  // is complete.
  std::lock_guard<std::mutex> guard(m_geometryLock);
  m_published = m_working;
}

ElementGeometry Element::GeometryForCaller(IToolkitWindow* window) {
  // Without a window the thread cannot be checked, so the published copy is used.
  if (window && window->OnWindowThread()) return m_working;
  std::lock_guard<std::mutex> guard(m_geometryLock);
  return m_published;
}

void Element::SetName(const TString<unsigned short>& name) {
  LockGuard guard(m_stateLock);
  m_name = name;
}

// QueryInfo

namespace {

// Answers 1 after copying, or 0 with the buffer untouched when it is missing or too small. A
// larger buffer is accepted and only its first sizeof(T) bytes are written.
template <class T>
intptr_t CopyOut(void* buffer, int32_t bytes, const T& value) {
  if (!buffer || bytes < static_cast<int32_t>(sizeof(T))) return 0;
  std::memcpy(buffer, &value, sizeof(T));
  return 1;
}

// Assigns rather than copying bytes, so the buffer must already hold a constructed string.
intptr_t CopyName(void* buffer, int32_t bytes, const TString<unsigned short>& name) {
  if (!buffer || bytes < static_cast<int32_t>(sizeof(TString<unsigned short>))) return 0;
  *static_cast<TString<unsigned short>*>(buffer) = name;
  return 1;
}

// Wraps the four fractions in one type, so that CopyOut checks and copies them as a whole.
struct Anchors {
  double value[4];
};

// The reference added here passes to whoever asked, who must release it.
intptr_t Counted(IElement* element) {
  if (element) element->AddRef();
  return reinterpret_cast<intptr_t>(element);
}

// The codes an element that is not in its window's element list answers from its attachment record.
bool FromRecord(int32_t code) {
  // The range test depends on the numbering of the codes: one inserted between these two would be
  // answered from the record as well.
  return (code >= kInfoHitRegion && code <= kInfoValue) || code == kInfoParent || code == kInfoName ||
         code == kInfoMinimised || code == kInfoTopmost;
}

}  // namespace

// A root answers its window's screen position, or 0,0 without a window. Otherwise the parent's
// origin is subtracted and its scroll added: with own x 130, parent x 100 and scrollX 20 the
// result is 50, or 30 when the element is exempt from horizontal scrolling.
TPoint Element::PositionInParent(IToolkitWindow* window, const ElementGeometry& own) {
  Element* parent = Parent();
  if (!parent) {
    TPoint at{0, 0};
    if (window) window->ScreenPosition(&at);
    return at;
  }
  ElementGeometry p = parent->GeometryForCaller(window);
  uint32_t requested = RequestedFlags();
  TPoint at{own.x - p.x, own.y - p.y};
  if (!(requested & kFlagScrollExemptX)) at.x += p.scrollX;
  if (!(requested & kFlagScrollExemptY)) at.y += p.scrollY;
  return at;
}

intptr_t Element::AnswerFromRecord(int32_t code, void* buffer, int32_t bytes) {
  IToolkitWindow* window = nullptr;
  // The window is fetched before the state lock is taken, because AcquireWindow takes the event
  // lock, which elsewhere is the outer of the two.
  if (code == kInfoMinimised || code == kInfoTopmost) window = AcquireWindow();
  intptr_t answer = 0;
  {
    LockGuard guard(m_stateLock);
    const ElementEvent* r = m_pendingAttach;
    // With no pending record the answer stays 0 and the buffer is not written.
    if (r) {
      TPoint size{r->rect.right - r->rect.left, r->rect.bottom - r->rect.top};
      switch (code) {
        case kInfoHitRegion:
          answer = reinterpret_cast<intptr_t>(r->hitRegion);
          break;
        case kInfoRect:
          answer = CopyOut(buffer, bytes, r->rect);
          break;
        case kInfoFractions:
          answer = CopyOut(buffer, bytes, *reinterpret_cast<const Anchors*>(r->fractions));
          break;
        case kInfoPosition:
          answer = CopyOut(buffer, bytes, TPoint{r->rect.left, r->rect.top});
          break;
        case kInfoSize:
        case kInfoContentSize:
          answer = CopyOut(buffer, bytes, size);
          break;
        case kInfoContentOffset:
          answer = CopyOut(buffer, bytes, TPoint{0, 0});
          break;
        case kInfoFlags:
          answer = r->flags;
          break;
        case kInfoValue:
          answer = r->value;
          break;
        case kInfoParent:
          answer = Counted(r->parent);
          break;
        case kInfoName:
          answer = CopyName(buffer, bytes, r->name);
          break;
        case kInfoMinimised:
          answer = window && window->IsMinimised();
          break;
        case kInfoTopmost:
          answer = window && window->IsTopmost();
          break;
        default:
          break;
      }
    }
  }
  if (window) window->Release();
  return answer;
}

intptr_t Element::QueryInfo(int32_t code, void* buffer, int32_t bytes) {
  // An element outside the list has no applied geometry yet, so these codes come from its
  // attachment record. The remaining codes are answered below even then.
  if (ListIndex() < 0 && FromRecord(code)) return AnswerFromRecord(code, buffer, bytes);
  IToolkitWindow* window = AcquireWindow();
  intptr_t answer = 0;
  switch (code) {
    case kInfoHitRegion:
      // The region is handed out uncounted, unlike the parent and window answers.
      answer =
          reinterpret_cast<intptr_t>(m_regions[(RequestedFlags() & kFlagExtentModes) ? kRegionExtent : kRegionHit]);
      break;
    case kInfoRect:
      answer = CopyOut(buffer, bytes, GeometryForCaller(window).edges);
      break;
    case kInfoFractions:
      answer = CopyOut(buffer, bytes, *reinterpret_cast<const Anchors*>(GeometryForCaller(window).anchors));
      break;
    case kInfoPosition:
      answer = CopyOut(buffer, bytes, PositionInParent(window, GeometryForCaller(window)));
      break;
    case kInfoSize: {
      ElementGeometry g = GeometryForCaller(window);
      answer = CopyOut(buffer, bytes, TPoint{g.width, g.height});
      break;
    }
    case kInfoContentSize: {
      ElementGeometry g = GeometryForCaller(window);
      TPoint size{g.width, g.height};
      // The content never counts as smaller than the element: a 200 by 100 element with 350 by 60
      // content answers 350 by 100.
      if (WindowFlags() & kFlagContentRelative)
        size = TPoint{std::max(g.width, g.contentWidth), std::max(g.height, g.contentHeight)};
      answer = CopyOut(buffer, bytes, size);
      break;
    }
    case kInfoContentOffset: {
      ElementGeometry g = GeometryForCaller(window);
      answer = CopyOut(buffer, bytes, TPoint{g.scrollX, g.scrollY});
      break;
    }
    case kInfoFlags: {
      // Visible and disabled are reported as the window thread applied them, all other bits as
      // requested, so a visibility change not yet processed does not show here.
      const uint32_t applied = kFlagVisible | kFlagDisabled;
      answer = (RequestedFlags() & ~applied) | (WindowFlags() & applied);
      break;
    }
    case kInfoValue:
      answer = m_value.load(std::memory_order_acquire);
      break;
    case kInfoHasFocus:
    case kInfoHasCapture:
      answer = window && window->HoldsInput(this, code == kInfoHasFocus);
      break;
    case kInfoInWindow: {
      LockGuard guard(m_stateLock);
      answer = ListIndex() >= 0 || m_pendingAttach;
      break;
    }
    case kInfoParent: {
      Element* parent = Parent();
      answer = Counted(parent ? parent->Outer() : nullptr);
      break;
    }
    case kInfoWindow:
      if (window) {
        // This reference is for the caller; the one from AcquireWindow is still released at the
        // end.
        window->AddRef();
        answer = reinterpret_cast<intptr_t>(window->Face());
      }
      break;
    case kInfoAlwaysOne:
    case kInfoAlwaysOne + 1:
      answer = 1;
      break;
    case kInfoName: {
      LockGuard guard(m_stateLock);
      answer = CopyName(buffer, bytes, m_name);
      break;
    }
    case kInfoMinimised:
      answer = window && window->IsMinimised();
      break;
    case kInfoTopmost:
      answer = window && window->IsTopmost();
      break;
    default:
      break;
  }
  if (window) window->Release();
  return answer;
}

// The small slots

bool Element::ShapeRegion(IRegion* region, int32_t width, int32_t height) {
  if (!region) return false;
  region->SetRect(0, 0, width, height);
  return true;
}

TRect* Element::ResolveRect(TRect* out, intptr_t, int32_t parentWidth, int32_t parentHeight, const TRect* offsets,
                            const double* fractions) {
  if (!out || !offsets || !fractions) return out;
  // The scaled part is cut toward zero before the offset is added: width 101, fraction 0.5 and
  // offset -10 give 50 - 10 = 40.
  out->left = static_cast<int32_t>(parentWidth * fractions[0]) + offsets->left;
  out->top = static_cast<int32_t>(parentHeight * fractions[1]) + offsets->top;
  out->right = static_cast<int32_t>(parentWidth * fractions[2]) + offsets->right;
  out->bottom = static_cast<int32_t>(parentHeight * fractions[3]) + offsets->bottom;
  return out;
}

// Accepts this element itself or one of its ancestors, found by climbing from here. For anything
// else no event is raised and the answer is false.
bool Element::SetClipParent(IElement* element) {
  Element* target = From(element);
  if (!target) return false;
  for (Element* e = this; e; e = e->ParentElement())
    if (e == target) return HandleEvent(kEventClipParent, 0, 0, target->Events(), nullptr, kCancelAll, 0);
  return false;
}

// The lock is released again at once, so the call merely waits until another thread holding the
// toolkit lock has finished with it.
void Element::SyncStructure(intptr_t, intptr_t) { LockGuard guard(ToolkitContext::Instance().ToolkitLock()); }

bool Element::SetDragLimit(int32_t which, bool enable, const TPoint* offset, const TPointF* alignment) {
  if (which != kDragLimitMinimum && which != kDragLimitMaximum) return false;
  if (enable && (!offset || !alignment)) return false;
  LockGuard guard(m_stateLock);
  DragLimit& limit = m_limits[which];
  // Disabling clears only this flag; the stored offset and alignment remain, and GetDragLimit
  // still reports them.
  limit.enabled = enable;
  if (enable) limit = DragLimit{true, double(offset->x), double(offset->y), alignment->x, alignment->y};
  return true;
}

bool Element::GetDragLimit(int32_t which, TPoint* offset, TPointF* alignment) {
  if (which != kDragLimitMinimum && which != kDragLimitMaximum) return false;
  LockGuard guard(m_stateLock);
  const DragLimit& limit = m_limits[which];
  // The offsets are stored as doubles but were set from integers, so the casts lose nothing.
  // Either output may be null, and whether the limit is enabled is not reported.
  if (offset) *offset = TPoint{static_cast<int32_t>(limit.offsetX), static_cast<int32_t>(limit.offsetY)};
  if (alignment) *alignment = TPointF{limit.alignX, limit.alignY};
  return true;
}

// Returns a copy, enabled flag included, so the caller can use it after the lock is gone. The
// index is not checked here, unlike in the two methods above.
DragLimit Element::Limit(DragLimitWhich which) {
  LockGuard guard(m_stateLock);
  return m_limits[which];
}
