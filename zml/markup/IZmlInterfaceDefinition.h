// IZmlInterfaceDefinition: one interface of a loaded markup document. It holds the interface's
// attributes, reads its content (named rectangles, points, colours, palettes, properties, font
// styles, window types, scripts) and its window tree (image styles, shapes, hit styles and the
// window definitions) from its XML element the first time somebody needs them, answers named
// look-ups of those resources and creates windows from its window definitions. Interfaces may be
// layered: a definition can have an including definition, and a named look-up that finds nothing
// here asks the including one with the same arguments ("falls back" below).
//
// The value parsers (ZmlValues.h, ZmlGeometry.h, ZmlImageSource.h) use the package archive (slot
// 8) and the named rectangles, points, colours and palettes (slots 9-12); font styles resolve
// through slot 16.
//
// Look-up order: image styles, shapes, hit styles and properties are searched from the last entry
// to the first (a later definition of a name hides an earlier one); window types, font styles,
// rectangles, points, colours, palettes and scripts from the first (the first definition wins; the
// ten built-in window types stand first). Names are compared without regard to case. Literal forms
// (rectangles, points, colours, element-mode words, GUID texts) are tried before the tables.
//
// Threading: content and window tree are each read once, on the first thread that asks, under the
// definition's own lock (a nested look-up on that thread reads what is there so far; other threads
// wait for the load to end); afterwards look-ups only read. Counts change atomically. A new
// window's init notification runs on that window's own thread.
//
// Ownership: out parameters are replaced: the new value gets a reference for the caller, the old one
// loses one. Texts are 16-bit unless named 8-bit.
//
// Answers: QueryInterface always answers -15 (kErrUnknownType). The look-ups answer 0, -9
// (kErrInvalidParameter) for a missing argument and -5 (kErrNotFound) for an absent name. Slots after
// the three IQorObject slots:
//   3 FindImageStyle(name, out)   the last style of that name; falls back on -5 (content and windows)
//   4 FindProperty(name, out)     the last `property` element whose "name" equals; falls back on -5
//   5 GetExports(out)             0, or -5 without an exports element
//   6 FindShape(name, out)        as 3
//   7 FindHitStyle(name, out)     0 and a new hit style when the name reads as element-mode words;
//                                 else as 3
//   8 GetArchive(out)             0: the interface's package
//   9 FindRect(text, out)         0 for a literal rectangle or a stored name (the first of that
//                                 name); -9 text or out missing; -5 absent; falls back on any
//                                 negative answer
//   10 FindPoint(text, out)       as 9, with literal points
//   11 FindColor(text, out)       as 9, with literal colours
//   12 FindPalette(name, out)     as 9, no literal form
//   13 ParseTextLayout(text, out) 0 for text-layout words, -5 when not, -9 for a missing argument
//   14 ParseTileMode(text, out)   as 13 with the fill-mode words
//   15 ParseBlendMode(text, out)  as 13 with the blend words
//   16 GetFont(name, default, out)  -9 without out; no name: the default, 0; a stored font style:
//                                 its description over the default (ZmlFontStyle::ToDescription's
//                                 answer); else falls back; else -5
//   17 ParseScrollMode(text, out) as 13 with the orientation and animation words
//   18 FindWindowType(name, out)  0; -9 for a missing or empty name or out, and for a name found
//                                 nowhere; a GUID text is itself the class ID when that class is a
//                                 registered window type (IZmlWindowTypeRegistry.h)
//   19 FindScript(name, out)      0; -9 name missing; falls back; else -5
//   20 GetParent(out)             0: the including definition, or none
//   21 GetAttribute(out, name)    the attribute's value (8-bit name compared exactly), else empty
//   22 GetParseOptions(out)       a copy of the definition's options (with the interface's language)
//   23 ListWindows(out, type)     the names of the top-level window definitions of that type
//   24 CreateWindowInstance(outer, class ID, window definition)  the type's window made as the
//                                 inner part of outer (an extension host) and configured with the
//                                 definition; counted once, or null
//   25 CreateTopWindow(type, name, out, host, properties, owner)  0 and the top-level window of that
//                                 name and type alone (no children, no definition handed, no
//                                 placement, no init); -9 no name; -5 not found
//   26 CreateWindowTree(type, class ID, name, placement name, parent, existing, out, rect,
//                       placement, extra flags, reserved, attach mode, options, properties,
//                       whole tree, owner)
//                                 0 and the window of that name and type with its children (all
//                                 descendants with whole tree, else the direct ones), each handed
//                                 its definition and placement, the init notification posted to
//                                 the new window's thread; -9 no name; -5, or 16 when windows were
//                                 refused, when nothing was made
// The owner of slots 25 and 26 is the definition the new windows record as theirs (none: this one);
// a request that falls back keeps it.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "surface/IFont.h"
#include "toolkit/IRegion.h"

class IArchiveSource;
class IXmlElement;
class IElement;
class IWindow;
class ZmlPalette;
class IZmlImageStyle;
class IZmlShape;
class IZmlHitStyle;
class IZmlWindowDefinition;

// The defaults a caller hands a document's load: the font used where a window or style names none,
// and the language the caller wants (never empty).
struct ParseOptions {
  FontDesc defaultFont;
  TString<unsigned short> language;
};

// One property a caller hands window creation for the new top-level window: set on the window
// (ownWindow) or in the window list's global table, with its PropertyType (toolkit/element/Events.h).
struct ZmlWindowProperty {
  TString<char> name;
  void* value;
  int32_t type;
  bool ownWindow;
};

// The option bits of CreateWindowTree.
enum ZmlCreateOption : uint32_t {
  kZmlUseDefinitionOffsets = 0x1,    // the definition's offset rectangle instead of the caller's
  kZmlUseDefinitionAlignment = 0x2,  // the definition's alignment instead of the caller's
};
// What CreateWindowTree answers when windows of the request were refused and none was made.
inline constexpr int kZmlNoWindowMade = 16;

class IZmlInterfaceDefinition : public IQorObject {
 public:
  virtual int FindImageStyle(const unsigned short* name, IZmlImageStyle** out) = 0;
  virtual int FindProperty(const unsigned short* name, IXmlElement** out) = 0;
  virtual int GetExports(IXmlElement** out) = 0;
  virtual int FindShape(const unsigned short* name, IZmlShape** out) = 0;
  virtual int FindHitStyle(const unsigned short* name, IZmlHitStyle** out) = 0;
  virtual int GetArchive(IArchiveSource** out) = 0;
  virtual int FindRect(const unsigned short* text, TRectF* out) = 0;
  virtual int FindPoint(const unsigned short* text, TPointF* out) = 0;
  virtual int FindColor(const unsigned short* text, uint32_t* out) = 0;
  virtual int FindPalette(const unsigned short* name, ZmlPalette** out) = 0;
  virtual int ParseTextLayout(const unsigned short* text, int32_t* out) = 0;
  virtual int ParseTileMode(const unsigned short* text, int32_t* out) = 0;
  virtual int ParseBlendMode(const unsigned short* text, uint64_t* out) = 0;
  virtual int GetFont(const unsigned short* name, const FontDesc* defaults, FontDesc* out) = 0;
  virtual int ParseScrollMode(const unsigned short* text, int32_t* out) = 0;
  virtual int FindWindowType(const unsigned short* name, Guid* out) = 0;
  virtual int FindScript(const unsigned short* name, TString<unsigned short>* out) = 0;
  virtual int GetParent(IZmlInterfaceDefinition** out) = 0;
  virtual TString<unsigned short>& GetAttribute(TString<unsigned short>& out, const char* name) = 0;
  virtual ParseOptions& GetParseOptions(ParseOptions& out) = 0;
  virtual StringArray<unsigned short>& ListWindows(StringArray<unsigned short>& out, const Guid& windowType) = 0;
  virtual IElement* CreateWindowInstance(IQorObject* outer, const Guid& classId, IZmlWindowDefinition* definition) = 0;
  virtual int CreateTopWindow(const Guid& windowType, const unsigned short* name, IElement** out, IWindow* host,
                              const TArray<ZmlWindowProperty>* properties, IZmlInterfaceDefinition* owner) = 0;
  virtual int CreateWindowTree(const Guid& windowType, const Guid& classId, const unsigned short* name,
                               const unsigned short* placementName, IElement* parent, IElement* existing,
                               IElement** out, const TRect* rect, const TRectF* placement, uint32_t extraFlags,
                               intptr_t reserved, uint32_t attachMode, uint32_t options,
                               const TArray<ZmlWindowProperty>* properties, bool wholeTree,
                               IZmlInterfaceDefinition* owner) = 0;

 protected:
  ~IZmlInterfaceDefinition() = default;
};
