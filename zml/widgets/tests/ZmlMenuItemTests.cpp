// The markup module's list and menu items, made through the framework as the lists' owners make
// them: which look the position flags pick (and what the item then reports of itself), the size
// the looks need, where and in which colour the label and its shadow go, the icon item's check
// mark, what the item holds; and three items drawn into a surface, beside a reference picture.
#include <gtest/gtest.h>

#include <string>

#include "framework/foundation/QorClient.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/surface/RecordingFont.h"
#include "testsupport/zml/ItemDoubles.h"
#include "toolkit/IButton.h"
#include "toolkit/IMenu.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/widgets/IZmlMenuItem.h"

namespace {

using testsupport::FillStyle;
using testsupport::RecordingFont;
using testsupport::StateElement;

// Looks up a class of the markup module by clsid and returns it through interface I. Nothing ties
// the two together, so the caller must pass a matching pair. It uses EXPECT because gtest's ASSERT
// macros need a void function; a failure is recorded and the run goes on, which is why callers
// check the pointer before using it.
template <class I>
QorPtr<I> MakeItem(const Guid& clsid) {
  QorPtr<I> item;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, clsid, item.Out(), nullptr));
  return item;
}

QorPtr<ISurface> MakeSurface(int32_t w, int32_t h) {
  QorPtr<ISurface> surface;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, surface.Out(), nullptr));
  // The null check comes first so that a failed creation is reported here rather than crashing in
  // CreateSized.
  EXPECT_TRUE(surface && surface->CreateSized(w, h, false));
  return surface;
}

// The owner the items are drawn in: a toolkit element with a "font".
class Owner {
 public:
  // A null font leaves the "font" property unset, which gives the measuring test an owner without
  // a font.
  explicit Owner(IFont* font) {
    void* out = nullptr;
    EXPECT_EQ(kOk, (HandOutElement<StateElement, IElement>(&out, nullptr)));
    // The element was handed out as an IElement, so the void pointer must go back to exactly that
    // type before it is cast down to StateElement. A direct cast could give a wrong address.
    m_element = static_cast<StateElement*>(static_cast<IElement*>(out));
    if (font) {
      EXPECT_TRUE(m_element->SetProperty("font", static_cast<IQorObject*>(font), kPropertyObject));
    }
  }
  // Gives back the one reference that HandOutElement counted for the constructor.
  ~Owner() { m_element->Release(); }
  StateElement* operator->() { return m_element; }
  IElement* Get() { return m_element; }

 private:
  StateElement* m_element = nullptr;
};

TStringW Text(const char* text) { return TStringW(TStringA(text)); }

// A fade with the first state's rest, pressed and hovered weights.
ButtonFadeState Fade(double rest, double pressed, double hovered) {
  ButtonFadeState fade{0, 0, {}, nullptr};
  // Only the first state gets weights. A test that needs the toggled state appends a second entry
  // itself.
  fade.weights.Append(FaceWeights{{rest, pressed, hovered}});
  return fade;
}

// As large as the 200 x 24 surfaces the tests make, so an item drawn here can reach every pixel.
const TRect kItemRect{0, 0, 200, 24};

class ZmlMenuItem : public testsupport::BoundSuite {};
class ZmlMenuItemEx : public testsupport::BoundSuite {};

TEST_F(ZmlMenuItem, PositionFlagsPickTheLookAndTheItemReportsWhatShowsThrough) {
  FillStyle only(0xFF102030), first(0xFF203040), middle(0xFF304050, true), last(0xFF405060);
  ZmlItemLook looks[kZmlItemPositionLooks];
  // The looks stand in the order only, first, middle, last; the flags passed to Draw choose among
  // them.
  looks[0].image = &only;
  looks[1].image = &first;
  looks[2].image = &middle;  // leaves pixels uncovered
  looks[3].image = &last;
  FillStyle* images[] = {&only, &first, &middle, &last};
  RecordingFont font(40, 13);
  Owner owner(&font);
  QorPtr<ISurface> surface = MakeSurface(200, 24);
  QorPtr<IZmlMenuItem> item = MakeItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
  ASSERT_TRUE(item);
  // The item reads this array again on each call instead of copying it: clearing an image further
  // down changes its answers without another Set. The array must therefore outlive the item's use
  // of it. The last argument says whether a second half with on looks follows.
  item->Set(Text("Play"), looks, 7, 0x100, false);

  // The rows fix the precedence only, first, middle, last: middle together with last gives look 2.
  // Flags that name no position, such as horizontal or toggled, neither choose a look nor disturb
  // the choice.
  const struct {
    uint32_t flags;
    int look;  // -1: none
    bool seeThrough;
  } cases[] = {
      {kItemOnly, 0, false},       {kItemOnly | kItemFirst, 0, false},  // the only item wins over first
      {kItemFirst, 1, false},      {kItemMiddle | kItemLast, 2, true},
      {kItemLast, 3, false},       {kItemLast | kItemHorizontal | kItemToggled, 3, false},
      {kItemHorizontal, -1, true}, {0, -1, true},
  };
  for (const auto& c : cases) {
    // The rows share these styles, so the counts must start from zero for each row.
    for (FillStyle* image : images) image->draws = 0;
    const ButtonFadeState fade = Fade(1, 0, 0);
    // Draw's return value tells whether anything was drawn, so it must be false exactly in the
    // rows without a look.
    EXPECT_EQ(c.look >= 0, item->Draw(&kItemRect, surface.Get(), &fade, owner.Get(), c.flags, 0)) << c.flags;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i == c.look ? 1 : 0, images[i]->draws) << c.flags << " look " << i;
    // The value given to Set comes back with the transparent flag added when the chosen look
    // leaves pixels uncovered or when no look applies. An owner can thus tell that its background
    // shows through.
    EXPECT_EQ(0x100u | (c.seeThrough ? uint32_t{kFlagTransparent} : 0u), item->GetStyle(c.flags)) << c.flags;
  }

  // What draws nothing: an empty rectangle, no owner, a look without an image; and no looks at all,
  // where the value is answered as it was given.
  const TRect empty{10, 0, 10, 24};
  // The missing fade state is not what stops these calls: the icon test passes null as well and
  // its item is drawn.
  EXPECT_FALSE(item->Draw(&empty, surface.Get(), nullptr, owner.Get(), kItemOnly, 0));
  EXPECT_FALSE(item->Draw(&kItemRect, surface.Get(), nullptr, nullptr, kItemOnly, 0));
  looks[0].image = nullptr;
  EXPECT_FALSE(item->Draw(&kItemRect, surface.Get(), nullptr, owner.Get(), kItemOnly, 0));
  EXPECT_EQ(0x100u | kFlagTransparent, item->GetStyle(kItemOnly));
  item->Set(Text("Play"), nullptr, 7, 0x100, false);
  EXPECT_FALSE(item->Draw(&kItemRect, surface.Get(), nullptr, owner.Get(), kItemOnly, 0));
  EXPECT_EQ(0x100u, item->GetStyle(kItemOnly));
}

TEST_F(ZmlMenuItem, TheOnLookIsTheToggledStatesImageAndOneImageShowsInEveryState) {
  FillStyle rest(0xFF000080), on(0xFF800000);
  ZmlItemLook looks[kZmlItemLooksWithOn];
  looks[1].image = &rest;
  // The on looks fill the second half of the array in the same position order, so first is index 1
  // at rest and 1 + kZmlItemPositionLooks when on.
  looks[1 + kZmlItemPositionLooks].image = &on;
  RecordingFont font(40, 13);
  Owner owner(&font);
  QorPtr<ISurface> surface = MakeSurface(200, 24);
  QorPtr<IZmlMenuItem> item = MakeItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
  item->Set(Text("Seven"), looks, 7, 0, true);
  // A toggled entry: the first state has no weight, the second is at rest.
  ButtonFadeState fade = Fade(0, 0, 0);
  fade.weights.Append(FaceWeights{{1, 0, 0}});
  // The flags do not include kItemToggled: the weights alone bring out the on image. A state whose
  // weights are all zero is not drawn, so the rest image stays at 0.
  ASSERT_TRUE(item->Draw(&kItemRect, surface.Get(), &fade, owner.Get(), kItemFirst, 0));
  EXPECT_EQ(0, rest.draws);
  EXPECT_EQ(1, on.draws);
  uint32_t pixel = 0;
  const TPoint at{2, 2};
  ASSERT_TRUE(surface->GetPixel(&at, &pixel));
  EXPECT_EQ(0xFF800000u, pixel);
  // Without the on looks the one image shows in the toggled state as well.
  item->Set(Text("Seven"), looks, 7, 0, false);
  ASSERT_TRUE(item->Draw(&kItemRect, surface.Get(), &fade, owner.Get(), kItemFirst, 0));
  // The count was not reset. It stood at 0 after the first drawing, so 1 means that this second
  // drawing used the rest image.
  EXPECT_EQ(1, rest.draws);
  ASSERT_TRUE(surface->GetPixel(&at, &pixel));
  EXPECT_EQ(0xFF000080u, pixel);
}

TEST_F(ZmlMenuItem, MeasuresTheLargestSizeTheLooksNeedForTheLabel) {
  // A label of 40 x 13 needs 40 + 2 * 13 + 1 = 67 by 13 + 5 = 18; compact 40 + 2 * 6 + 1 = 53.
  const struct {
    // Alignment gives the edges as fractions of the item, offset adds pixels to them. The needed
    // size is therefore the label's need plus the inset, divided by the fraction it may use: 67 /
    // 0.5 = 134, 67 + 4 + 4 = 75 and 18 + 3 + 3 = 24. A fraction of zero answers 0 instead of
    // dividing.
    TRectF alignment;
    TRectF offset;
    bool compact;
    int32_t width, height;
  } cases[] = {
      {{0, 0, 1, 1}, {0, 0, 0, 0}, false, 67, 18},        {{0, 0, 1, 1}, {0, 0, 0, 0}, true, 53, 18},
      {{0, 0, 0.5, 1}, {0, 0, 0, 0}, false, 134, 18},      // the label has half the item
      {{0, 0, 1, 1}, {4, 3, -4, -3}, false, 75, 24},       // inset by the offsets
      {{0.25, 0, 0.25, 0.5}, {0, 0, 0, 0}, false, 0, 36},  // no width to place it in
      {{0, 0.5, 1, 0.5}, {0, 0, 0, 0}, false, 67, 0},      // no height
  };
  RecordingFont font(40, 13);
  Owner owner(&font);
  QorPtr<IZmlMenuItem> item = MakeItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
  for (const auto& c : cases) {
    ZmlItemLook looks[kZmlItemPositionLooks];
    for (ZmlItemLook& look : looks) {
      look.textAlignment = TRectF{0, 0, 0, 0};  // these need nothing
      look.textOffset = TRectF{0, 0, 0, 0};
    }
    // Measure takes no position and goes through all the looks. With the others needing nothing,
    // the largest need is that of the middle look.
    looks[2].textAlignment = c.alignment;
    looks[2].textOffset = c.offset;
    item->Set(Text("Open"), looks, 1, 0, false);
    // Starts at -1 so that a size left unwritten cannot pass for an answer of 0.
    ItemSize size{-1, -1};
    item->Measure(&size, owner.Get(), c.compact);
    EXPECT_EQ(c.width, size.width) << c.alignment.right << " " << c.offset.left;
    EXPECT_EQ(c.height, size.height) << c.alignment.bottom << " " << c.offset.top;
  }
  // Without a font, without an owner or without looks: nothing.
  ZmlItemLook looks[kZmlItemPositionLooks];
  item->Set(Text("Open"), looks, 1, 0, false);
  Owner bare(nullptr);
  ItemSize size{-1, -1};
  EXPECT_EQ(0, item->Measure(&size, bare.Get(), false)->width);
  EXPECT_EQ(0, size.height);
  EXPECT_EQ(0, item->Measure(&size, nullptr, false)->height);
  item->Set(Text("Open"), nullptr, 1, 0, false);
  EXPECT_EQ(0, item->Measure(&size, owner.Get(), false)->width);
}

TEST_F(ZmlMenuItem, TheLabelsPlaceColourAndShadow) {
  FillStyle image(0xFF202020);
  const uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
  const struct {
    const char* what;
    uint32_t colourA, colourB;
    double rest;  // the first state's rest weight: the fade level is 1 - rest
    bool disabled, shadow, compact;
    // With offsets (2, 1, -3, 0) the padded box becomes left 13 + 2 = 15, top 2 + 3 + 1 = 6, right
    // 187 - 3 = 184, bottom 22. Compact pads by 6 instead of 13, giving 6 + 2 = 8 and 194 - 3 =
    // 191.
    TRect label;           // where the label goes
    uint32_t shadowAlpha;  // 0: no shadow drawn
    uint32_t colour;
  } cases[] = {
      // Padded to (13, 2, 187, 22), the top moved down by (20 - 13) / 2 = 3, inset by the offsets.
      {"white, shadowed", white, white, 1, false, true, false, {15, 6, 184, 22}, 191, white},
      {"black, shadowed", black, black, 1, false, true, false, {15, 6, 184, 22}, 0, black},
      {"compact", white, white, 1, false, false, true, {8, 6, 191, 22}, 0, white},
      // Each channel f * a + (1 - f) * b with f = 0.75, truncated.
      {"faded", 0xFFFFFFFF, 0x00000000, 0.25, false, false, false, {15, 6, 184, 22}, 0, 0xBFBFBFBF},
      {"at rest", 0xFFFFFFFF, 0xFF102030, 1, false, false, false, {15, 6, 184, 22}, 0, 0xFF102030},
      {"disabled", white, white, 0, true, true, false, {15, 6, 184, 22}, 0, 0xFF000000},
  };
  for (const auto& c : cases) {
    ZmlItemLook looks[kZmlItemPositionLooks];
    looks[0].image = &image;
    looks[0].textOffset = TRectF{2, 1, -3, 0};
    looks[0].colourA = c.colourA;
    looks[0].colourB = c.colourB;
    // The disabled row has a rest weight of 0, which would otherwise select the white colourA;
    // getting black shows that the inactive colour overrides the fade. As in the black row, no
    // shadow is expected although it is switched on.
    looks[0].inactiveColour = 0xFF000000;
    // A new font for each row, so its list of drawings holds this row's only.
    RecordingFont font(40, 13);
    Owner owner(&font);
    owner->stateWord = c.disabled ? uint32_t{kFlagDisabled} : 0u;
    QorPtr<ISurface> surface = MakeSurface(200, 24);
    QorPtr<IZmlMenuItem> item = MakeItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
    item->Set(Text("Stop"), looks, 3, 0, false);
    item->SetShadow(c.shadow);
    // What is not at rest is hovered, so the weights add up to 1. A rest of 0.25 gives level 0.75,
    // and 0.75 * 255 = 191.25 truncates to 0xBF in every channel.
    const ButtonFadeState fade = Fade(c.rest, 0, 1 - c.rest);
    // Draw has no compact argument as Measure does; the horizontal flag asks for the narrow
    // padding.
    const uint32_t flags = kItemOnly | (c.compact ? uint32_t{kItemHorizontal} : 0u);
    ASSERT_TRUE(item->Draw(&kItemRect, surface.Get(), &fade, owner.Get(), flags, 0)) << c.what;
    // Stops the test here if the count is wrong, because front and back below need these entries.
    ASSERT_EQ(c.shadowAlpha ? 2u : 1u, font.drawn.size()) << c.what;
    // The shadow must be drawn before the label, or it would cover it; the label is therefore the
    // last entry.
    const RecordingFont::Drawn& label = font.drawn.back();
    EXPECT_EQ(c.colour, label.colour) << c.what;
    EXPECT_EQ((std::vector<int32_t>{c.label.left, c.label.top, c.label.right, c.label.bottom}),
              (std::vector<int32_t>{label.rect.left, label.rect.top, label.rect.right, label.rect.bottom}))
        << c.what;
    EXPECT_EQ(0x1000Fu, label.pixelFlags);
    EXPECT_EQ(0x100u, label.alphaFlags);
    if (c.shadowAlpha) {
      const RecordingFont::Drawn& shadow = font.drawn.front();
      // The shadow is black with only its alpha set: 191 << 24 is 0xBF000000.
      EXPECT_EQ(c.shadowAlpha << 24, shadow.colour) << c.what;
      EXPECT_EQ(label.rect.left + 1, shadow.rect.left);
      EXPECT_EQ(label.rect.top + 1, shadow.rect.top);
    }
  }
}

TEST_F(ZmlMenuItemEx, TheCheckMarkPicksTheIconPlacedOverTheItem) {
  FillStyle image(0xFF202020), unchecked(0xFF00FF00), checked(0xFFFF0000);
  ZmlItemLook looks[kZmlItemPositionLooks];
  looks[3].image = &image;
  looks[3].icon[0] = &unchecked;
  looks[3].icon[1] = &checked;
  looks[3].iconAlignment = TRectF{0, 0, 0, 1};
  // In the 200 x 24 item this gives left 0 + 4, top 0 + 2, right 0 + 20 and bottom 24 - 2 = 22, an
  // icon of 16 x 20. Both horizontal fractions are 0, so the icon keeps its width however wide the
  // item is.
  looks[3].iconOffset = TRectF{4, 2, 20, -2};
  RecordingFont font(40, 13);
  Owner owner(&font);
  QorPtr<ISurface> surface = MakeSurface(200, 24);
  QorPtr<IZmlMenuItemEx> item = MakeItem<IZmlMenuItemEx>(CLSID_ZmlMenuItemEx);
  ASSERT_TRUE(item);
  item->Set(Text(""), looks, 9, 0, false);  // no label: the icon all the same
  EXPECT_FALSE(item->IsChecked());
  ASSERT_TRUE(item->Draw(&kItemRect, surface.Get(), nullptr, owner.Get(), kItemLast, 0));
  EXPECT_EQ(1, unchecked.draws);
  EXPECT_EQ(0, checked.draws);
  item->SetChecked(true);
  EXPECT_TRUE(item->IsChecked());
  ASSERT_TRUE(item->Draw(&kItemRect, surface.Get(), nullptr, owner.Get(), kItemLast, 0));
  EXPECT_EQ(1, checked.draws);
  EXPECT_EQ(16, checked.lastSize.x);
  EXPECT_EQ(20, checked.lastSize.y);
  uint32_t pixel = 0;
  // Two opposite corner pixels inside the icon and two points just outside it: column 3 and column
  // 20. The right and bottom edges are exclusive.
  for (const auto& at : {TPoint{4, 2}, TPoint{19, 21}, TPoint{3, 2}, TPoint{20, 12}}) {
    ASSERT_TRUE(surface->GetPixel(&at, &pixel));
    const bool inside = at.x >= 4 && at.x < 20 && at.y >= 2 && at.y < 22;
    EXPECT_EQ(inside ? 0xFFFF0000u : 0xFF202020u, pixel) << at.x << "," << at.y;
  }
  EXPECT_TRUE(font.drawn.empty());
}

// A counted object that tells when it is released for the last time.
class Held final : public QorObject<Held, IQorObject> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // The flag must outlive the object, since the destructor writes through the pointer.
  explicit Held(bool* gone) : m_gone(gone) {}
  // A new one, counted once for the caller.
  static QorPtr<IQorObject> Make(bool* gone) {
    Held* made = new Held(gone);
    made->AddRef();
    // The pointer takes over the count from AddRef without adding its own; otherwise the object
    // would never be released for the last time.
    return QorPtr<IQorObject>(made);
  }
  ~Held() { *m_gone = true; }

 private:
  bool* m_gone;
};

TEST_F(ZmlMenuItem, HoldsItsAttachmentAndUserObjectUntilReplacedOrReleased) {
  bool attachmentGone = false, userGone = false, firstGone = false;
  QorPtr<IZmlMenuItem> item = MakeItem<IZmlMenuItem>(CLSID_ZmlMenuItem);
  void* face = nullptr;
  // The face is only borrowed: it is not released here, and a count left behind would keep the
  // item alive after its pointer is emptied at the end.
  EXPECT_EQ(kOk, item->QueryInterface(IID_MenuItem, &face, false, nullptr));
  EXPECT_EQ(static_cast<IMenuItem*>(item.Get()), face);
  EXPECT_EQ(kErrUnknownType, item->QueryInterface(IID_Element, &face, false, nullptr));
  {
    QorPtr<IQorObject> first = Held::Make(&firstGone);
    QorPtr<IQorObject> attachment = Held::Make(&attachmentGone);
    QorPtr<IQorObject> user = Held::Make(&userGone);
    item->SetAttachment(first.Get());
    // Setting a second attachment must drop the item's reference to the first one.
    item->SetAttachment(attachment.Get());
    item->SetWithObject(Text("More"), nullptr, user.Get(), kItemStyleSubmenu, false);
    EXPECT_EQ(user.Get(), item->GetUserObject());
    // When this block ends the test's own references go, so whatever still lives is held by the
    // item alone.
    EXPECT_EQ(attachment.Get(), item->GetAttachment());
  }
  EXPECT_TRUE(firstGone);
  EXPECT_FALSE(attachmentGone);
  EXPECT_FALSE(userGone);
  EXPECT_EQ(-1, item->GetId());
  EXPECT_EQ(uint32_t{kItemStyleSubmenu}, item->GetStyle(kItemOnly));
  EXPECT_EQ(nullptr, item->GetSubMenu()) << "the user object is no menu";
  item->SetText(Text("Less"));
  TStringW text;
  item->GetText(&text);
  EXPECT_STREQ("Less", TStringA(text).Chars());
  // Assigning an empty pointer releases the item, which must let go of both objects in turn.
  item = QorPtr<IZmlMenuItem>();
  EXPECT_TRUE(attachmentGone);
  EXPECT_TRUE(userGone);
}

// Three items of a list (first, middle toggled, last) with a real font, the white labels shadowed,
// the middle one hovered halfway, and an icon item's check mark.
TEST_F(ZmlMenuItem, ThreeItemsOfAListLookLikeTheirReference) {
  QorPtr<IFontManager> fonts;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, fonts.Out(), nullptr));
  FontDesc description;
  description.kind = kFontSystem;
  description.faceName = TStringA("DejaVu Sans");
  description.size = 13;
  IFont* made = nullptr;
  ASSERT_TRUE(fonts->GetFont(&description, &made) && made);
  QorPtr<IFont> real(made);
  // Wraps the real font, so the labels appear in the picture while each drawing is still recorded
  // and can be counted.
  RecordingFont font(0, 0, real.Get());
  Owner owner(&font);

  FillStyle top(0xFF304870), middle(0xFF283C60), bottom(0xFF203050), on(0xFF7A3040), box(0xFFE0E0E0), tick(0xFF40C040);
  ZmlItemLook looks[kZmlItemLooksWithOn];
  // The first entry belongs to the only look, which none of the three rows uses; top merely fills
  // the place.
  FillStyle* images[] = {&top, &top, &middle, &bottom};
  for (int i = 0; i < kZmlItemPositionLooks; ++i) {
    looks[i].image = images[i];
    looks[i].textOffset = TRectF{14, 0, 0, 0};
    looks[i].colourA = 0xFFFFE080;
    looks[i].colourB = 0xFFFFFFFF;
    looks[i].icon[0] = &box;
    looks[i].icon[1] = &tick;
    looks[i].iconAlignment = TRectF{0, 0.5, 0, 0.5};
    // Half of 24 is 12, so the icon spans 7 to 17 down and 6 to 16 across, centred in the row. The
    // text offset of 14 starts the label at 13 + 14 = 27, clear of it.
    looks[i].iconOffset = TRectF{6, -5, 16, 5};
    // Copies the whole look first and then replaces its image, so the on state differs in the
    // background only.
    looks[i + kZmlItemPositionLooks] = looks[i];
    looks[i + kZmlItemPositionLooks].image = &on;
  }
  const int32_t w = 160, h = 24;
  QorPtr<ISurface> surface = MakeSurface(w, 3 * h);
  const struct {
    const char* label;
    uint32_t flags;
    bool checked;
    FaceWeights first, second;
  } rows[] = {
      {"Repeat", kItemFirst, true, {{1, 0, 0}}, {{0, 0, 0}}},
      {"Shuffle", kItemMiddle | kItemToggled, false, {{0, 0, 0}}, {{0.5, 0, 0.5}}},
      {"Crossfade", kItemLast, true, {{1, 0, 0}}, {{0, 0, 0}}},
  };
  for (int i = 0; i < 3; ++i) {
    QorPtr<IZmlMenuItemEx> item = MakeItem<IZmlMenuItemEx>(CLSID_ZmlMenuItemEx);
    item->Set(Text(rows[i].label), looks, i, 0, true);
    item->SetShadow(true);
    item->SetChecked(rows[i].checked);
    ButtonFadeState fade{1, 0, {}, nullptr};
    fade.weights.Append(rows[i].first);
    fade.weights.Append(rows[i].second);
    // The rows stack without gaps at 0 to 24, 24 to 48 and 48 to 72, filling the surface.
    const TRect r{0, i * h, w, (i + 1) * h};
    ASSERT_TRUE(item->Draw(&r, surface.Get(), &fade, owner.Get(), rows[i].flags, i));
  }
  ASSERT_EQ(6u, font.drawn.size()) << "each label and its shadow";
  testsupport::PngPicture picture;
  picture.width = w;
  picture.height = 3 * h;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint32_t pixel = 0;
      const TPoint at{x, y};
      surface->GetPixel(&at, &pixel);
      // Forces full alpha, so the comparison depends on the colours and not on what alpha the
      // surface holds.
      picture.pixels.push_back(pixel | 0xFF000000);
    }
  testsupport::ExpectLikeReferenceFile(picture,
                                       std::string(ZB_SOURCE_DIR) + "/zml/widgets/tests/reference/menu_items.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/widget_shots/menu_items.png", 2);
}

}  // namespace
