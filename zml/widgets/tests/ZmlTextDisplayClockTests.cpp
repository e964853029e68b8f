// A text display's scrolling on the toolkit's own clock, stepped by hand: the toolkit runs in this
// program (the framework serves its class from here), so the clock the test sets is the one its
// windows time their events with. The display's band starts 500 ms after it got its size, moves a
// pixel every 10 ms, starts its next cycle at its beginning after 10 ms a pixel of its extent (text
// and gap), and starts again from the beginning 500 ms after a resize; a back-and-forth display
// sweeps its overflow forward in 10 ms a pixel and then back. What the server shows is read column by column
// and matched against the text at rest to tell how far it has moved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/TextScroll.h"
#include "surface/IFontManager.h"
#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"
#include "testsupport/toolkit/InProgramToolkit.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::RunScript;

const bool g_toolkitHere =
    widgettest::UseToolkitInProgram(testsupport::InProgramToolkitCreator(), &testsupport::InProgramToolkitTeardown);

// Two displays 100 pixels wide on black: a band with a 20-pixel gap and a back-and-forth sweep,
// both at 10 ms a pixel.
const std::string kSkin = widgettest::ZmlText(R"(
<fontstyle name="title" face="DejaVu Sans" size="14"/>
<window name="main" offset="20,20,240,80">
  <imagestyle name="background"><color_fill color="#FF000000"/></imagestyle>
  <window name="Band" type="TextDisplay" offset="10,10,110,30">
    <property text="Zimbrel2 scrolls a long title across" font_style="title" font_color="#FFFFFFFF"
              scroll_mode="horizontal" scroll_speed="10" whitespace="20"/>
    <imagestyle name="background"><color_fill color="#FF000000"/></imagestyle>
  </window>
  <window name="Sweep" type="TextDisplay" offset="10,36,110,56">
    <property text="Back and forth it goes" font_style="title" font_color="#FFFFFFFF"
              scroll_mode="horizontal pingpong" scroll_speed="10"/>
    <imagestyle name="background"><color_fill color="#FF000000"/></imagestyle>
  </window>
</window>
)");

constexpr char kBandText[] = "Zimbrel2 scrolls a long title across";
constexpr char kSweepText[] = "Back and forth it goes";
constexpr int kRoom = 100;
constexpr int kBandTop = 10, kSweepTop = 36, kDisplayLeft = 10, kDisplayHeight = 20;

// The sum of the red channel down each column of a display's first kRoom columns.
std::vector<int> Columns(const testsupport::PngPicture& shot, int top) {
  std::vector<int> out(kRoom, 0);
  for (int x = 0; x < kRoom; ++x)
    for (int y = top; y < top + kDisplayHeight; ++y) out[x] += (shot.At(kDisplayLeft + x, y) >> 16) & 0xFF;
  return out;
}

// How far the text has moved left from where it stood at rest: the smallest shift s for which
// every column x shows what column x + s showed at rest (40 columns at least compared); -1 when
// none does.
int ShiftFrom(const std::vector<int>& rest, const std::vector<int>& now) {
  for (int s = 0; s <= kRoom - 40; ++s) {
    bool same = true;
    for (int x = 0; x + s < kRoom && same; ++x) same = now[x] == rest[x + s];
    if (same) return s;
  }
  return -1;
}

int Ink(const std::vector<int>& columns) {
  int ink = 0;
  for (int c : columns) ink += c;
  return ink;
}

class ZmlTextDisplayClock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }

  // The single-line width of the text in the skin's font "title", as the displays measure it.
  int32_t TextWidth(const char* text) {
    ParseOptions options;
    m_skin.Interface()->GetParseOptions(options);
    FontDesc description;
    EXPECT_GE(m_skin.Interface()->GetFont(testsupport::Wide("title").Chars(), &options.defaultFont, &description), 0);
    QorPtr<IFontManager> fonts;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, fonts.Out(), nullptr));
    IFont* font = nullptr;
    if (!fonts || !fonts->GetFont(&description, &font) || !font) return -1;
    QorPtr<IFont> held(font);
    return font->MeasureRun(testsupport::Wide(text).Chars(), -1);
  }

  // A grab of a window the server is still busy with can come back smaller (or empty) under load:
  // only a whole picture is read.
  std::vector<int> Shown(int top) {
    testsupport::PngPicture shot;
    testsupport::WaitUntil([&] {
      shot = widgettest::Screenshot(m_handle);
      return shot.width >= kDisplayLeft + kRoom && shot.height >= top + kDisplayHeight;
    });
    EXPECT_GE(shot.width, kDisplayLeft + kRoom);
    if (shot.width < kDisplayLeft + kRoom || shot.height < top + kDisplayHeight) return std::vector<int>(kRoom, -1);
    return Columns(shot, top);
  }
  // Waits until the display shows its text moved by the shift; the last shift seen otherwise.
  int WaitForShift(const std::vector<int>& rest, int top, int shift) {
    int seen = -2;
    testsupport::WaitUntil([&] { return (seen = ShiftFrom(rest, Shown(top))) == shift; });
    return seen;
  }
  // What the display shows once the window has had some frames at the clock's present time.
  int ShiftAfterFrames(const std::vector<int>& rest, int top) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ShiftFrom(rest, Shown(top));
  }

  widgettest::Skin m_skin;
  unsigned long m_handle = 0;
};

TEST_F(ZmlTextDisplayClock, TheBandAndTheSweepFollowTheClockAndStartAgain500MsAfterAResize) {
  // The lengths the displays measure: the band's extent is its text plus the 20-pixel gap, the
  // sweep's overflow what its text needs beyond the room.
  const int32_t band = TextWidth(kBandText), sweep = TextWidth(kSweepText);
  ASSERT_GT(band, kRoom);
  const int32_t extent = band + 20, overflow = sweep - kRoom;
  ASSERT_GE(overflow, 40);
  ASSERT_LE(overflow, 60) << "the shifts read here reach 60 pixels";
  widgettest::WithGuiLoop([&] {
    testsupport::ScopedManualClock clock(1000);
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    m_handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, m_handle);
    std::vector<int> bandRest, sweepRest;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      bandRest = Shown(kBandTop);
      sweepRest = Shown(kSweepTop);
      return Ink(bandRest) > 0 && Ink(sweepRest) > 0;
    }));
    // Both got their size at 1000: they stand still until 1500.
    clock.Set(1400);
    EXPECT_EQ(0, ShiftAfterFrames(bandRest, kBandTop)) << "moved before its 500 ms";
    EXPECT_EQ(0, ShiftAfterFrames(sweepRest, kSweepTop));
    // A pixel every 10 ms from 1500 on.
    clock.Set(1900);
    EXPECT_EQ(40, WaitForShift(bandRest, kBandTop, 40));
    EXPECT_EQ(40, WaitForShift(sweepRest, kSweepTop, 40)) << "the forward sweep";
    // The forward sweep lasts 10 ms a pixel of overflow; the backward one then comes back.
    const uint32_t forwardEnd = 1500 + 10 * static_cast<uint32_t>(overflow);
    clock.Set(forwardEnd);
    EXPECT_EQ(overflow, WaitForShift(sweepRest, kSweepTop, overflow));
    ShiftAfterFrames(sweepRest, kSweepTop);  // the window ends the sweep at this time
    clock.Set(forwardEnd + 150);
    EXPECT_EQ(overflow - 15, WaitForShift(sweepRest, kSweepTop, overflow - 15)) << "the backward sweep";
    // The band's cycle lasts 10 ms a pixel of extent; the next one starts over at its beginning.
    const uint32_t cycleEnd = 1500 + 10 * static_cast<uint32_t>(extent);
    clock.Set(cycleEnd);
    ShiftAfterFrames(bandRest, kBandTop);
    clock.Set(cycleEnd + 250);
    EXPECT_EQ(25, WaitForShift(bandRest, kBandTop, 25)) << "the second cycle";

    // A resize puts the text back at its beginning and holds it there for 500 ms.
    EXPECT_EQ("", RunScript(top.Get(), "return(Band.SetSize({120, 20}));"));
    EXPECT_EQ(0, WaitForShift(bandRest, kBandTop, 0));
    const uint32_t resized = clock.Now();
    clock.Set(resized + 400);
    EXPECT_EQ(0, ShiftAfterFrames(bandRest, kBandTop)) << "moved before 500 ms after the resize";
    clock.Set(resized + 600);
    EXPECT_EQ(10, WaitForShift(bandRest, kBandTop, 10));
    widgettest::Close(top.Get());
  });
}


// The display tells the window which of its scroll steps change what it shows: at 10 ms a pixel a
// step that has not yet moved the text a pixel from where it was drawn (at rest, before its start)
// leaves the look as it is, one that moved it changes it, and a step that is not the display's own
// is never taken for unchanged.
TEST_F(ZmlTextDisplayClock, OnlyAStepThatMovesTheTextChangesItsLook) {
  widgettest::WithGuiLoop([&] {
    testsupport::ScopedManualClock clock(1000);
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    m_handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, m_handle);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Ink(Shown(kBandTop)) > 0; }));
    IElement* band = nullptr;
    for (int32_t i = 0; IElement* child = top->GetChild(i); ++i) {
      TString<unsigned short> name;
      child->QueryInfo(kInfoName, &name, sizeof(name));
      if (name == testsupport::Wide("Band")) band = child;
    }
    ASSERT_NE(nullptr, band);
    const auto self = reinterpret_cast<intptr_t>(band);
    const struct {
      uint32_t elapsed;
      intptr_t owner;
      bool changes;
    } rows[] = {{0, self, false}, {9, self, false}, {10, self, true}, {250, self, true}, {0, self + 1, true}};
    for (const auto& row : rows) {
      StepRecord step{1500, 3000, row.elapsed, 1500 + row.elapsed, row.owner, text_scroll::kBand};
      EXPECT_EQ(row.changes, band->UpdateLook(text_scroll::kBand, &step)) << row.elapsed;
    }
    widgettest::Close(top.Get());
  });
}

}  // namespace
