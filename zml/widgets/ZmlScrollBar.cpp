/*
 * Draws a scroll bar with images from markup and leaves the scrolling itself to the toolkit's bar
 * below. A ZmlScrollBarStyle loads one set of images and sizes; Take copies the ones for the bar's
 * direction into the bar, which counts them itself, so the style may go away afterwards. The
 * drawing methods use the bar's image when there is one and otherwise forward to the toolkit.
 * Outside callers style the bar through the nested Styling face, which loads a set and hands it to
 * the bar. Styling should come before CreateArrow, since an arrow keeps the image pointer it was
 * made with.
 */
#include "zml/widgets/ZmlScrollBar.h"

#include "framework/foundation/ScriptValueReaders.h"
#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlValues.h"
#include "zml/widgets/ZmlElementProperties.h"
#include "zml/widgets/ZmlItemMethods.h"

namespace {

using Text = TString<unsigned short>;

// Adds its own reference, unlike TakeFound, which takes over the caller's. Counting the new image
// before releasing the old one keeps it alive when both are the same.
void Replace(IZmlImageStyle*& held, IZmlImageStyle* found) {
  if (found) found->AddRef();
  if (held) held->Release();
  held = found;
}

// Takes a found image (counted) into the slot; nothing when none was found.
void TakeFound(IZmlImageStyle*& held, IZmlImageStyle* found) {
  if (!found) return;
  if (held) held->Release();
  held = found;
}

// The fallback covers a missing or empty attribute as well as a text that does not read as a
// number.
int32_t IntegerAttribute(IXmlElement* element, const char* name, int32_t fallback) {
  const Text text = ZmlAttributeText(element, name);
  int32_t value = 0;
  return !text.IsEmpty() && ReadTextLong(text, &value) > 0 ? value : fallback;
}

// The casts cut toward zero, so an edge at 10.9 becomes 10.
TRect Whole(const TRectF& r) {
  return TRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
               static_cast<int32_t>(r.bottom)};
}

// The drawing level of a part: half while its element is disabled.
float Level(IElement* element) {
  return (static_cast<uint32_t>(element->QueryInfo(kInfoFlags, nullptr, 0)) & kFlagDisabled) ? 0.5f : 1.0f;
}

// An arrow of a markup scroll bar: the toolkit's arrow below (which scrolls while held) with the
// bar's image drawn as its face, or the toolkit's own face without one.
class ZmlScrollArrow final : public ButtonBase {
 public:
  ZmlScrollArrow(IZmlImageStyle* image) : ButtonBase(&IID_ScrollbarPart, nullptr), m_image(image) {}

  // The image fills the arrow's whole content area. Only a fade state of 1 selects states value 4;
  // any other state, or no fade at all, selects 1.
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override {
    if (!m_image) {
      IButton* below = Below();
      return below && below->DrawFace(target, fade);
    }
    TPoint size{0, 0};
    QueryInfo(kInfoContentSize, &size, sizeof size);
    const TRect rect{0, 0, size.x, size.y};
    ZmlDrawState state = kZmlPlainDrawState;
    state.opacity = Level(this);
    const uint32_t states = fade && fade->state == 1 ? 4u : 1u;
    return m_image->Draw(&rect, target, states, &state, 1.0f);
  }

 private:
  IZmlImageStyle* m_image;  // the bar's, not counted
};

}  // namespace

// Replacing each slot with null gives back the reference the style held on that image.
ZmlScrollBarStyle::~ZmlScrollBarStyle() {
  for (IZmlImageStyle** image : {&m_verticalBackground, &m_verticalBar, &m_horizontalBackground, &m_horizontalBar,
                                 &m_up, &m_down, &m_left, &m_right})
    Replace(*image, nullptr);
}

// An image for one direction wins over the shared one. With img_background and
// img_background_vertical both given, the vertical bar gets its own image and the horizontal bar
// the shared one.
void ZmlScrollBarStyle::Load(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* element) {
  m_loaded = true;
  using zml_item_methods::NamedImage;
  TakeFound(m_verticalBackground, NamedImage(element, "img_background_vertical", interfaceDefinition));
  TakeFound(m_horizontalBackground, NamedImage(element, "img_background_horizontal", interfaceDefinition));
  if (IZmlImageStyle* both = NamedImage(element, "img_background", interfaceDefinition)) {
    // Backgrounds reach that result by filling only the slots still empty after the specific
    // images were taken.
    if (!m_verticalBackground) Replace(m_verticalBackground, both);
    if (!m_horizontalBackground) Replace(m_horizontalBackground, both);
    // Each slot that took the image holds its own reference, so the one from the lookup is dropped
    // here.
    both->Release();
  }
  if (IZmlImageStyle* bar = NamedImage(element, "img_bar", interfaceDefinition)) {
    // Bars work the other way round: the shared image goes into both slots first, and the specific
    // ones taken below replace it.
    Replace(m_verticalBar, bar);
    Replace(m_horizontalBar, bar);
    bar->Release();
  }
  TakeFound(m_verticalBar, NamedImage(element, "img_bar_vertical", interfaceDefinition));
  TakeFound(m_horizontalBar, NamedImage(element, "img_bar_horizontal", interfaceDefinition));
  TakeFound(m_up, NamedImage(element, "img_upbutton", interfaceDefinition));
  TakeFound(m_down, NamedImage(element, "img_downbutton", interfaceDefinition));
  TakeFound(m_left, NamedImage(element, "img_leftbutton", interfaceDefinition));
  TakeFound(m_right, NamedImage(element, "img_rightbutton", interfaceDefinition));
  m_thickness = IntegerAttribute(element, "pixel_scrollbarthickness", 10);
  m_minimumBar = IntegerAttribute(element, "pixel_minscrollbarsize", 10);
}

ZmlScrollBar::ZmlScrollBar(IQorObject* outer, bool horizontal)
    : ButtonBaseOf<IScrollbar>(&IID_Scrollbar, outer), m_horizontal(horizontal) {}

ZmlScrollBar::~ZmlScrollBar() {
  for (IZmlImageStyle** image : {&m_background, &m_bar, &m_first, &m_second}) Replace(*image, nullptr);
}

// Assemble can fail after the object exists, so the bar is deleted here and the caller gets null
// rather than a half-built element.
IElement* NewZmlScrollBar(bool horizontal) {
  auto* made = new (std::nothrow) ZmlScrollBar(nullptr, horizontal);
  if (!made) return nullptr;
  if (made->Assemble() != kOk) {
    delete made;
    return nullptr;
  }
  return static_cast<IScrollbar*>(made);
}

void* ZmlScrollBar::GetInterface(const Guid& iid) {
  if (iid == IID_Scrollbar) return static_cast<IScrollbar*>(this);
  // The styling face is a member object, not a base of the bar; its calls come back to the bar
  // through m_outer.
  if (iid == IID_ZmlScrollBar) return static_cast<IZmlScrollBar*>(&m_styling);
  return ButtonBaseOf<IScrollbar>::GetInterface(iid);
}

// Asks the host anew on each call and passes the bar's own face along. The forwarding methods use
// the answer at once and do not release it; on null they answer false or zero.
IScrollbar* ZmlScrollBar::Toolkit() {
  IExtensionHost* host = Host();
  void* below = nullptr;
  if (!host || host->QueryInterface(IID_Scrollbar, &below, false, static_cast<IScrollbar*>(this)) != kOk)
    return nullptr;
  return static_cast<IScrollbar*>(below);
}

int32_t ZmlScrollBar::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted) {
    // A bar whose background leaves pixels uncovered shows what lies below it. Without a
    // background of its own the toolkit's track is drawn, which covers the bar (and which the
    // toolkit leaves out for a transparent bar: the bar would show its arrows and thumb only).
    auto* record = reinterpret_cast<ElementEvent*>(value);
    if (record && m_background && m_background->IsTransparent()) record->flags |= kFlagTransparent;
  }
  // The base runs last, so it sees the record with the transparent flag already set.
  return ButtonBaseOf<IScrollbar>::Notify(code, value);
}

bool ZmlScrollBar::Scroll(int32_t type, int32_t amount) {
  IScrollbar* s = Toolkit();
  return s && s->Scroll(type, amount);
}
// Without a toolkit bar both ends are set to 0, so the caller never reads unset values.
void ZmlScrollBar::GetThumbRange(int32_t track, int32_t* start, int32_t* end) {
  if (IScrollbar* s = Toolkit()) {
    s->GetThumbRange(track, start, end);
    return;
  }
  *start = *end = 0;
}
int32_t ZmlScrollBar::GetPageSize() {
  IScrollbar* s = Toolkit();
  return s ? s->GetPageSize() : 0;
}
bool ZmlScrollBar::DrawFace(ISurface* target, const ButtonFadeState* fade) {
  IButton* below = Below();
  return below && below->DrawFace(target, fade);
}

bool ZmlScrollBar::DrawTrack(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                             const ButtonFadeState* fade) {
  if (!m_background) {
    IScrollbar* s = Toolkit();
    return s && s->DrawTrack(target, orientation, track, thumb, fade);
  }
  // The background covers the full track, also beneath the thumb, and is drawn in the plain state:
  // unlike the thumb, it is not dimmed while the bar is disabled.
  const TRect rect = Whole(*track);
  return m_background->Draw(&rect, target, 1, &kZmlPlainDrawState, 1.0f);
}

// Only the thumb's rectangle, cut to whole pixels, matters for the bar's own image; track and
// orientation are just passed on when the toolkit draws instead.
bool ZmlScrollBar::DrawThumb(ISurface* target, int32_t orientation, const TRectF* track, const TRectF* thumb,
                             const ButtonFadeState* fade) {
  if (!m_bar) {
    IScrollbar* s = Toolkit();
    return s && s->DrawThumb(target, orientation, track, thumb, fade);
  }
  const TRect rect = Whole(*thumb);
  ZmlDrawState state = kZmlPlainDrawState;
  state.opacity = Level(this);
  const uint32_t states = fade && fade->state == 1 ? 4u : 1u;
  return m_bar->Draw(&rect, target, states, &state, 1.0f);
}

// Zero picks the first image and any other value the second. The arrow borrows the image without
// counting it, and one made while the slot is null goes on drawing the toolkit's face.
IElement* ZmlScrollBar::CreateArrow(int32_t which) {
  auto* made = new (std::nothrow) ZmlScrollArrow(which ? m_second : m_first);
  if (!made) return nullptr;
  if (made->Assemble() != kOk) {
    delete made;
    return nullptr;
  }
  return static_cast<IButton*>(made);
}

// An image the style lacks empties the bar's slot, which hands that part back to the toolkit's
// drawing. The direction and minimum thumb size go out as element properties, not through a call.
void ZmlScrollBar::Take(const ZmlScrollBarStyle& style) {
  Replace(m_background, style.Background(m_horizontal));
  Replace(m_bar, style.Bar(m_horizontal));
  Replace(m_first, style.Button(m_horizontal, false));
  Replace(m_second, style.Button(m_horizontal, true));
  zml_properties::SetInteger(this, "scrolltype", m_horizontal ? kScrollbarHorizontal : kScrollbarVertical);
  zml_properties::SetInteger(this, "minbarsize", style.MinimumBarSize());
}

namespace {

// The image set the element describes; without one, the interface's "ZB2_Scrollbar" set; null
// when there is neither.
QorPtr<ZmlScrollBarStyle> LoadStyle(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* element) {
  // Declared out here because element may borrow from it, and the fallback set must stay alive
  // until Load has read it.
  QorPtr<IXmlElement> set;
  if (!element && interfaceDefinition &&
      interfaceDefinition->FindProperty(Text(W(u"ZB2_Scrollbar")).Chars(),
                                        reinterpret_cast<IXmlElement**>(set.Out())) >= 0)
    element = set.Get();
  QorPtr<ZmlScrollBarStyle> loaded;
  // An interface definition is needed even when the element is given, since Load looks the images
  // up through it.
  if (!element || !interfaceDefinition || HandOutNew<ZmlScrollBarStyle, IQorObject>(loaded.Out()) != kOk || !loaded)
    return QorPtr<ZmlScrollBarStyle>();
  loaded->Load(interfaceDefinition, element);
  return loaded;
}

}  // namespace

// Tries three sources in order: the style passed in, the interface's default set, then plain
// colours for the toolkit's own drawing. A default set that names no images is still taken and
// stops the search.
void ZmlScrollBar::ApplyStyle(IZmlInterfaceDefinition* interfaceDefinition, ZmlScrollBarStyle* style) {
  if (style && style->IsLoaded()) {
    Take(*style);
    return;
  }
  if (QorPtr<ZmlScrollBarStyle> loaded = LoadStyle(interfaceDefinition, nullptr)) {
    Take(*loaded);
    return;
  }
  const struct {
    const char* name;
    uint32_t colour;
  } kColours[] = {{"scrollbarbg", 0xFF555555u},
                  {"scrollbarfg", 0xFFA0A0A0u},
                  {"scrollbarhl", 0xFFFFFFFFu},
                  {"scrollbarll", 0xFF000000u},
                  {"scrollbarin", 0xFF888888u}};
  // The property takes a signed integer, so the cast keeps the bits and changes the sign:
  // 0xFF000000 is stored as -16777216.
  for (const auto& c : kColours) zml_properties::SetInteger(this, c.name, static_cast<int32_t>(c.colour));
  zml_properties::SetInteger(this, "scrolltype", m_horizontal ? kScrollbarHorizontal : kScrollbarVertical);
}

// Without a set nothing is loaded here, and the bar's ApplyStyle looks up the default set itself.
// A set that fails to load also arrives there as null and takes the same way.
void ZmlScrollBar::Styling::ApplyStyle(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* set) {
  QorPtr<ZmlScrollBarStyle> loaded = set ? LoadStyle(interfaceDefinition, set) : QorPtr<ZmlScrollBarStyle>();
  m_outer->ApplyStyle(interfaceDefinition, loaded.Get());
}

// Loads a whole style, images included, to read one number and drops it on return. The 10 matches
// the default Load uses when the attribute is absent.
int32_t ZmlScrollBar::Styling::GetThickness(IZmlInterfaceDefinition* interfaceDefinition, IXmlElement* set) {
  QorPtr<ZmlScrollBarStyle> loaded = LoadStyle(interfaceDefinition, set);
  return loaded ? loaded->GetThickness() : 10;
}
