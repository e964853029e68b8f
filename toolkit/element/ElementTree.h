// ElementTree: a window's elements as its thread keeps them: the element list in z-order (bottom
// first; each element knows its index, -1 while it is not in a window), the extent elements whose
// clip regions make the window's outline, and the operations the window thread applies to them from
// its attach, change and command lists:
//
//   Attach    the element enters the list at the index of its layer type, with the flags, name,
//             anchored geometry and region of its attachment record; a root makes the native window
//   Detach    the element and its subtree leave (children first), the root takes the native window
//   changes   each change request is checked (Check: does it change anything? geometry steps here)
//             and, after the old areas were invalidated, finished (Finish): visibility with its
//             inheritance, clip parent, extent mode, region, z-order, and the final step of the
//             geometry (FinishGeometry) that makes the stepped geometry the painted one
//   commands  enabling with its inheritance, independent layout, scroll coupling
//
// Layer types (the low three bits of the attach flags) and where they enter (bottom = 0), with a
// parent / without one:
//   0 the bottom / the bottom; 1, 2 just above the parent / the bottom; 3, 4 just above the highest
//   of the parent and its qualifying descendants / the top; 5 the top / the top; 6 at the lowest of
//   the parent and its qualifying descendants / the bottom; 7 just below the parent / the bottom.
//   Qualifying: for 1 and 4 the descendants of any type but 1, 4, 6 and 7; for 2 and 3 those of type
//   2 or 3; for 6 and 7 those of type 6 or 7 (a child that does not qualify is passed over with its
//   subtree).
//
// Flags (the element's flags word, ElementFlag): visible 0x80 is in force when the element's own
// shown-requested bit 1 is set and its parent is visible; disabled 0x400 when its own bit 2 is set
// or its parent is disabled. Own changes set the element's bit and follow to its descendants as
// inherited changes, which change only the bit in force; each element whose flags change is told
// (28 shown, 29 hidden, 30 enabled, 31 disabled).
//
// Geometry: an element's logical geometry (Element::WorkingGeometry) holds window coordinates. A
// child's rectangle within its parent follows its edge offsets and anchors against the parent's
// reference size (AnchoredRect); its window position is the parent's plus that position, less the
// parent's scroll offset on each axis the child is coupled to. A root is at (0, 0), its screen
// position is the window's.
//
// Threading: the window's thread only, with the window's input lock held; changes to the element
// list and the tree links also take the element-list lock, which other threads read them under.
// Elements are told of the results on the window thread, with no lock of the element tree held
// but the input lock.
//
// Ownership: the list holds one reference on each element in it; a detached element's reference
// goes to the window's pending removals, which give it back at the end of the pass.
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "toolkit/element/Events.h"

class Element;
class IToolkitWindow;
class Window;
struct WindowRequest;

// An element's rectangle within its parent (edges, parent-relative) from its edge offsets and
// anchors against the parent's reference size (products truncated toward zero).
TRect AnchoredRect(const TRect& edges, const double anchors[4], int32_t referenceWidth, int32_t referenceHeight);

// What a change asked for at once and once will make of the element's geometry, written where
// other threads read it (the window thread applies it at its next pass). Any thread.
void PublishTarget(Element* element, uint32_t parts, const ElementChange& change, IToolkitWindow* window);

class ElementTree {
 public:
  explicit ElementTree(Window& window) : m_window(window) {}
  ElementTree(const ElementTree&) = delete;
  ElementTree& operator=(const ElementTree&) = delete;

  enum class AttachResult { Attached, Failed, ParentPending };

  // The attach request of r (its element and the window's copy of the attachment record). Fails
  // when the record is no longer the element's pending record, the element is in the list already
  // or belongs to another window, or its parent is neither attached nor about to be (ParentPending:
  // the parent's attach is still waiting; try again later).
  AttachResult Attach(WindowRequest& r);
  // The element leaves with its subtree; its requests of generation or older end.
  void Detach(Element* element, int32_t generation);

  // A change request's step: whether it changes something (a geometry change is stepped and
  // applied here; the others only look). Finish carries out the others after the old areas were
  // invalidated; FinishGeometry makes a stepped element's geometry the painted one (and its
  // subtree's).
  bool Check(WindowRequest& r, uint32_t now);
  void Finish(WindowRequest& r);
  void FinishGeometry(Element* element);
  // Enabling: disable (true) or enable the element; own: the element's own request, else inherited
  // from its parent.
  void SetEnabled(Element* element, bool disable, bool own);
  // Sets or clears the changing mark (and the area-done marks) of the element and its descendants
  // that are not of independent layout.
  void MarkChanging(Element* element, bool changing);

  // How many times an element of extent mode 48 joined, left or changed since the count was reset.
  int32_t ExtentChanges() const { return m_extentChanges; }
  void ResetExtentChanges() { m_extentChanges = 0; }

  // The list (window thread, or the element-list lock).
  int32_t Count() const { return m_list.Count(); }
  Element* At(int32_t index) const { return m_list[index]; }
  const TArray<Element*>& Extents() const { return m_extent; }
  // The index an element of the layer type enters at under parent (null: none), the element itself
  // not counted; -1 for a layer type above 7.
  int32_t IndexForLayer(Element* element, int32_t type, Element* parent) const;

 private:
  void InsertAt(Element* element, int32_t index);
  void RemoveFromList(Element* element);
  void Renumber(int32_t from);
  void JoinExtents(Element* element);
  void LeaveExtents(Element* element);

  // Attach's parts.
  void TakeRecordFlags(Element* element, const ElementEvent& record, Element* parent);
  void PlaceAtAttach(Element* element, const ElementEvent& record, Element* parent);
  void ShapeAtAttach(Element* element, const ElementEvent& record);
  void AskFocus(Element* element);

  // Visibility: own (the element's request) or inherited.
  bool CheckVisible(Element* element, bool show);
  void SetVisible(Element* element, bool show, bool own);
  bool CheckExtentMode(Element* element, uint32_t mode);
  void SetExtentMode(Element* element, uint32_t mode);
  void SetRegion(Element* element, const struct RegionRecord& record);
  int32_t ZOrderIndex(Element* element, const struct ZOrderRecord& record, int32_t* type) const;
  void MoveInZOrder(Element* element, const struct ZOrderRecord& record);
  // The clip regions of the element, its descendants and the elements clipped by it are stale.
  void ClipsStale(Element* element);

  // Geometry (ElementChanges.cpp).
  bool StepGeometry(WindowRequest& r, uint32_t now);
  void ApplyDeltas(Element* element, const ElementGeometry& delta, uint32_t parts, uint32_t flags);
  void Relayout(Element* parent, TPoint oldPosition, TPoint oldScroll, bool referenceChanged);
  void AfterStep(Element* element, bool fromPlacement, bool moved);
  bool PlacementTarget(Element* element, TPoint* target);

  Window& m_window;
  TArray<Element*> m_list;    // the element list, bottom first
  TArray<Element*> m_extent;  // the extent elements (mode 48)
  int32_t m_extentChanges = 0;
};
