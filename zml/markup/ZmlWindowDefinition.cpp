/*
 * Reads a window element of the markup into a definition that then answers questions about sizes,
 * flags, hits, dock points and images. Parse calls the Read methods in turn and notes in m_flags
 * which optional values were given; getters such as GetSize test those flags before they answer.
 * m_styles owns the image styles, while m_background and m_states point into it without references
 * of their own. SetImageStyle and RemoveImageStyle keep these three in step, and DrawStateImages
 * paints from the two borrowed views.
 */
#include "zml/markup/ZmlWindowDefinition.h"

#include "framework/foundation/NumberCasts.h"
#include "framework/foundation/Wildcard.h"
#include "ioworks/xml/IXmlElement.h"
#include "toolkit/IPlacement.h"
#include "zml/markup/IZmlHitStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlShape.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlDockPoint.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlImageStyle.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlStateImagePainter.h"
#include "zml/markup/ZmlValues.h"

namespace {

// Setting the pointer to null allows a second Drop and leaves the member ready to be filled by a
// Find call.
template <class I>
void Drop(I*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Meant for arrays that hold a reference per entry. Used on m_states it would release styles that
// m_styles releases too.
template <class I>
void ReleaseAll(TArray<I*>& array) {
  for (int i = 0; i < array.Count(); ++i)
    if (array[i]) array[i]->Release();
  array.RemoveAll();
}

bool IsBackground(const unsigned short* name) { return ZmlSameName(name, W(u"background")); }

// The state number of a "stateN" name ("state" any case, then a decimal or "0x" number); -1 for
// another name or a number beyond the states kept.
int32_t StateNumber(const unsigned short* name) {
  if (!name || !ZmlStartsWithName(name, "state")) return -1;
  uint32_t n = 0;
  // The number follows the five letters of "state": "state12" gives 12 and "state0x3" gives 3.
  // "state" alone has no number and gives -1, and text after the number is ignored, so "state3x"
  // gives 3.
  if (ZmlParseUnsigned(name + 5, &n) <= 0 || n >= static_cast<uint32_t>(kZmlMaxStateImages)) return -1;
  return static_cast<int32_t>(n);
}

TString<unsigned short> NameOf(IZmlImageStyle* style) {
  TString<unsigned short> name;
  if (style) style->GetName(name);
  return name;
}

}  // namespace

ZmlWindowDefinition::~ZmlWindowDefinition() {
  ReleaseAll(m_styles);
  // These entries were borrowed from m_styles, whose references are already gone, so they are just
  // forgotten.
  m_states.RemoveAll();
  m_background = nullptr;
  Drop(m_shape);
  Drop(m_hitStyle);
  Drop(m_property);
  ReleaseAll(m_masters);
  ReleaseAll(m_slaves);
}

bool ZmlWindowDefinition::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                const std::vector<IZmlImageStyle*>* parsedStyles) {
  if (!element) return false;
  m_background = nullptr;
  m_name = ZmlReadNameAttribute(element, "name", nullptr);
  TString<unsigned short> type = ZmlAttributeText(element, "type");
  if (type.IsEmpty()) type = TString<unsigned short>(W(u"Generic"));
  // The type can only be looked up in the definition, so a null definition fails with the same
  // report. m_name is already set when this returns false.
  if (!definition || definition->FindWindowType(type.Chars(), &m_type) != kOk) {
    ZmlReportError(element, u"Unknown WindowType: \"%s\"", type.Chars());
    return false;
  }
  const struct {
    const char* name;
    uint32_t flag;
  } kFlags[] = {{"transparent", kZmlDefTransparent},
                {"belowparent", kZmlDefBelowParent},
                {"popup", kZmlDefPopup},
                {"popout", kZmlDefPopout}};
  for (const auto& f : kFlags)
    if (ZmlReadBoolAttribute(element, f.name, false)) m_flags |= f.flag;
  ReadProperty(definition, element);
  m_placement.Read(element, "offset", "alignment", definition);
  // The flag, not the value, tells GetDragLimit that a limit exists, so a limit of zero differs
  // from a missing one.
  if (m_dragMin.Read(element, "drag_min_offset", "drag_min_alignment", definition)) m_flags |= kZmlDefDragMin;
  if (m_dragMax.Read(element, "drag_max_offset", "drag_max_alignment", definition)) m_flags |= kZmlDefDragMax;
  ReadChildren(definition, element, parsedStyles);
  ReadShapeAndHitStyle(definition, element);
  ReadSizes(definition, element);
  if (ZmlReadBoolAttribute(element, "hidden", false)) m_flags |= kZmlDefHidden;
  return true;
}

void ZmlWindowDefinition::ReadProperty(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  Drop(m_property);
  const TString<unsigned short> name = ZmlAttributeText(element, "property");
  IXmlElement* found = nullptr;
  if (!name.IsEmpty()) {
    // A named property is sought from this element upwards first and in the definition second, so
    // a nearer one wins. An element found in the tree needs its own AddRef, while the one
    // FindProperty hands out is kept as it comes; either way m_property holds one reference for
    // Drop.
    found = ZmlFindNamedElement(element, "property", "name", name.Chars());
    if (found) {
      found->AddRef();
    } else if (!definition || definition->FindProperty(name.Chars(), &found) != kOk) {
      found = nullptr;
    }
  } else {
    // Without a property name, the element's first property child is used.
    found = element->FindChildNamed("property", 0, kXmlElement);
    if (found) found->AddRef();
  }
  m_property = found;
  if (m_property) m_hoverHint = ZmlAttributeText(m_property, "hoverhint");
}

// Scripts, dock points and the window's own image styles, each kind in document order.
void ZmlWindowDefinition::ReadChildren(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                       const std::vector<IZmlImageStyle*>* parsedStyles) {
  for (int i = 0, n = element->CountChildrenNamed("script", kXmlElement); i < n; ++i) {
    IXmlElement* script = element->FindChildNamed("script", i, kXmlElement);
    const TString<unsigned short> name = ZmlReadNameAttribute(script, "name", nullptr);
    // A skipped script takes no index: when the second of three scripts has no name, GetScript(1)
    // answers the third.
    if (name.IsEmpty()) continue;
    m_scripts.Append(ZmlScriptEntry{name, ZmlReadScriptText(script)});
  }
  for (int i = 0, n = element->CountChildrenNamed("dock_point", kXmlElement); i < n; ++i) {
    IPlacement* point = nullptr;
    ZmlReadDockPoint(element->FindChildNamed("dock_point", i, kXmlElement), definition, &point);
    if (!point) continue;
    // The list takes over the reference that came with the point. If Append fails, nobody else
    // would release it.
    if (!(point->IsMaster() ? m_masters : m_slaves).Append(point)) point->Release();
  }
  // The borrowed views are emptied together with m_styles, or they would point to released styles.
  ReleaseAll(m_styles);
  m_states.RemoveAll();
  m_background = nullptr;
  // A list from the caller replaces the reading of the imagestyle children, even when it is empty.
  // SetImageStyle stores copies, so the list's styles stay the caller's. The temporary name lasts
  // until the call ends, which keeps Chars() valid.
  if (parsedStyles) {
    for (IZmlImageStyle* style : *parsedStyles) SetImageStyle(NameOf(style).Chars(), style);
    return;
  }
  for (int i = 0, n = element->CountChildrenNamed("imagestyle", kXmlElement); i < n; ++i) {
    QorPtr<ZmlImageStyle> style(new ZmlImageStyle);
    style->AddRef();
    // A style that fails to parse is left out and the remaining ones are still read.
    if (!style->Parse(definition, element->FindChildNamed("imagestyle", i, kXmlElement))) continue;
    SetImageStyle(NameOf(style.Get()).Chars(), style.Get());
  }
}

void ZmlWindowDefinition::ReadShapeAndHitStyle(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  const TString<unsigned short> shape = ZmlReadNameAttribute(element, "shape", nullptr);
  if (!shape.IsEmpty()) {
    Drop(m_shape);
    // An unknown shape is reported but does not fail Parse; the window then has no shape and
    // GetShapeRegion answers false.
    if (!definition || definition->FindShape(shape.Chars(), &m_shape) != kOk) {
      m_shape = nullptr;
      ZmlReportError(element, u"Couldn't find shape: \"%s\"", shape.Chars());
    }
  }
  const TString<unsigned short> raw = ZmlAttributeText(element, "hitstyle");
  if (raw.IsEmpty() || !definition) return;
  Drop(m_hitStyle);
  // The attribute is tried as written first, then as the name ZmlReadNameAttribute makes of it.
  // When both fail the window has no hit style, and no report is made here.
  if (definition->FindHitStyle(raw.Chars(), &m_hitStyle) == kOk) return;
  m_hitStyle = nullptr;
  const TString<unsigned short> name = ZmlReadNameAttribute(element, "hitstyle", nullptr);
  if (!name.IsEmpty() && definition->FindHitStyle(name.Chars(), &m_hitStyle) != kOk) m_hitStyle = nullptr;
}

void ZmlWindowDefinition::ReadSizes(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  const struct {
    const char* name;
    uint32_t flag;
    TPoint* size;
  } kSizes[] = {{"min_size", kZmlDefMinSize, &m_minSize},
                {"default_size", kZmlDefDefaultSize, &m_defaultSize},
                {"max_size", kZmlDefMaxSize, &m_maxSize}};
  for (const auto& s : kSizes) {
    TPointF size{0, 0};
    // A size that cannot be read is passed over silently and its flag stays unset. One that can is
    // cut to whole numbers, so 120.9 becomes 120.
    if (!ZmlReadSizeAttribute(element, s.name, &size, ZmlReport::kSilent, definition)) continue;
    *s.size = TPoint{TruncateToInt32(size.x), TruncateToInt32(size.y)};
    m_flags |= s.flag;
  }
}

bool ZmlWindowDefinition::DrawStateImages(const TRect* rect, ISurface* target, const ZmlStateWeights* weights,
                                          bool force, double factor, const ZmlDrawState* state) {
  // With no state slots the states pointer is null, since there is no element 0 to point to, and
  // the painter draws the background alone. A non-zero factor turns force on: force false with
  // factor 0.5 still puts the target's pixels beneath the images.
  return ZmlDrawStateImages(rect, target, m_background, m_states.Count() ? &m_states[0] : nullptr, m_states.Count(),
                            weights, force || factor != 0, factor, state);
}

bool ZmlWindowDefinition::GetShapeRegion(const TRect* rect, IRegion* target) {
  return m_shape && m_shape->GetRegion(rect, target);
}

uint32_t ZmlWindowDefinition::HitTest(const TRect* rect, const TPoint* point) {
  // The extra flags are ORed in even without a hit style, so the answer can be non-zero then.
  return (m_hitStyle ? m_hitStyle->HitTest(rect, point) : 0) | m_extraHitFlags;
}

bool ZmlWindowDefinition::GetSize(TPoint* out, int32_t kind) {
  const TPoint* size = nullptr;
  if (kind == kZmlDefaultSize && (m_flags & kZmlDefDefaultSize)) size = &m_defaultSize;
  if (kind == kZmlMinimumSize && (m_flags & kZmlDefMinSize)) size = &m_minSize;
  if (kind == kZmlMaximumSize && (m_flags & kZmlDefMaxSize)) size = &m_maxSize;
  // False means the size was not given in the markup, and out is left as it was. A null out merely
  // asks whether the size exists.
  if (!size) return false;
  if (out) *out = *size;
  return true;
}

bool ZmlWindowDefinition::GetDragLimit(int32_t kind, TPoint* offset, TPointF* fraction) {
  const ZmlRelativePoint* limit = nullptr;
  if (kind == kZmlDragMinimum && (m_flags & kZmlDefDragMin)) limit = &m_dragMin;
  if (kind == kZmlDragMaximum && (m_flags & kZmlDefDragMax)) limit = &m_dragMax;
  if (!limit) return false;
  // Either output may be null. The offset is cut to whole numbers, while the fraction is passed on
  // unchanged.
  if (offset) *offset = TPoint{TruncateToInt32(limit->offset.x), TruncateToInt32(limit->offset.y)};
  if (fraction) *fraction = limit->fraction;
  return true;
}

uint32_t ZmlWindowDefinition::GetWindowFlags() {
  // The markup stores hidden and the window flags want visible, so this bit is inverted; the
  // others carry over directly.
  uint32_t flags = IsHidden() ? 0u : uint32_t{kZmlWindowVisible};
  if (IsTransparent()) flags |= kZmlWindowTransparent;
  if (IsPopup()) flags |= kZmlWindowPopup;
  if (IsPopout()) flags |= kZmlWindowPopout;
  return flags;
}

TString<unsigned short>& ZmlWindowDefinition::GetName(TString<unsigned short>& out) {
  out = m_name;
  return out;
}

TRect* ZmlWindowDefinition::GetOffsetRect(TRect* out) {
  if (out) *out = ZmlTruncate(m_placement.offsets);
  return out;
}

TRectF* ZmlWindowDefinition::GetAlignment(TRectF* out) {
  if (out) *out = m_placement.alignment;
  return out;
}

const ZmlScriptEntry* ZmlWindowDefinition::GetScript(int32_t index) {
  // The pointer leads into m_scripts and is good only until that array changes. An index out of
  // range gives null.
  return index >= 0 && index < m_scripts.Count() ? &m_scripts[index] : nullptr;
}

int32_t ZmlWindowDefinition::GetDockPoints(TArray<IPlacement*>* out, bool masters) {
  if (!out) return 0;
  // Pointers already in out are dropped without a Release, so references held there must be
  // released beforehand.
  out->RemoveAll();
  const TArray<IPlacement*>& points = masters ? m_masters : m_slaves;
  for (int i = 0; i < points.Count(); ++i) {
    // Each entry handed out carries a reference that the caller has to release; it is taken back
    // when Append fails.
    points[i]->AddRef();
    if (!out->Append(points[i])) points[i]->Release();
  }
  return out->Count();
}

int32_t ZmlWindowDefinition::CountImageStyles(const unsigned short* pattern) {
  int32_t n = 0;
  for (int i = 0; i < m_styles.Count(); ++i)
    if (WildcardMatchW(pattern, NameOf(m_styles[i]).Chars(), -1) == 0) ++n;
  return n;
}

bool ZmlWindowDefinition::FindImageStyle(const unsigned short* name, IZmlImageStyle** out) {
  for (int i = 0; i < m_styles.Count(); ++i) {
    if (!ZmlSameName(NameOf(m_styles[i]).Chars(), name)) continue;
    if (out) {
      // *out must be null or hold a reference on entry, because the old object is released here. A
      // null out only tests whether the name exists.
      if (*out) (*out)->Release();
      *out = m_styles[i];
      (*out)->AddRef();
    }
    return true;
  }
  return false;
}

void ZmlWindowDefinition::RemoveImageStyle(const unsigned short* name) {
  for (int i = 0; i < m_styles.Count(); ++i) {
    IZmlImageStyle* style = m_styles[i];
    if (!ZmlSameName(NameOf(style).Chars(), name)) continue;
    // The views are cleared before the Release, as it may destroy the style. A state slot is set
    // to null rather than removed, so that the other states keep their indices.
    if (m_background == style) m_background = nullptr;
    for (int k = 0; k < m_states.Count(); ++k)
      if (m_states[k] == style) m_states[k] = nullptr;
    m_styles.RemoveAt(i);
    style->Release();
    // Stopping at the first match is enough, since SetImageStyle removes the old style of a name
    // before it adds a new one.
    return;
  }
}

void ZmlWindowDefinition::SetImageStyle(const unsigned short* name, IZmlImageStyle* style) {
  // The style may be the one being replaced: it is held until its copy is made.
  if (style) style->AddRef();
  QorPtr<IZmlImageStyle> hold(style);
  RemoveImageStyle(name);
  // With a null style the call amounts to removing the name.
  if (!style || !name || !*name) return;
  QorPtr<ZmlImageStyle> copy(new (std::nothrow) ZmlImageStyle);
  if (!copy) return;
  copy->AddRef();
  copy->CopyFrom(style);
  copy->SetName(name);
  if (!m_styles.Append(copy.Get())) return;
  // Detach passes the copy's reference to m_styles; on the failure path above, the smart pointer
  // still releases it.
  IZmlImageStyle* kept = copy.Detach();
  if (IsBackground(name)) {
    m_background = kept;
    return;
  }
  const int32_t state = StateNumber(name);
  if (state < 0) return;
  // Gaps are filled with null: setting "state4" with two slots present appends three, so that
  // index 4 exists. If an Append fails, the style stays in m_styles and can be found by name, but
  // has no state slot.
  while (m_states.Count() <= state)
    if (!m_states.Append(nullptr)) return;
  m_states[state] = kept;
}

bool ZmlWindowDefinition::HasNoImages(bool checkStates) {
  if (m_background) return false;
  // Without checkStates only the background counts, so the answer is true even when state images
  // exist. Slots that are null do not count as images.
  if (!checkStates || m_states.Count() == 0) return true;
  for (int i = 0; i < m_states.Count(); ++i)
    if (m_states[i]) return false;
  return true;
}
