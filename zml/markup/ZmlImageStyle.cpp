/*
 * Keeps an ordered list of counted drawing elements and draws them first to last. Parse fills the
 * list from child elements, and both an include and CopyFrom take over the elements of another
 * style. Those elements are shared between the styles, not cloned. GetElements hands out one
 * reference per element, which the receiver must release.
 */
#include "zml/markup/ZmlImageStyle.h"

#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlValues.h"

ZmlImageStyle::~ZmlImageStyle() { ReleaseElements(); }

void ZmlImageStyle::ReleaseElements() {
  for (int i = 0; i < m_elements.Count(); ++i) m_elements[i]->Release();
  m_elements.RemoveAll();
}

// Takes a reference of its own and leaves the caller's alone; if the list cannot grow, that
// reference is given back.
void ZmlImageStyle::Append(IZmlDrawingElement* element) {
  element->AddRef();
  if (!m_elements.Append(element)) element->Release();
}

bool ZmlImageStyle::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  // A name set before parsing is kept.
  if (m_name.IsEmpty()) m_name = ZmlReadNameAttribute(element, "name", W(u"_unnamed_"));
  if (!element) return true;
  m_transparent = ZmlReadBoolAttribute(element, "transparent", false);
  const int count = element->CountChildren(kXmlElement);
  for (int i = 0; i < count; ++i) {
    IXmlElement* child = element->GetChild(i, kXmlElement);
    if (!child || ZmlSkipsForLanguage(child, definition)) continue;
    TString<char> name8;
    child->GetName(name8);
    const TString<unsigned short> name(name8);
    // Expands the include where it stands, so the other style's elements keep their place among
    // the siblings. The list is taken now: elements that style gains later do not appear here.
    if (ZmlSameName(name.Chars(), W(u"include"))) {
      const TString<unsigned short> source = ZmlAttributeText(child, "source");
      QorPtr<IZmlImageStyle> other;
      if (!definition ||
          definition->FindImageStyle(source.Chars(), reinterpret_cast<IZmlImageStyle**>(other.Out())) != kOk ||
          !other) {
        ZmlReportError(child, u"source=\"%s\"\nNot found.\n", source.Chars());
        continue;
      }
      TArray<IZmlDrawingElement*> elements;
      other->GetElements(&elements);
      for (int k = 0; k < elements.Count(); ++k) {
        Append(elements[k]);
        // Drops the reference GetElements added, since Append took its own.
        elements[k]->Release();
      }
      continue;
    }
    ZmlDrawingElement* drawing = ZmlDrawingElement::MakeKind(name.Chars());
    if (!drawing) continue;
    drawing->AddRef();
    if (drawing->Parse(definition, child, kBlendPixelCopy)) Append(drawing);
    // After a successful parse the list's reference remains; otherwise this gives up the one taken
    // above.
    drawing->Release();
  }
  return true;
}

bool ZmlImageStyle::Draw(const TRect* rect, ISurface* surface, uint32_t states, const ZmlDrawState* state,
                         float blendPosition) {
  if (!rect || rect->left >= rect->right || rect->top >= rect->bottom || m_elements.Count() == 0) return false;
  // The Draw call stands left of the || so that it runs for every element; the other way round,
  // drawing would stop after the first success.
  bool drew = false;
  for (int i = 0; i < m_elements.Count(); ++i)
    drew = m_elements[i]->Draw(rect, surface, states, state, blendPosition) || drew;
  return drew;
}

TString<unsigned short>& ZmlImageStyle::GetName(TString<unsigned short>& out) {
  out = m_name;
  return out;
}

void ZmlImageStyle::CopyFrom(IZmlImageStyle* other) {
  if (!other || other == this) return;
  m_transparent = other->IsTransparent();
  other->GetName(m_name);
  TArray<IZmlDrawingElement*> elements;
  other->GetElements(&elements);
  // The new elements are already held by then, so dropping the old list cannot free one that both
  // styles share.
  ReleaseElements();
  for (int i = 0; i < elements.Count(); ++i) {
    Append(elements[i]);
    elements[i]->Release();
  }
}

int32_t ZmlImageStyle::GetElements(TArray<IZmlDrawingElement*>* out) {
  if (!out) return m_elements.Count();
  // Clears without releasing, so the caller must not pass a list that still owns references.
  out->RemoveAll();
  for (int i = 0; i < m_elements.Count(); ++i) {
    m_elements[i]->AddRef();
    if (!out->Append(m_elements[i])) m_elements[i]->Release();
  }
  return out->Count();
}

// An element counts if it shares at least one bit with the mask: 6 matches an element with 4, and
// 0 matches none.
int32_t ZmlImageStyle::CountElements(uint32_t states) {
  int32_t n = 0;
  for (int i = 0; i < m_elements.Count(); ++i)
    if (m_elements[i]->GetStates() & states) ++n;
  return n;
}
