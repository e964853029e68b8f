// IZmlWindowDefinition: one `window` element of an interface read into an object: the window's
// name and type, its placement inside its parent, its sizes and drag limits, its flags, its
// property element, scripts and dock points, its own image styles (a "background" and the state
// images "state0", "state1" ...), its shape and hit style. The interface definition reads the
// tree of them the first time windows or styles are needed and makes windows from it; a window
// keeps its definition (IZmlWindowLink) and asks it for all of that, and for the drawing of its
// state images.
//
// Threading: no lock. After the load a definition changes only through SetImageStyle and
// SetExtraHitFlags, which its window calls on its own thread; the windows that hold it read it
// from their threads. Counts change atomically.
//
// Ownership: counted. Out objects (image styles, dock points) are counted for the caller; the
// property element, scripts and texts are lent and valid while the definition lives.
//
// Answers: QueryInterface answers -15 for every ID. Slots after the three IQorObject slots:
//   3  DrawStateImages(rect, target, weights, force, factor, draw state)  the state-image painter
//      (ZmlStateImagePainter.h) with this window's background and state images; force draws the
//      target's pixels under the result (the caller's flag, or any factor but 0)
//   4  GetShapeRegion(rect, target)     the shape's region for rect; false without a shape
//   5  HitTest(rect, point)             the hit style's code ORed with the extra hit flags; the
//      extra flags alone without a hit style
//   6  GetSize(out, kind)               kind 1 the default, 2 the minimum, 3 the maximum size;
//      false (out untouched) when not given or for another kind
//   7  GetDragLimit(kind, out offset, out fraction)  kind 0 the minimum, 1 the maximum limit;
//      the offset truncated toward zero; false when not given
//   8  IsTransparent  9 IsHidden  10 IsBelowParent  11 IsPopup  12 IsPopout
//   13 GetWindowFlags()   (hidden ? 0 : 0x1) | (transparent ? 0x4 : 0) | (popup ? 0x10 : 0) |
//      (popout ? 0x30 : 0)
//   14 GetType()          the window type's class ID
//   15 GetName(out)       out
//   16 GetOffsetRect(out) the placement's offsets, truncated toward zero
//   17 GetAlignment(out)  the placement's alignment
//   18 Reserved()         does nothing
//   19 GetPropertyElement()  the property element or null (not counted)
//   20 GetScriptCount()   21 GetScript(index)  the {name, text} record; null past the end
//   22 GetHoverHint()     the property element's "hoverhint"
//   23 GetDockPoints(out, masters)  the count: out emptied, then filled (counted) with the
//      master points when masters is true, else the slave ones
//   24 CountImageStyles(pattern)    the window's styles whose name matches the pattern ('*' any
//      run, '?' one character, without regard to case)
//   25 FindImageStyle(name, out)    the first of the window's styles of that name (without regard
//      to case), counted; false when none
//   26 GetExtraHitFlags()  27 SetExtraHitFlags(flags)
//   28 SetImageStyle(name, style)   replaces the window's style of that name with a copy of style
//      (none: removes it); "background" and "stateN" also set the background and state entry N
//   29 HasNoImages(checkStates)     false with a background; else true when checkStates is false
//      or there is no state image, else true only when every state entry is none
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/Guid.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class IPlacement;
class ISurface;
class IXmlElement;
class IZmlImageStyle;
struct ZmlDrawState;

// The weights of a button's states, three per state in the order of the style's images for the
// state flags normal (1), hit (4) and hover (2); states is how many states the array covers.
struct ZmlStateWeights {
  const double* weights;
  int32_t states;
};

// A script of a window: its name and its text with the includes expanded.
struct ZmlScriptEntry {
  TString<unsigned short> name;
  TString<unsigned short> text;
};

// The kinds of GetSize and GetDragLimit.
enum ZmlSizeKind : int32_t { kZmlDefaultSize = 1, kZmlMinimumSize = 2, kZmlMaximumSize = 3 };
enum ZmlDragLimitKind : int32_t { kZmlDragMinimum = 0, kZmlDragMaximum = 1 };

// The bits of GetWindowFlags.
enum ZmlWindowFlag : uint32_t {
  kZmlWindowVisible = 0x1,
  kZmlWindowTransparent = 0x4,
  kZmlWindowPopup = 0x10,
  kZmlWindowPopout = 0x30,  // popup included
  kZmlWindowForeign = 0x2000,  // added by the interface definition for a link whose slot 5 answers true
};

class IZmlWindowDefinition : public IQorObject {
 public:
  virtual bool DrawStateImages(const TRect* rect, ISurface* target, const ZmlStateWeights* weights, bool force,
                               double factor, const ZmlDrawState* state) = 0;
  virtual bool GetShapeRegion(const TRect* rect, IRegion* target) = 0;
  virtual uint32_t HitTest(const TRect* rect, const TPoint* point) = 0;
  virtual bool GetSize(TPoint* out, int32_t kind) = 0;
  virtual bool GetDragLimit(int32_t kind, TPoint* offset, TPointF* fraction) = 0;
  virtual bool IsTransparent() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsBelowParent() = 0;
  virtual bool IsPopup() = 0;
  virtual bool IsPopout() = 0;
  virtual uint32_t GetWindowFlags() = 0;
  virtual Guid GetType() = 0;
  virtual TString<unsigned short>& GetName(TString<unsigned short>& out) = 0;
  virtual TRect* GetOffsetRect(TRect* out) = 0;
  virtual TRectF* GetAlignment(TRectF* out) = 0;
  virtual void Reserved() = 0;
  virtual IXmlElement* GetPropertyElement() = 0;
  virtual int32_t GetScriptCount() = 0;
  virtual const ZmlScriptEntry* GetScript(int32_t index) = 0;
  virtual const unsigned short* GetHoverHint() = 0;
  virtual int32_t GetDockPoints(TArray<IPlacement*>* out, bool masters) = 0;
  virtual int32_t CountImageStyles(const unsigned short* pattern) = 0;
  virtual bool FindImageStyle(const unsigned short* name, IZmlImageStyle** out) = 0;
  virtual uint32_t GetExtraHitFlags() = 0;
  virtual void SetExtraHitFlags(uint32_t flags) = 0;
  virtual void SetImageStyle(const unsigned short* name, IZmlImageStyle* style) = 0;
  virtual bool HasNoImages(bool checkStates) = 0;

 protected:
  ~IZmlWindowDefinition() = default;
};
