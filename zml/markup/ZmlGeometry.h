// Points, sizes, rectangles and placements of the markup, read from text.
//
// A point or size is two numbers ("10,20", "10 20", ",10,,20" are one point), a rectangle four
// (left, top, right, bottom). Instead of numbers a value may name
//   - a PSD layer of the package ("skin.psd|button"): a point takes the layer's left and top, a size
//     its width and height, a rectangle the layer's bounds;
//   - a `point`, `size` or `rect` element of that "name" in the element or one of its ancestors;
//   - a named point or rectangle of the interface definition.
// A value may end in "@" and a second value of its kind, which is subtracted: "skin.psd|button @
// skin.psd|panel" is the button's place within the panel. A rectangle read with an alignment
// instead keeps its edges relative to the anchors that alignment picks in the second rectangle
// (ZmlRect::OffsetsFromAnchors), so that placing the result with that alignment in any parent keeps
// it where it was.
//
// Answers: the parsers answer the characters used (0: failure, output untouched); with reporting
// on and an element, a missing number is reported and read as 0, and names that are no identifier
// or found nowhere are reported. Look-ups of names nest at most kZmlReferenceDepth deep.
//
// Threading: no state; any thread.
#pragma once

#include "toolkit/IRegion.h"
#include "zml/markup/ZmlValues.h"

class IXmlElement;
class IZmlInterfaceDefinition;

enum class ZmlPairKind { kPoint, kSize };

int ZmlParsePointOrSize(ZmlPairKind kind, const unsigned short* text, IXmlElement* element, TPointF* out,
                        ZmlReport report, IZmlInterfaceDefinition* definition);
int ZmlParsePoint(const unsigned short* text, IXmlElement* element, TPointF* out, ZmlReport report,
                  IZmlInterfaceDefinition* definition);
// alignment: null subtracts an "@" rectangle; given, the "@" rectangle is the reference of
// OffsetsFromAnchors.
int ZmlParseRect(const unsigned short* text, IXmlElement* element, TRectF* out, ZmlReport report,
                 IZmlInterfaceDefinition* definition, const TRectF* alignment);

// An element holding a point (or size): its text (entities decoded) when it holds a non-blank
// character, else its attributes "x" and "y" (default 0). A rectangle: its text, else "left",
// "top", "right" and "bottom".
bool ZmlReadPointElement(IXmlElement* element, TPointF* out, ZmlReport report, IZmlInterfaceDefinition* definition);
bool ZmlReadRectElement(IXmlElement* element, TRectF* out, ZmlReport report, IZmlInterfaceDefinition* definition);

// Attributes holding a point, size or rectangle: false when the attribute is missing or empty, the
// element is null, or the parse used no character.
bool ZmlReadPointAttribute(IXmlElement* element, const char* name, TPointF* out, ZmlReport report,
                           IZmlInterfaceDefinition* definition);
bool ZmlReadSizeAttribute(IXmlElement* element, const char* name, TPointF* out, ZmlReport report,
                          IZmlInterfaceDefinition* definition);
bool ZmlReadRectAttribute(IXmlElement* element, const char* name, TRectF* out, ZmlReport report,
                          IZmlInterfaceDefinition* definition, const TRectF* alignment);

// Present: an attribute that is there and not empty.
bool ZmlHasAttribute(IXmlElement* element, const char* name);

struct ZmlRect {
  // The part placed in the parent: with w, h the parent's width and height, left = parent.left +
  // w * alignment.left + offsets.left, top = parent.top + h * alignment.top + offsets.top, right =
  // parent.left + w * alignment.right + offsets.right, bottom = parent.top + h * alignment.bottom +
  // offsets.bottom.
  static TRectF Place(const TRectF& parent, const TRectF& offsets, const TRectF& alignment);
  // The offsets that place r within reference by alignment: the anchors are x0 = trunc(w *
  // alignment.left + reference.left), y0 = trunc(h * alignment.top + reference.top), x1 = trunc(w *
  // alignment.right + reference.left), y1 = trunc(h * alignment.bottom + reference.top) (w, h the
  // reference's size; truncation toward zero), and the answer is (r.left - x0, r.top - y0, r.right -
  // x1, r.bottom - y1). Placing it with the same alignment in reference gives r back, up to the
  // truncation.
  static TRect OffsetsFromAnchors(const TRectF& alignment, const TRect& r, const TRect& reference);
};

// The placement of a part inside a parent rectangle: offsets added to anchor points that the
// alignment picks as fractions of the parent's width (left, right) and height (top, bottom).
struct ZmlPlacement {
  TRectF offsets{0, 0, 0, 0};
  TRectF alignment{0, 0, 1, 1};

  TRectF Resolve(const TRectF& parent) const { return ZmlRect::Place(parent, offsets, alignment); }
  // Neither attribute: offsets 0 and alignment (0, 0, 1, 1) (the part fills its parent), true.
  // Otherwise the alignment attribute's rectangle (reporting) or (0, 0, 0, 0), and the offset
  // attribute's rectangle read with that alignment for its "@" part, or (0, 0, 0, 0); true when
  // either was read.
  bool Read(IXmlElement* element, const char* offsetAttribute, const char* alignmentAttribute,
            IZmlInterfaceDefinition* definition);
};

// A point relative to a rectangle: an offset plus fractions of its width and height (the
// rectangle's own left and top are not added).
struct ZmlRelativePoint {
  TPointF offset{0, 0};
  TPointF fraction{0, 0};

  TPointF Resolve(const TRectF& rect) const {
    return TPointF{offset.x + fraction.x * (rect.right - rect.left), offset.y + fraction.y * (rect.bottom - rect.top)};
  }
  // Each point attribute (reporting) into its field, a missing one (0, 0); true when either was read.
  // A null element gives (0, 0) twice and false.
  bool Read(IXmlElement* element, const char* offsetAttribute, const char* fractionAttribute,
            IZmlInterfaceDefinition* definition);
};

// Truncation toward zero of a rectangle's coordinates.
TRect ZmlTruncate(const TRectF& r);
