/*
 * Turns a hit-style element into a list of shape and code pairs plus a default code, then answers
 * hit tests from that list. Parse gets a counted shape for each entry and stores it, and the
 * destructor gives those references back. HitTest reads only what Parse or the constructor left
 * behind.
 */
#include "zml/markup/ZmlHitStyle.h"

#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlShape.h"
#include "zml/markup/ZmlValues.h"

ZmlHitStyle::~ZmlHitStyle() {
  for (int i = 0; i < m_entries.Count(); ++i) m_entries[i].shape->Release();
}

namespace {

// The entry's shape: the one its "shape" attribute names, else its first `shape` child read as a
// shape of its own; counted, or null.
IZmlShape* EntryShape(IZmlInterfaceDefinition* definition, IXmlElement* entry) {
  // A "shape" attribute decides alone: if the lookup fails, the inline child is not tried.
  if (ZmlHasAttribute(entry, "shape")) {
    const TString<unsigned short> name = ZmlAttributeText(entry, "shape");
    IZmlShape* shape = nullptr;
    if (!definition || definition->FindShape(name.Chars(), &shape) != kOk) return nullptr;
    return shape;
  }
  IXmlElement* inline_ = entry->FindChildNamed("shape", 0, kXmlElement);
  if (!inline_) return nullptr;
  ZmlShape* shape = new (std::nothrow) ZmlShape;
  if (!shape) return nullptr;
  // Gives the caller a reference to own, as the named branch does.
  shape->AddRef();
  shape->Parse(definition, inline_);
  return shape;
}

}  // namespace

bool ZmlHitStyle::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  m_name = ZmlReadNameAttribute(element, "name", nullptr);
  if (!element) return true;
  // The words up to the first one the table lacks.
  const TString<unsigned short> fallback = ZmlAttributeText(element, "default_hitcode");
  if (!fallback.IsEmpty()) ZmlParseElementMode(fallback.Chars(), &m_default);
  const int count = element->CountChildrenNamed("hitcode", kXmlElement);
  for (int i = 0; i < count; ++i) {
    IXmlElement* entry = element->FindChildNamed("hitcode", i, kXmlElement);
    IZmlShape* shape = entry ? EntryShape(definition, entry) : nullptr;
    // An entry without a shape is dropped and the remaining ones are still read.
    if (!shape) continue;
    uint32_t code = 0;
    ZmlReadElementModeAttribute(entry, "type", &code);
    if (!m_entries.Append(Entry{shape, code})) shape->Release();
  }
  return true;
}

TString<unsigned short>& ZmlHitStyle::GetName(TString<unsigned short>& out) {
  out = m_name;
  return out;
}

uint32_t ZmlHitStyle::HitTest(const TRect* rect, const TPoint* point) {
  // Runs backwards so that where shapes overlap the later entry wins: if entries 0 and 1 both
  // contain the point, the code of entry 1 is returned.
  for (int i = m_entries.Count() - 1; i >= 0; --i)
    if (m_entries[i].shape->HitTest(rect, point)) return m_entries[i].code;
  return m_default;
}
