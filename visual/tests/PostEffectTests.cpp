// The built-in post effect, made through the visual handler's class as the visual control makes it:
// the effects Apply runs on a surface for each setting (against a recording surface), the ranges of
// its values, its settings (clamped when read, read again on the reload message) and its settings
// page.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/system/contract/IAudioChain.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/audio/SettingsPageDocument.h"
#include "testsupport/surface/RecordingSurface.h"
#include "visual/IVisualHandler.h"
#include "visual/IVisualPostEffect.h"

namespace {

using testsupport::RecordingSurface;

// Holds a fresh effect for each test, made through the class factory, and a scoped home shared by
// the whole suite. Tests may change the effect freely, since the next one starts again from the
// defaults.
class PostEffectTest : public testsupport::BoundSuite {
 protected:
  static void SetUpTestSuite() {
    // The home must exist before the base suite's set-up runs, and the tear-down mirrors this: the
    // base goes first and the home last, so it outlives whatever the base still uses.
    s_home = std::make_unique<testsupport::ScopedHome>();
    BoundSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    BoundSuite::TearDownTestSuite();
    s_home.reset();
  }
  void SetUp() override {
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks the
    // pointer before releasing it.
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualPostEffect,
                                             reinterpret_cast<void**>(&m_effect), nullptr));
  }
  void TearDown() override {
    if (m_effect) m_effect->Release();
  }
  // Returns a new accessor opened on the given section. The caller owns the reference and must
  // release it. The checks are EXPECT because ASSERT needs a function that returns void.
  static IPrefs* Section(const char16_t* path) {
    IPrefs* prefs = nullptr;
    EXPECT_EQ(kOk,
              QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr));
    EXPECT_EQ(kOk, prefs->OpenSection(W(path), true));
    return prefs;
  }
  double Real(const char16_t* name) {
    // Lies outside the range of both fade and zoom, so a getter that leaves its output alone fails
    // the caller's comparison too.
    double value = -99;
    EXPECT_EQ(kOk, m_effect->GetDouble(W(name), &value));
    return value;
  }
  // Flags come back as int32_t, so callers compare with exactly 0 or 1 rather than with any true
  // value.
  int32_t Flag(const char16_t* name) {
    int32_t value = -99;
    EXPECT_EQ(kOk, m_effect->GetBool(W(name), &value));
    return value;
  }

  static std::unique_ptr<testsupport::ScopedHome> s_home;
  IVisualPostEffect* m_effect = nullptr;
};
std::unique_ptr<testsupport::ScopedHome> PostEffectTest::s_home;

using Effect = RecordingSurface::Effect;

// What one effect of the list must be: its code, areas and parameter.
struct Expected {
  int32_t code;
  TRect area;
  // Whether the effect is run with a second rectangle besides its area: so for rise, fall and
  // zoom, not for fade and blur.
  bool hasSecond;
  // The strength for fade, 3 for blur and 0 for rise and fall. It is not compared for zoom.
  uintptr_t value;
  // Compared for zoom alone; the other rows leave it at 0.
  double zoomScale;
};

// Sets the four values, applies the effect to a recording surface and compares the recorded calls,
// in order, with the list of the case.
TEST_F(PostEffectTest, ApplyRunsFadeBlurSmokeAndZoomWithTheirParameters) {
  const TRect whole{0, 0, 100, 51};
  // Smoke splits the height in whole rows: 51 / 2 gives 25, so the upper part has 25 rows and the
  // lower one 26.
  const TRect upper{0, 0, 100, 25}, lower{0, 25, 100, 51};
  struct Case {
    const char* what;
    double fade;
    bool blur;
    bool smoke;
    double zoom;
    // In the order they must run. An empty list also means that Apply must return false.
    std::vector<Expected> effects;
  };
  // The fade rows fit the whole part of 7 - 7 * fade, held to 1..6: 0.5 gives 3.5 and so 3, 0.01
  // gives 6.93 and so 6, 0.99 gives 0.07, which is raised to 1. Fade 0 runs no fade at all. The
  // zoom scale is 32 * zoom, so -0.125 gives -4, and zoom 0 runs no zoom.
  const Case cases[] = {
      {"the defaults: fade 4/7 is strength 3, smoke, zoom 0.6 zooms by 19.2",
       4.0 / 7.0,
       false,
       true,
       0.6,
       {{kEffectFade, whole, false, 3, 0},
        {kEffectRise, upper, true, 0, 0},
        {kEffectFall, lower, true, 0, 0},
        {kEffectZoom, whole, true, 0, 19.2}}},
      {"fade 1 keeps the most", 1.0, false, false, 0, {{kEffectFade, whole, false, 1, 0}}},
      {"fade 1/7 is strength 6", 1.0 / 7.0, false, false, 0, {{kEffectFade, whole, false, 6, 0}}},
      {"fade 0.01 is strength 6", 0.01, false, false, 0, {{kEffectFade, whole, false, 6, 0}}},
      {"fade 0.99 is held at strength 1", 0.99, false, false, 0, {{kEffectFade, whole, false, 1, 0}}},
      {"blur over 3 x 3", 0, true, false, 0, {{kEffectBoxBlur, whole, false, 3, 0}}},
      {"zoom -1 shrinks by 32", 0, false, false, -1, {{kEffectZoom, whole, true, 0, -32}}},
      {"zoom 1 enlarges by 32", 0, false, false, 1, {{kEffectZoom, whole, true, 0, 32}}},
      {"zoom 0.25 enlarges by 8", 0, false, false, 0.25, {{kEffectZoom, whole, true, 0, 8}}},
      {"zoom -0.5 shrinks by 16", 0, false, false, -0.5, {{kEffectZoom, whole, true, 0, -16}}},
      {"all in order",
       0.5,
       true,
       true,
       -0.125,
       {{kEffectFade, whole, false, 3, 0},
        {kEffectBoxBlur, whole, false, 3, 0},
        {kEffectRise, upper, true, 0, 0},
        {kEffectFall, lower, true, 0, 0},
        {kEffectZoom, whole, true, 0, -4}}},
      {"nothing", 0, false, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One effect serves all the cases, so all four values are set each time; otherwise a setting
    // of the case before would carry over.
    ASSERT_EQ(kOk, m_effect->SetDouble(W(u"fade"), c.fade));
    ASSERT_EQ(kOk, m_effect->SetBool(W(u"blur"), c.blur));
    // 7 rather than 1: any number but zero has to count as on.
    ASSERT_EQ(kOk, m_effect->SetBool(W(u"smoke"), c.smoke ? 7 : 0));
    ASSERT_EQ(kOk, m_effect->SetDouble(W(u"zoom"), c.zoom));
    // The clip lies anywhere: the effects work on it moved to the origin.
    RecordingSurface surface(TRect{40, 30, 140, 81});
    EXPECT_EQ(!c.effects.empty(), m_effect->Apply(&surface));
    // Fatal, because the loop below indexes the recorded effects by the expected count.
    ASSERT_EQ(c.effects.size(), surface.effects.size());
    for (size_t i = 0; i < c.effects.size(); ++i) {
      const Expected& e = c.effects[i];
      const Effect& got = surface.effects[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(e.code, got.code);
      // As vectors, the four edges are compared at once and a failure prints them all.
      EXPECT_EQ(std::vector<int32_t>({e.area.left, e.area.top, e.area.right, e.area.bottom}),
                std::vector<int32_t>({got.area.left, got.area.top, got.area.right, got.area.bottom}));
      EXPECT_EQ(e.hasSecond, got.hasSecond);
      if (got.hasSecond) {
        EXPECT_EQ(got.area.bottom, got.second.bottom) << "source and destination are one rectangle";
      }
      if (e.code == kEffectZoom) {
        EXPECT_DOUBLE_EQ(e.zoomScale, got.zoomScale);
      } else {
        EXPECT_EQ(e.value, got.value);
      }
      EXPECT_EQ(0, got.extra);
    }
  }
  // A surface on which nothing runs: false.
  RecordingSurface refusing(TRect{0, 0, 10, 10});
  // The surface now turns effects down, so Apply must return false although the last case left its
  // settings in place. A null surface gives false as well.
  refusing.answer = false;
  EXPECT_FALSE(m_effect->Apply(&refusing));
  EXPECT_FALSE(m_effect->Apply(nullptr));
}

// Covers the defaults, the refusal of values out of range, the names and kinds of the properties,
// and the independence of two effects.
TEST_F(PostEffectTest, ValuesKeepTheirRangesAndTheEffectNamesItself) {
  EXPECT_DOUBLE_EQ(4.0 / 7.0, Real(u"fade"));
  EXPECT_DOUBLE_EQ(0.6, Real(u"zoom"));
  EXPECT_EQ(0, Flag(u"blur"));
  EXPECT_EQ(1, Flag(u"smoke"));
  EXPECT_EQ(1, Flag(u"iscumulative"));
  EXPECT_DOUBLE_EQ(1.0, Real(u"moduleversion"));
  const struct {
    const char16_t* name;
    double value;
  } refused[] = {{u"fade", 1.01}, {u"fade", -0.01}, {u"zoom", 1.5}, {u"zoom", -1.01}, {u"fade", std::nan("")}};
  for (const auto& r : refused) EXPECT_EQ(kErrOutOfRange, m_effect->SetDouble(W(r.name), r.value));
  // A refused value leaves the old one in place instead of being clamped.
  EXPECT_DOUBLE_EQ(4.0 / 7.0, Real(u"fade"));
  EXPECT_DOUBLE_EQ(0.6, Real(u"zoom"));
  EXPECT_EQ(kErrNotFound, m_effect->SetDouble(W(u"speed"), 0.5));
  // A property that can be read but not set answers as if its name were unknown, the same as
  // "speed", which does not exist.
  EXPECT_EQ(kErrNotFound, m_effect->SetBool(W(u"iscumulative"), 0));
  EXPECT_EQ(kErrNotFound, m_effect->SetString(W(u"modulename"), W(u"x")));
  double real = 0;
  // The name must also match the kind: blur is a flag, so asking for it as a double finds nothing.
  EXPECT_EQ(kErrNotFound, m_effect->GetDouble(W(u"blur"), &real));
  TString<unsigned short> text;
  // Capitals on purpose: the property is listed in lower case, and the lookup must ignore case.
  ASSERT_EQ(kOk, m_effect->GetString(W(u"MODULENAME"), &text));
  EXPECT_EQ(0, CompareTextWithA(text, "Zimbrel1VisPostEffect", TextCase::Exact));
  ASSERT_EQ(kOk, m_effect->GetString(W(u"moduledescription"), &text));
  EXPECT_EQ(0, CompareTextWithA(text, "Zimbrel1-style visual post-effects", TextCase::Exact));
  PropertyList list;
  ASSERT_EQ(kOk, m_effect->EnumProperties(&list));
  // Compared by position, so the order of the list is checked along with the names and flags.
  const std::vector<std::pair<std::string, uint32_t>> rows = {{"modulename", 0x31},
                                                              {"moduledescription", 0x31},
                                                              {"modulecopyright", 0x31},
                                                              {"moduleversion", 0x33},
                                                              {"iscumulative", 0x32},
                                                              {"fade", 0x43},
                                                              {"blur", 0x42},
                                                              {"smoke", 0x42},
                                                              {"zoom", 0x43}};
  // Fatal, since the loop reads the list at each of these positions.
  ASSERT_EQ(int(rows.size()), list.Count());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, testsupport::Narrow(list[int(i)].name));
    EXPECT_EQ(rows[i].second, list[int(i)].flags);
  }
  // Every request makes a new effect with the defaults.
  IVisualPostEffect* other = nullptr;
  // Moves the first effect off its default, so that state shared between the two would show up as
  // -1 in the second.
  ASSERT_EQ(kOk, m_effect->SetDouble(W(u"zoom"), -1));
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualPostEffect, reinterpret_cast<void**>(&other),
                                           nullptr));
  ASSERT_NE(m_effect, other);
  double zoom = 0;
  ASSERT_EQ(kOk, other->GetDouble(W(u"zoom"), &zoom));
  EXPECT_DOUBLE_EQ(0.6, zoom);
  other->Release();
}

TEST_F(PostEffectTest, SettingsAreClampedWhenReadAndReadAgainOnTheReloadMessage) {
  IPrefs* prefs = Section(u"tests/visuals/posteffect");
  ASSERT_EQ(kOk, prefs->SetDouble(W(u"Fade"), 3.0));
  ASSERT_EQ(kOk, prefs->SetDouble(W(u"Zoom"), -7.0));
  // The default is off, so reading 1 later proves that the key was used.
  ASSERT_EQ(kOk, prefs->SetBool(W(u"Blur"), true));
  // "Smoke" is missing: the current value stays.
  ASSERT_EQ(kOk, m_effect->SetBool(W(u"smoke"), 0));
  ASSERT_EQ(kOk, m_effect->LoadSettings(prefs));
  EXPECT_DOUBLE_EQ(1.0, Real(u"fade"));
  EXPECT_DOUBLE_EQ(-1.0, Real(u"zoom"));
  EXPECT_EQ(1, Flag(u"blur"));
  EXPECT_EQ(0, Flag(u"smoke"));
  // The settings page changes the section, then sends the message: the effect reads its copy of the
  // accessor again.
  ASSERT_EQ(kOk, prefs->SetDouble(W(u"Fade"), 0.25));
  ASSERT_EQ(kOk, prefs->SetDouble(W(u"Zoom"), 0.5));
  ASSERT_EQ(kOk, prefs->SetBool(W(u"Smoke"), true));
  // An unrelated message is accepted too but must not reload: fade stays at 1 while the section
  // already holds 0.25.
  EXPECT_EQ(kOk, m_effect->SendFilterMessage(W(u"something else"), 0));
  EXPECT_DOUBLE_EQ(1.0, Real(u"fade"));
  EXPECT_EQ(kOk, m_effect->SendFilterMessage(W(u"ReloadZB1VisSettings"), 0));
  EXPECT_DOUBLE_EQ(0.25, Real(u"fade"));
  EXPECT_DOUBLE_EQ(0.5, Real(u"zoom"));
  // Smoke was missing at the first load and off in the effect, so this shows that the reload also
  // picks up a key added since.
  EXPECT_EQ(1, Flag(u"smoke"));
  // Saved into another section, they read back the same.
  IPrefs* saved = Section(u"tests/visuals/saved");
  ASSERT_EQ(kOk, m_effect->SaveSettings(saved));
  // Each starts at a value other than the one expected, so a key that was not saved cannot pass by
  // chance.
  double fade = 0, zoom = 0;
  bool blur = false, smoke = false;
  EXPECT_EQ(kOk, saved->GetDouble(W(u"Fade"), fade));
  EXPECT_EQ(kOk, saved->GetDouble(W(u"Zoom"), zoom));
  EXPECT_EQ(kOk, saved->GetBool(W(u"Blur"), blur));
  EXPECT_EQ(kOk, saved->GetBool(W(u"Smoke"), smoke));
  EXPECT_DOUBLE_EQ(0.25, fade);
  EXPECT_DOUBLE_EQ(0.5, zoom);
  EXPECT_TRUE(blur);
  EXPECT_TRUE(smoke);
  // Both accessors came from Section, which leaves the release to the test.
  saved->Release();
  prefs->Release();
}

TEST_F(PostEffectTest, TheClassHandsOutTheEffectsSettingsPage) {
  testsupport::SettingsPageDocument page;
  // A fatal failure inside the helper ends the helper alone; this wrapper stops the test as well,
  // before an incomplete page is used.
  ASSERT_NO_FATAL_FAILURE(testsupport::LoadSettingsPage(CLSID_VisualHandler, "dlgs.xml", &page));
  EXPECT_EQ("dlgs.xml", page.entryName);
  EXPECT_EQ("teamzimbrel/zimbrel2_Zimbrel1VisPostEffectprefs/1.0", page.uniqueName);
  EXPECT_EQ("whatever", page.moduleName);
  IXmlElement* window = testsupport::PageWindow(page, "Zimbrel1VisPostEffect");
  ASSERT_NE(nullptr, window);
  for (const char* control : {"BlurCheckbox", "BlurTitle", "SmokeCheckbox", "SmokeTitle", "FadeTitle", "FadeLevel",
                              "ZoomTitle", "ZoomLevel"}) {
    IXmlElement* child = testsupport::ChildWindow(window, control);
    ASSERT_NE(nullptr, child) << control;
    // Every control slides in on its intro.
    bool intro = false;
    // Walks the script children by index until none is found. Should a control have several
    // OnIntro scripts, the last one decides.
    for (int i = 0; IXmlElement* script = child->FindChildNamed("script", i, kXmlElement); ++i) {
      TString<unsigned short> name;
      script->GetAttribute(name, "name", W(u""), false);
      const std::string text = testsupport::Narrow(TString<unsigned short>(script->GetTextOr(W(u""))));
      if (testsupport::Narrow(name) == "OnIntro") intro = text.find("\"linear_accel\"") != std::string::npos;
    }
    EXPECT_TRUE(intro) << control;
  }
  // The fill bars and buttons change the effect through its script object and have it reload.
  for (const char* control : {"BlurCheckbox", "SmokeCheckbox", "FadeLevel", "ZoomLevel"}) {
    // The scripts of a control are joined first, so the object name and the reload call may stand
    // in different ones.
    std::string all;
    IXmlElement* child = testsupport::ChildWindow(window, control);
    for (int i = 0; IXmlElement* script = child->FindChildNamed("script", i, kXmlElement); ++i)
      all += testsupport::Narrow(TString<unsigned short>(script->GetTextOr(W(u""))));
    EXPECT_NE(std::string::npos, all.find(":zimbrel.visuals.posteffects.Zimbrel1VisPostEffect")) << control;
    // The test above sends the same message in mixed case; the page spells it in lower case.
    EXPECT_NE(std::string::npos, all.find("SendFilterMessage(\"default\", \"reloadzb1vissettings\")")) << control;
  }
  // Anything else the class does not make.
  void* other = nullptr;
  // SetUp makes an effect from this same class, so the error concerns the interface asked for, not
  // the class.
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_VisualHandler, IID_AudioChain, &other, nullptr));
}

}  // namespace
