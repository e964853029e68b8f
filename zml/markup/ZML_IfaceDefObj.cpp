/*
 * Turns the XML of one interface into look-up tables and a tree of window definitions, and makes
 * live windows from that tree. Loading happens on demand in two stages: named values first, then
 * styles and windows, which may refer to those values. A look-up searches its own tables and then
 * asks the parent interface, so a child's entry hides the parent's. Window creation walks the
 * definition tree, makes, configures and attaches an element for a node before its children, and
 * passes along the interface that was asked first as owner. The setters belong before the first
 * look-up, since a load that has started is not repeated.
 */
#include "zml/markup/ZML_IfaceDefObj.h"

#include <cstring>

#include "framework/IExtensionHost.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "toolkit/IElement.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindow.h"
#include "zml/markup/IZmlWindowClass.h"
#include "zml/markup/IZmlWindowLink.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlDockPoint.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlFontStyle.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlHitStyle.h"
#include "zml/markup/ZmlImageStyle.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlPalette.h"
#include "zml/markup/ZmlShape.h"
#include "zml/markup/ZmlValues.h"
#include "zml/markup/ZmlWindowDefinition.h"
#include "zml/markup/ZmlWindowTypeRegistry.h"

namespace {

// Replaces *out with value: the new one counted for the caller, the old one released.
template <class I>
void HandOut(I** out, I* value) {
  // The new object is counted before the old one is released, so handing out the object that the
  // caller already holds cannot destroy it. The caller's variable must hold null or a counted
  // reference beforehand.
  if (value) value->AddRef();
  if (*out) (*out)->Release();
  *out = value;
}

template <class I>
TString<unsigned short> NameOf(I* object) {
  TString<unsigned short> name;
  // A null object gives an empty name instead of a crash, so table entries need no check of their
  // own.
  if (object) object->GetName(name);
  return name;
}

// The last entry of a style table of that name.
template <class I>
I* FindLast(const std::vector<QorPtr<I>>& table, const unsigned short* name) {
  // Searching from the end lets a later declaration hide an earlier one. While the window tree is
  // read, this makes the styles of the innermost element win over those of the elements around it.
  for (size_t i = table.size(); i-- > 0;)
    if (ZmlSameName(NameOf(table[i].Get()).Chars(), name)) return table[i].Get();
  return nullptr;
}

// The first entry of a named table of that name.
template <class Table>
auto FindFirst(Table& table, const unsigned short* name) -> decltype(&table[0]) {
  // Here the earliest declaration wins, unlike in the style tables. The result points into the
  // table and holds only until the table grows.
  for (auto& entry : table)
    if (ZmlSameName(entry.name.Chars(), name)) return &entry;
  return nullptr;
}

// Each child of that tag, counted first and then fetched by index.
template <class Read>
void EachChild(IXmlElement* element, const char* tag, Read read) {
  for (int i = 0, n = element->CountChildrenNamed(tag, kXmlElement); i < n; ++i)
    if (IXmlElement* child = element->FindChildNamed(tag, i, kXmlElement)) read(child);
}

}  // namespace

ZML_IfaceDefObj::ZML_IfaceDefObj() {
  // The built-in types go in first, ahead of whatever "windowtype" elements add during the load,
  // so a search from the front meets them first.
  for (const ZmlBuiltinWindowType& type : kZmlBuiltinWindowTypes)
    m_windowTypes.push_back({TString<unsigned short>(W(type.name)), type.classId});
}

ZML_IfaceDefObj::~ZML_IfaceDefObj() = default;

void ZML_IfaceDefObj::SetAttribute(const char* name, const TString<unsigned short>& value) {
  // A name occurs once at most: an existing entry gets the new value in place, and only an unknown
  // name is appended. Names are compared with case.
  for (size_t i = m_attributes.size(); i-- > 0;) {
    if (std::strcmp(m_attributes[i].name, name) == 0) {
      m_attributes[i].value = value;
      return;
    }
  }
  m_attributes.push_back({name, value});
}

template <class I>
static void Hold(QorPtr<I>& slot, I* object) {
  // The slot takes over a reference without adding one, so it is added here first. This order also
  // keeps the object alive when the slot is given what it already holds.
  if (object) object->AddRef();
  slot = QorPtr<I>(object);
}

void ZML_IfaceDefObj::SetElement(IXmlElement* element) { Hold(m_element, element); }
void ZML_IfaceDefObj::SetArchive(IArchiveSource* archive) { Hold(m_archive, archive); }
void ZML_IfaceDefObj::SetParent(IZmlInterfaceDefinition* parent) { Hold(m_parent, parent); }
void ZML_IfaceDefObj::SetExports(IXmlElement* exports) { Hold(m_exports, exports); }
void ZML_IfaceDefObj::SetParseOptions(const ParseOptions& options) { m_options = options; }

void ZML_IfaceDefObj::CompleteAndDetach() {
  // Everything has to be read before the root element goes, because both loads start from it.
  // Afterwards the ready flags are set and later look-ups no longer need the element.
  EnsureLoaded(Need::kEverything);
  std::lock_guard<std::recursive_mutex> guard(m_loadLock);
  m_element.Reset();
}

// ---------------------------------------------------------------------------------------------
// Loads

void ZML_IfaceDefObj::EnsureLoaded(Need need) {
  const bool withWindows = need == Need::kEverything;
  // The acquire reads pair with the release stores below: a thread that sees a flag set also sees
  // the finished tables. They do not change after that, which is why the look-ups read them
  // without the lock.
  if (m_contentReady.load(std::memory_order_acquire) &&
      (!withWindows || m_windowsReady.load(std::memory_order_acquire)))
    return;
  std::lock_guard<std::recursive_mutex> guard(m_loadLock);
  // A nested look-up on the loading thread finds the load started and reads what is there so far;
  // the window tree is never begun from inside the content load.
  ZmlErrorCollector collector;
  if (!m_contentStarted) {
    // The started flag is set before the load, not after it. Readers called by the load look names
    // up through this object and come back here on the same thread; the recursive lock lets them
    // in, and this flag keeps them from starting the load again. Other threads wait at the lock
    // until the load is done.
    m_contentStarted = true;
    if (m_element) LoadContent();
    // The flag is set even without a root element; the tables then stay as they are and look-ups
    // go on to the parent.
    m_contentReady.store(true, std::memory_order_release);
  }
  // The content flag is still false while LoadContent runs, so a nested look-up that wants
  // everything, such as FindImageStyle, passes by here and finds only what is in the tables so
  // far. The relaxed read is enough because the lock is held.
  if (withWindows && !m_windowsStarted && m_contentReady.load(std::memory_order_relaxed)) {
    m_windowsStarted = true;
    if (m_element) LoadWindowLevel(m_element.Get(), &m_windows, true);
    m_windowsReady.store(true, std::memory_order_release);
  }
  // Only a call whose own collector is installed goes on to fetch and log the text gathered during
  // the load.
  if (!collector.Installed()) return;
  const TString<unsigned short> text = ZmlErrorCollector::Text();
  if (!text.IsEmpty()) LogLoadErrors(text);
}

void ZML_IfaceDefObj::LogLoadErrors(const TString<unsigned short>& text) {
  TString<unsigned short> unique, resource, message;
  // An attribute that was not set leaves its field in the message empty.
  GetAttribute(unique, "unique_name");
  GetAttribute(resource, "resource_name");
  message.Format(W(u"Error loading ZML:\nInterface: \t%s\nResource: \t%s\n%s\n"), unique.Chars(), resource.Chars(),
                 text.Chars());
  markup_services::WriteConsole(markup_services::kConsoleError, message);
}

void ZML_IfaceDefObj::LoadContent() {
  IXmlElement* root = m_element.Get();
  // The order of these passes matters, not the order of the elements in the file: a reader that
  // asks this object for a name finds only the tables filled before it. Colours, for example, are
  // complete before the first palette is read.
  EachChild(root, "property", [&](IXmlElement* e) {
    if (ZmlReadNameAttribute(e, "name", nullptr).IsEmpty()) return;
    // The element is lent by its parent, so the table needs a reference of its own; emplace_back
    // then takes that one over.
    e->AddRef();
    m_properties.emplace_back(e);
  });
  EachChild(root, "fontstyle", [&](IXmlElement* e) { LoadFontStyle(e); });
  EachChild(root, "rect", [&](IXmlElement* e) {
    const TString<unsigned short> name = ZmlReadNameAttribute(e, "name", nullptr);
    TRectF r{0, 0, 0, 0};
    // The name is checked first, so a rect without one is not even parsed and reports nothing. One
    // that fails to parse is left out, and a look-up of its name goes on to the parent.
    if (!name.IsEmpty() && ZmlReadRectElement(e, &r, ZmlReport::kReport, this)) m_rects.push_back({name, r});
  });
  EachChild(root, "point", [&](IXmlElement* e) {
    const TString<unsigned short> name = ZmlReadNameAttribute(e, "name", nullptr);
    TPointF p{0, 0};
    if (!name.IsEmpty() && ZmlReadPointElement(e, &p, ZmlReport::kReport, this)) m_points.push_back({name, p});
  });
  EachChild(root, "color", [&](IXmlElement* e) {
    const TString<unsigned short> name = ZmlReadNameAttribute(e, "name", nullptr);
    uint32_t colour = 0;
    if (!name.IsEmpty() && ZmlParseColor(ZmlElementText(e).Chars(), &colour, e, this) > 0)
      m_colours.push_back({name, colour});
  });
  EachChild(root, "palette", [&](IXmlElement* e) {
    const TString<unsigned short> name = ZmlReadNameAttribute(e, "name", nullptr);
    if (name.IsEmpty()) return;
    // The definition is passed along so that names inside the palette can be resolved against the
    // colours read just before.
    QorPtr<ZmlPalette> palette = ZmlReadPaletteElement(e, this);
    if (palette) m_palettes.push_back({name, std::move(palette)});
  });
  EachChild(root, "windowtype", [&](IXmlElement* e) {
    const TString<unsigned short> name = ZmlReadNameAttribute(e, "name", nullptr);
    Guid classId{};
    // The class ID is stored without asking whether it is registered. FindWindowType checks that
    // at each look-up, so a library may register its types after this load.
    if (!name.IsEmpty() && ZmlReadUidAttribute(e, &classId)) m_windowTypes.push_back({name, classId});
  });
  EachChild(root, "script", [&](IXmlElement* e) {
    const TString<unsigned short> name = ZmlReadNameAttribute(e, "name", nullptr);
    if (!name.IsEmpty()) m_scripts.push_back({name, ZmlReadScriptText(e)});
  });
}

// A style for the interface's language replaces a neutral one of its name; a neutral one never
// replaces an earlier style; a style for another language is left out.
void ZML_IfaceDefObj::LoadFontStyle(IXmlElement* element) {
  const bool forLanguage = element->FindAttribute("language") != nullptr;
  // A style that names a language is kept only when that equals the language of the parse options,
  // without regard to case.
  if (forLanguage && !ZmlSameName(ZmlAttributeText(element, "language").Chars(), m_options.language.Chars())) return;
  const TString<unsigned short> name = ZmlAttributeText(element, "name");
  for (size_t i = 0; i < m_fontStyles.size(); ++i) {
    if (!ZmlSameName(m_fontStyles[i]->name.Chars(), name.Chars())) continue;
    // With the language "de", a neutral "title" followed by a "de" one ends as the "de" one, and a
    // further neutral "title" stops here. Among neutral styles of one name the first stays; among
    // matching language styles the last does.
    if (!forLanguage) return;
    m_fontStyles.erase(m_fontStyles.begin() + static_cast<std::ptrdiff_t>(i));
    // One match is enough, since this loop keeps the table to a single style per name.
    break;
  }
  std::unique_ptr<ZmlFontStyle> style(new (std::nothrow) ZmlFontStyle);
  if (style && style->Parse(element, this)) m_fontStyles.push_back(std::move(style));
}

// Shapes first, then hit styles, then image styles: hit styles and the drawing elements of image
// styles name shapes, so the shapes an element declares are there when its styles are read.
void ZML_IfaceDefObj::LoadStyles(IXmlElement* element) {
  EachChild(element, "shape", [&](IXmlElement* e) {
    QorPtr<ZmlShape> shape(new (std::nothrow) ZmlShape);
    if (!shape) return;
    // The new object gets its first reference before Parse, which may pass it around. Detach then
    // moves that reference into the table; after a failed parse the pointer releases it and the
    // object goes.
    shape->AddRef();
    if (shape->Parse(this, e)) m_shapes.emplace_back(shape.Detach());
  });
  EachChild(element, "hitstyle", [&](IXmlElement* e) {
    QorPtr<ZmlHitStyle> style(new (std::nothrow) ZmlHitStyle);
    if (!style) return;
    style->AddRef();
    if (style->Parse(this, e)) m_hitStyles.emplace_back(style.Detach());
  });
  EachChild(element, "imagestyle", [&](IXmlElement* e) {
    QorPtr<ZmlImageStyle> style(new (std::nothrow) ZmlImageStyle);
    if (!style) return;
    style->AddRef();
    if (style->Parse(this, e)) m_imageStyles.emplace_back(style.Detach());
  });
}

// The styles a window element adds are its and its children's: they leave the tables when the
// element is done, unless they stand first in their table (those stay for the rest of the
// interface). Windows that resolved them keep their own references.
template <class I>
static void TakeOutFrom(std::vector<QorPtr<I>>& table, size_t start) {
  // With three styles in the table before a window adds two, start is 3 and entries 3 and 4 are
  // removed. With start 0 nothing is removed, so the additions of that element stay visible to the
  // windows read after it.
  if (start > 0 && start < table.size()) table.erase(table.begin() + static_cast<std::ptrdiff_t>(start), table.end());
}

void ZML_IfaceDefObj::LoadWindowLevel(IXmlElement* element, std::vector<WindowNode>* list, bool root) {
  // The table sizes before the element's own styles are read mark where its additions begin. They
  // are kept as indexes because the tables may move in memory as they grow.
  const size_t styles = m_imageStyles.size(), shapes = m_shapes.size(), hitStyles = m_hitStyles.size();
  LoadStyles(element);
  std::vector<WindowNode>* children = list;
  // The root element is no window: it gets no definition, its children go straight into the given
  // list, and its styles stay in the tables for later look-ups.
  bool parsed = root;
  if (!root) {
    // The element's own styles, just read into the table, are the window's too.
    std::vector<IZmlImageStyle*> own;
    // These pointers are lent. The table keeps the styles alive while Parse runs, and nothing is
    // taken out of it before the end of this call.
    for (size_t i = styles; i < m_imageStyles.size(); ++i) own.push_back(m_imageStyles[i].Get());
    QorPtr<ZmlWindowDefinition> definition(new (std::nothrow) ZmlWindowDefinition);
    if (definition) {
      definition->AddRef();
      parsed = definition->Parse(this, element, &own);
    }
    if (parsed) {
      list->push_back(WindowNode{std::move(definition), {}});
      // This points into the node just added. It stays valid during the recursion because deeper
      // calls add only to this children list and not to the list that holds the node.
      children = &list->back().children;
    }
  }
  // When a window fails to parse, its whole subtree is skipped, as the children would have no node
  // to hang from.
  if (parsed) EachChild(element, "window", [&](IXmlElement* e) { LoadWindowLevel(e, children, false); });
  if (root) return;
  // This comes after the children, so that they can still find the styles of the elements around
  // them. Siblings read afterwards no longer see what was taken out.
  TakeOutFrom(m_imageStyles, styles);
  TakeOutFrom(m_shapes, shapes);
  TakeOutFrom(m_hitStyles, hitStyles);
}

// ---------------------------------------------------------------------------------------------
// Look-ups

int ZML_IfaceDefObj::FindImageStyle(const unsigned short* name, IZmlImageStyle** out) {
  if (!name || !out) return kErrInvalidParameter;
  // Styles are read together with the window tree, so the content load alone would not fill this
  // table.
  EnsureLoaded(Need::kEverything);
  if (IZmlImageStyle* found = FindLast(m_imageStyles, name)) {
    HandOut(out, found);
    return kOk;
  }
  // The parent is asked only after the own table has no match, and it loads itself as needed.
  // Without a parent the answer is kErrNotFound and the out variable keeps its value.
  return Parent() ? Parent()->FindImageStyle(name, out) : kErrNotFound;
}

int ZML_IfaceDefObj::FindProperty(const unsigned short* name, IXmlElement** out) {
  if (!name || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kContent);
  // The last property of a name wins. The name is read from the element at each look-up, as the
  // table holds only the elements.
  for (size_t i = m_properties.size(); i-- > 0;) {
    if (ZmlSameName(ZmlAttributeText(m_properties[i].Get(), "name").Chars(), name)) {
      HandOut(out, m_properties[i].Get());
      return kOk;
    }
  }
  return Parent() ? Parent()->FindProperty(name, out) : kErrNotFound;
}

int ZML_IfaceDefObj::GetExports(IXmlElement** out) {
  if (!out) return kErrInvalidParameter;
  // Neither a load nor the parent is involved here: the exports are what SetExports was given.
  if (!m_exports) return kErrNotFound;
  HandOut(out, m_exports.Get());
  return kOk;
}

int ZML_IfaceDefObj::FindShape(const unsigned short* name, IZmlShape** out) {
  if (!name || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kEverything);
  if (IZmlShape* found = FindLast(m_shapes, name)) {
    HandOut(out, found);
    return kOk;
  }
  return Parent() ? Parent()->FindShape(name, out) : kErrNotFound;
}

int ZML_IfaceDefObj::FindHitStyle(const unsigned short* name, IZmlHitStyle** out) {
  if (!name || !out) return kErrInvalidParameter;
  uint32_t code = 0;
  // Mode words come before the tables, so a hit style element named like such a word is not
  // reached by that name. This path needs no load and makes a fresh style for each call.
  if (ZmlParseElementMode(name, &code)) {
    QorPtr<ZmlHitStyle> style(new (std::nothrow) ZmlHitStyle(code));
    if (!style) return kErrOutOfMemory;
    style->AddRef();
    // The local pointer holds one reference and HandOut adds the caller's; when the local one
    // goes, the caller's remains.
    HandOut<IZmlHitStyle>(out, style.Get());
    return kOk;
  }
  EnsureLoaded(Need::kEverything);
  if (IZmlHitStyle* found = FindLast(m_hitStyles, name)) {
    HandOut(out, found);
    return kOk;
  }
  return Parent() ? Parent()->FindHitStyle(name, out) : kErrNotFound;
}

int ZML_IfaceDefObj::GetArchive(IArchiveSource** out) {
  if (!out) return kErrInvalidParameter;
  // Without an archive the result is still kOk and the caller's variable becomes null, so callers
  // have to test the object and not just the code.
  HandOut(out, m_archive.Get());
  return kOk;
}

// Literal forms are read without an element: numbers and layer rectangles, no names (which would
// lead back here).
int ZML_IfaceDefObj::FindRect(const unsigned short* text, TRectF* out) {
  if (!text || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kContent);
  TRectF r{0, 0, 0, 0};
  // A literal wins over a named rect. Parsing fills a local variable, so a failed attempt leaves
  // the caller's value untouched, and it is silent because a name in this place is no error.
  if (ZmlParseRect(text, nullptr, &r, ZmlReport::kSilent, this, nullptr) > 0) {
    *out = r;
    return kOk;
  }
  if (const auto* found = FindFirst(m_rects, text)) {
    *out = found->value;
    return kOk;
  }
  return Parent() ? Parent()->FindRect(text, out) : kErrNotFound;
}

int ZML_IfaceDefObj::FindPoint(const unsigned short* text, TPointF* out) {
  if (!text || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kContent);
  TPointF p{0, 0};
  if (ZmlParsePoint(text, nullptr, &p, ZmlReport::kSilent, this) > 0) {
    *out = p;
    return kOk;
  }
  if (const auto* found = FindFirst(m_points, text)) {
    *out = found->value;
    return kOk;
  }
  return Parent() ? Parent()->FindPoint(text, out) : kErrNotFound;
}

int ZML_IfaceDefObj::FindColor(const unsigned short* text, uint32_t* out) {
  if (!text || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kContent);
  uint32_t colour = 0;
  // No definition is passed, so the parser has nothing to ask for a name and cannot come back
  // here; names are left to the table below.
  if (ZmlParseColor(text, &colour, nullptr, nullptr) > 0) {
    *out = colour;
    return kOk;
  }
  if (const auto* found = FindFirst(m_colours, text)) {
    *out = found->value;
    return kOk;
  }
  return Parent() ? Parent()->FindColor(text, out) : kErrNotFound;
}

int ZML_IfaceDefObj::FindPalette(const unsigned short* name, ZmlPalette** out) {
  if (!name || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kContent);
  // The first palette of a name wins, as with rects, points, colours and scripts.
  if (const auto* found = FindFirst(m_palettes, name)) {
    HandOut(out, found->value.Get());
    return kOk;
  }
  return Parent() ? Parent()->FindPalette(name, out) : kErrNotFound;
}

template <bool (*Parse)(const unsigned short*, uint32_t*)>
static int ParseWords(const unsigned short* text, int32_t* out) {
  if (!text || !out) return kErrInvalidParameter;
  uint32_t value = 0;
  // An unknown word leaves the caller's value as it was. These words are fixed, so neither the
  // tables nor the parent take part.
  if (!Parse(text, &value)) return kErrNotFound;
  *out = static_cast<int32_t>(value);
  return kOk;
}

int ZML_IfaceDefObj::ParseTextLayout(const unsigned short* text, int32_t* out) {
  return ParseWords<&ZmlParseTextLayout>(text, out);
}

int ZML_IfaceDefObj::ParseTileMode(const unsigned short* text, int32_t* out) {
  return ParseWords<&ZmlParseFillModeWords>(text, out);
}

int ZML_IfaceDefObj::ParseScrollMode(const unsigned short* text, int32_t* out) {
  return ParseWords<&ZmlParseOrientation>(text, out);
}

int ZML_IfaceDefObj::ParseBlendMode(const unsigned short* text, uint64_t* out) {
  if (!text || !out) return kErrInvalidParameter;
  // The out value is read as well: it is the starting mode and is also handed to the parser as the
  // default. The caller must therefore set it before the call.
  BlendMode mode = *out;
  if (!ZmlParseBlendMode(text, &mode, nullptr, ZmlReport::kSilent, *out, nullptr)) return kErrNotFound;
  *out = mode;
  return kOk;
}

int ZML_IfaceDefObj::GetFont(const unsigned short* name, const FontDesc* defaults, FontDesc* out) {
  if (!out) return kErrInvalidParameter;
  // An empty name asks for the defaults themselves. Without defaults the description stays as the
  // caller filled it, and the answer is kOk in both cases.
  if (!name || !*name) {
    if (defaults && defaults != out) *out = *defaults;
    return kOk;
  }
  EnsureLoaded(Need::kContent);
  // The first style of that name decides. Whatever ToDescription answers is returned, so the
  // parent is not asked once a name has matched here.
  for (const auto& style : m_fontStyles)
    if (ZmlSameName(style->name.Chars(), name)) return style->ToDescription(defaults ? *defaults : FontDesc{}, out);
  return Parent() ? Parent()->GetFont(name, defaults, out) : kErrNotFound;
}

// Only registered window types are answered (a skin's class ID would otherwise make the framework
// load whatever library is configured for it); a name found nowhere is an invalid type.
int ZML_IfaceDefObj::FindWindowType(const unsigned short* name, Guid* out) {
  if (!name || !*name || !out) return kErrInvalidParameter;
  Guid written{};
  // GUID text that names an unregistered type does not end the search; it goes on as an ordinary
  // name.
  if (written.FromString(name) && ZmlIsWindowType(written)) {
    *out = written;
    return kOk;
  }
  EnsureLoaded(Need::kContent);
  for (const auto& type : m_windowTypes) {
    // An entry with an unregistered class ID is passed over, so a later entry of the same name can
    // still answer.
    if (!ZmlSameName(type.name.Chars(), name) || !ZmlIsWindowType(type.value)) continue;
    *out = type.value;
    return kOk;
  }
  return Parent() ? Parent()->FindWindowType(name, out) : kErrInvalidParameter;
}

int ZML_IfaceDefObj::FindScript(const unsigned short* name, TString<unsigned short>* out) {
  if (!name || !out) return kErrInvalidParameter;
  EnsureLoaded(Need::kContent);
  if (const auto* found = FindFirst(m_scripts, name)) {
    *out = found->value;
    return kOk;
  }
  return Parent() ? Parent()->FindScript(name, out) : kErrNotFound;
}

int ZML_IfaceDefObj::GetParent(IZmlInterfaceDefinition** out) {
  if (!out) return kErrInvalidParameter;
  // An interface without a parent answers kOk with null.
  HandOut(out, m_parent.Get());
  return kOk;
}

TString<unsigned short>& ZML_IfaceDefObj::GetAttribute(TString<unsigned short>& out, const char* name) {
  // The result is emptied first, so an unknown or null name gives an empty text and not what the
  // caller had in it.
  out = TString<unsigned short>();
  if (!name) return out;
  for (size_t i = m_attributes.size(); i-- > 0;) {
    if (std::strcmp(m_attributes[i].name, name) == 0) {
      out = m_attributes[i].value;
      break;
    }
  }
  return out;
}

ParseOptions& ZML_IfaceDefObj::GetParseOptions(ParseOptions& out) {
  out = m_options;
  return out;
}

StringArray<unsigned short>& ZML_IfaceDefObj::ListWindows(StringArray<unsigned short>& out, const Guid& windowType) {
  out.RemoveAll();
  EnsureLoaded(Need::kEverything);
  // Only top-level windows of this interface are listed. Child windows and those of the parent
  // interface are left out, and so are nameless ones, which could not be asked for by name.
  for (const WindowNode& node : m_windows) {
    if (node.definition->GetType() != windowType) continue;
    TString<unsigned short> name;
    node.definition->GetName(name);
    if (!name.IsEmpty()) out.Append(name);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Windows

namespace {

// The init notification of a new window tree, run on its window's thread: the tree's top element
// and its descendants are told once. The call holds the element until it has run (or the window
// dropped it unrun).
class InitCall final : public QorObject<InitCall, IPostedCall> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  explicit InitCall(IElement* element) : m_element(element) { m_element->AddRef(); }
  void RunPosted(intptr_t) override {
    // The window is looked up when the call runs, not when it was posted. If the element has left
    // its window by then, nothing is sent. The pointer takes over the reference that the query
    // returns.
    QorPtr<IWindow> window(reinterpret_cast<IWindow*>(m_element->QueryInfo(kInfoWindow, nullptr, 0)));
    if (window) window->BroadcastNotification(m_element.Get(), kZmlNotifyInit, 0);
  }

 private:
  friend QorObject;
  ~InitCall() = default;
  QorPtr<IElement> m_element;
};

QorPtr<IZmlWindowClass> WindowClass(const Guid& classId) {
  void* made = nullptr;
  // The registry test comes first and stops the expression when it fails, so the framework is not
  // asked to create a class that is not registered as a window type.
  if (!ZmlIsWindowType(classId) || QorClient::CreateInstance(classId, IID_ZmlWindowClass, &made, nullptr) != kOk)
    return QorPtr<IZmlWindowClass>();
  return QorPtr<IZmlWindowClass>(static_cast<IZmlWindowClass*>(made));
}

QorPtr<IWindow> NewToolkitWindow() {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_Tovrin, IID_Window, &made, nullptr) != kOk) return QorPtr<IWindow>();
  return QorPtr<IWindow>(static_cast<IWindow*>(made));
}

// The caller's window properties, from the last to the first, on the new top-level window: its own
// or the window list's global table.
void SetWindowProperties(IWindow* window, const TArray<ZmlWindowProperty>* properties) {
  if (!properties) return;
  // Going backwards means that of two entries with one name the earlier one is set last.
  for (int i = properties->Count(); i-- > 0;) {
    const ZmlWindowProperty& p = (*properties)[i];
    if (!p.name.IsEmpty()) window->SetProperty(p.name.Chars(), p.value, p.type, !p.ownWindow);
  }
}

}  // namespace

IElement* ZML_IfaceDefObj::CreateWindowInstance(IQorObject* outer, const Guid& classId,
                                                IZmlWindowDefinition* definition) {
  if (!outer) return nullptr;
  QorPtr<IZmlWindowClass> windowClass = WindowClass(classId);
  if (!windowClass) return nullptr;
  QorPtr<IExtensionHost> host;
  // The outer object must offer the extension host face; without it no window is created.
  if (outer->QueryInterface(IID_ExtensionHost, host.Out(), true, nullptr) != kOk || !host) return nullptr;
  IElement* window = windowClass->CreateWindow(host.Get());
  // This only creates and configures: no toolkit window is chosen, the definition link is not set
  // and no attach event is sent. MakeWindow and PlaceWindow do those steps for the other paths.
  return window ? windowClass->Configure(window, definition, this) : nullptr;
}

// One window of a definition, configured and attached to its top-level window (the host given, else
// a new one); not yet placed. Counted for the caller, or null (nothing of it left).
IElement* ZML_IfaceDefObj::MakeWindow(const Guid& classId, IZmlWindowDefinition* definition, IWindow* host,
                                      const TArray<ZmlWindowProperty>* properties, bool top,
                                      IZmlInterfaceDefinition* owner) {
  QorPtr<IZmlWindowClass> windowClass = WindowClass(classId);
  if (!windowClass) return nullptr;
  QorPtr<IElement> element(windowClass->CreateWindow(nullptr));
  if (!element) return nullptr;
  QorPtr<IWindow> window;
  if (host) {
    // The host is lent by the caller, while the pointer releases what it holds, so a reference is
    // added for it.
    host->AddRef();
    window = QorPtr<IWindow>(host);
  } else {
    window = NewToolkitWindow();
  }
  if (!window) return nullptr;
  // The owner is the interface that was asked first. When a child interface finds its window in
  // the parent, the window still gets the child here, and names looked up through it start there.
  if (top) element->SetProperty(kZmlInterfaceProperty, owner, kPropertyCounted);
  SetWindowProperties(window.Get(), properties);
  // The toolkit window is set before Configure, so the window class finds the element already in
  // its window.
  element->SetWindow(window.Get());
  IElement* configured = windowClass->Configure(element.Get(), definition, owner);
  // The result of Configure serves only as a yes or no. On failure the local pointers release the
  // element and the window, so the caller has nothing to undo.
  return configured ? element.Detach() : nullptr;
}

int ZML_IfaceDefObj::CreateTopWindow(const Guid& windowType, const unsigned short* name, IElement** out,
                                     IWindow* host, const TArray<ZmlWindowProperty>* properties,
                                     IZmlInterfaceDefinition* owner) {
  if (!name || !*name) return kErrInvalidParameter;
  // Set only on the first call; a parent reached further down receives the owner unchanged.
  if (!owner) owner = this;
  EnsureLoaded(Need::kEverything);
  for (const WindowNode& node : m_windows) {
    ZmlWindowDefinition* definition = node.definition.Get();
    TString<unsigned short> own;
    if (definition->GetType() != windowType || !ZmlSameName(definition->GetName(own).Chars(), name)) continue;
    IElement* made = MakeWindow(windowType, definition, host, properties, true, owner);
    // The first definition of that type and name decides: if its window cannot be made, neither
    // later definitions nor the parent are tried. CreateWindowTree goes on in both cases.
    if (!made) return kErrNotFound;
    if (out) {
      if (*out) (*out)->Release();
      *out = made;
    } else {
      // A caller that passes no out variable takes no reference, so the new one is dropped and the
      // element lives on only if something else holds it. This path sends no attach event and
      // posts no init call.
      made->Release();
    }
    return kOk;
  }
  return Parent() ? Parent()->CreateTopWindow(windowType, name, out, host, properties, owner) : kErrNotFound;
}

// What one window of a tree is made with.
struct ZML_IfaceDefObj::Placing {
  // The class to create, which for the top window comes from the caller and may differ from the
  // type that its definition is found by.
  Guid classId;
  TString<unsigned short> placementName;
  IElement* parent;
  // When set, this element is configured in place of a new one. Like the parent it is lent.
  IElement* existing;
  TRect rect;
  TRectF placement;
  uint32_t extraFlags;
  // Replaced by 7 in PlaceWindow when the definition lies below its parent.
  uint32_t attachMode;
  const TArray<ZmlWindowProperty>* properties;
  bool top;
};

struct ZML_IfaceDefObj::TreeRequest {
  Guid windowType;
  // The caller's text, lent for the length of the request. A null here tells MakeTree that the top
  // window exists and that no more definitions are to be matched.
  const unsigned short* name;  // cleared once the top-level window is made
  uint32_t options;
  bool wholeTree;
  IZmlInterfaceDefinition* owner;
  Placing top;
  // Filled as soon as the top window is placed and before its children are made; CreateWindowTree
  // takes this, not the result code, as the sign of success.
  QorPtr<IElement> made;
  int result = kErrNotFound;
};

// A window of the tree: made (or the existing element configured), given its definition, its drag
// limits and its placement. Counted for the caller (the existing element: one more reference), or
// null.
IElement* ZML_IfaceDefObj::PlaceWindow(ZmlWindowDefinition* definition, const Placing& p,
                                       IZmlInterfaceDefinition* owner) {
  QorPtr<IElement> element;
  if (p.existing) {
    QorPtr<IZmlWindowClass> windowClass = WindowClass(p.classId);
    if (!windowClass || !windowClass->Configure(p.existing, definition, owner)) return nullptr;
    // The caller keeps its own reference to the existing element; this one is what the function
    // returns.
    p.existing->AddRef();
    element = QorPtr<IElement>(p.existing);
    if (p.top) element->SetProperty(kZmlInterfaceProperty, owner, kPropertyCounted);
  } else {
    QorPtr<IWindow> host;
    // A child normally shares the toolkit window of its parent. With the own-window bit, or
    // without a parent, the host stays null and MakeWindow creates a new one.
    if (p.parent && !(p.attachMode & kAttachOwnWindow))
      host = QorPtr<IWindow>(reinterpret_cast<IWindow*>(p.parent->QueryInfo(kInfoWindow, nullptr, 0)));
    element = QorPtr<IElement>(MakeWindow(p.classId, definition, host.Get(), p.properties, p.top, owner));
    if (!element) return nullptr;
  }
  QorPtr<IZmlWindowLink> link;
  // The link face is required: an element without it cannot receive its definition, so the pointer
  // drops it and the answer is null.
  if (element->QueryInterface(IID_ZmlWindowLink, link.Out(), true, nullptr) != kOk || !link) return nullptr;
  link->SetDefinition(definition);
  TPoint offset{0, 0};
  TPointF fraction{0, 0};
  // The toolkit's first argument runs opposite to the definition's kind: the minimum is kind 0 but
  // is set with 1, and the maximum is kind 1 but is set with 0. A limit that was not given is not
  // set at all.
  if (definition->GetDragLimit(kZmlDragMinimum, &offset, &fraction)) element->SetDragLimit(1, true, &offset, &fraction);
  if (definition->GetDragLimit(kZmlDragMaximum, &offset, &fraction)) element->SetDragLimit(0, true, &offset, &fraction);
  ElementEvent record{};
  record.parent = p.parent;
  record.rect = p.rect;
  record.fractions[0] = p.placement.left;
  record.fractions[1] = p.placement.top;
  record.fractions[2] = p.placement.right;
  record.fractions[3] = p.placement.bottom;
  // A visible popout window gives 0x1 | 0x30 = 0x31, and 0x2031 when its link reports a foreign
  // window. The caller's extra flags can add bits but not clear any.
  record.flags = definition->GetWindowFlags() | (link->IsForeignWindow() ? uint32_t{kZmlWindowForeign} : 0u) | p.extraFlags;
  record.attachFlags = definition->IsBelowParent() ? 7 : p.attachMode;
  record.name = p.placementName;
  // The attach event comes last: by now the element has its toolkit window, its definition and its
  // drag limits, and the record carries the placement, flags and name.
  element->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  return element.Detach();
}

// The top-level definitions that match the request (the first match then no more), and below a
// made window its children: the direct ones, or all descendants for a whole tree.
void ZML_IfaceDefObj::MakeTree(const std::vector<WindowNode>& list, int depth, TreeRequest& r, IElement* parent) {
  for (const WindowNode& node : list) {
    ZmlWindowDefinition* definition = node.definition.Get();
    Placing p{};
    if (depth == 0) {
      TString<unsigned short> own;
      // At the top level the request's name, type and cleared state decide. Once a window is made
      // the name is null and the remaining definitions are passed over.
      if (!r.name || definition->GetType() != r.windowType || !ZmlSameName(definition->GetName(own).Chars(), r.name))
        continue;
      p = r.top;
      // The options choose per part: the definition's offsets or alignment replace what the caller
      // passed, and without the option the caller's values stay.
      if (r.options & kZmlUseDefinitionOffsets) definition->GetOffsetRect(&p.rect);
      if (r.options & kZmlUseDefinitionAlignment) definition->GetAlignment(&p.placement);
    } else {
      // A child takes everything from its own definition. The members not set here stay null or
      // false, so a child has no existing element, no window properties and no interface property.
      p.classId = definition->GetType();
      definition->GetName(p.placementName);
      p.parent = parent;
      definition->GetOffsetRect(&p.rect);
      definition->GetAlignment(&p.placement);
      p.extraFlags = definition->GetWindowFlags();
      p.attachMode = 3;
    }
    QorPtr<IElement> made(PlaceWindow(definition, p, r.owner));
    if (!made) {
      // A failed node loses its subtree while its siblings are still tried. At the top level the
      // name stays set, so a second definition of the same type and name gets its chance.
      r.result = kZmlNoWindowMade;
      continue;
    }
    if (depth == 0) {
      r.made = std::move(made);
      r.result = kOk;
      r.name = nullptr;  // no further top-level definition matches
      // For a window A holding B, which holds C, direct children are made in any case, so A and B
      // appear; C needs wholeTree, which the branch below tests.
      if (!node.children.empty()) MakeTree(node.children, 1, r, r.made.Get());
    } else if (r.wholeTree && !node.children.empty()) {
      MakeTree(node.children, depth + 1, r, made.Get());
    }
    // A child's own reference goes here: its parent holds it.
  }
}

int ZML_IfaceDefObj::CreateWindowTree(const Guid& windowType, const Guid& classId, const unsigned short* name,
                                      const unsigned short* placementName, IElement* parent, IElement* existing,
                                      IElement** out, const TRect* rect, const TRectF* placement,
                                      uint32_t extraFlags, intptr_t reserved, uint32_t attachMode, uint32_t options,
                                      const TArray<ZmlWindowProperty>* properties, bool wholeTree,
                                      IZmlInterfaceDefinition* owner) {
  if (!name || !*name) return kErrInvalidParameter;
  EnsureLoaded(Need::kEverything);
  TreeRequest r;
  r.windowType = windowType;
  r.name = name;
  r.options = options;
  r.wholeTree = wholeTree;
  // As in CreateTopWindow, the interface asked first stays the owner when the request moves up to
  // the parent.
  r.owner = owner ? owner : this;
  r.top = Placing{classId, TString<unsigned short>(placementName), parent, existing, rect ? *rect : TRect{0, 0, 0, 0},
                  placement ? *placement : TRectF{0, 0, 0, 0}, extraFlags, attachMode, properties, true};
  MakeTree(m_windows, 0, r, parent);
  if (!r.made) {
    // The parent is asked both when no definition matched and when a matching one could not be
    // made. Only the last interface in the chain returns its own result: kErrNotFound for no
    // match, kZmlNoWindowMade for a failed window.
    if (Parent())
      return Parent()->CreateWindowTree(windowType, classId, name, placementName, parent, existing, out, rect,
                                        placement, extraFlags, reserved, attachMode, options, properties, wholeTree,
                                        r.owner);
    return r.result;
  }
  // The init call is posted after the tree is complete, so the notification also reaches the
  // children. A child that failed does not change the kOk returned below.
  QorPtr<IWindow> window(reinterpret_cast<IWindow*>(r.made->QueryInfo(kInfoWindow, nullptr, 0)));
  if (window) {
    QorPtr<InitCall> init(new (std::nothrow) InitCall(r.made.Get()));
    if (init) {
      // The local reference covers the call while it is posted and is released at the end of this
      // block.
      init->AddRef();
      window->PostCall(init.Get(), 0, 0, 0);
    }
  }
  // Without an out variable the request's reference is released on return, and the element is left
  // to whatever else holds it.
  if (out) {
    if (*out) (*out)->Release();
    *out = r.made.Detach();
  }
  return kOk;
}
