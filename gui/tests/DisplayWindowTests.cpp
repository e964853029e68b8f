// Display windows of a test skin on a private X server: frames of the interface opened by name
// through the display window's script methods take their bands in the Part's order (a new band of
// an edge outermost, the centre display last and alone), the centre displays form a history that
// History(-2) and History(1) walk, and the picture shows the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IComponentWindow.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/DisplayWindows.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/PlayerHome.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "zb_test_paths.h"

namespace {

const testsupport::PlayerHome& g_home = testsupport::ThePlayerHome();

// A display area of 320 x 220 and six frames: three centre displays, a top band and two right ones.
const std::string kSkin = widgettest::ZmlText(R"(
<windowtype name="Display" uid="72811F79-2986-4358-BE4D-20D35DC0BFB5"/>
<windowtype name="Frame" uid="7B86C313-0CA8-43ED-A2FF-0E50A0A421A6"/>
<rect name="border_offset">2,2,2,2</rect>
<rect name="viewer_border">3,4,5,6</rect>
<property name="ZB2_ViewerWindow" rect_borderoffset="viewer_border"/>
<window name="main" type="Display" offset="40,40,360,260">
  <imagestyle name="background"><color_fill color="#FF000000"/></imagestyle>
</window>
<window name="A" type="Frame"><property title="A"/><imagestyle name="background"><color_fill color="#FFC03030"/></imagestyle></window>
<window name="B" type="Frame"><property edge="all" title="B"/><imagestyle name="background"><color_fill color="#FF30C030"/></imagestyle></window>
<window name="C" type="Frame"><property edge="middle" title="C"/><imagestyle name="background"><color_fill color="#FF3030C0"/></imagestyle></window>
<window name="Top" type="Frame"><property edge="top" thickness="20"/><imagestyle name="background"><color_fill color="#FFE0E040"/></imagestyle></window>
<window name="Right" type="Frame"><property edge="Right" thickness="30"/><imagestyle name="background"><color_fill color="#FFA040C0"/></imagestyle></window>
<window name="Right2" type="Frame"><property edge="right" thickness="10"/><imagestyle name="background"><color_fill color="#FF40C0C0"/></imagestyle></window>
)");

std::vector<std::string> Names(gui::DisplayWindow* display) {
  std::vector<std::string> names;
  for (const auto& name : display->OpenNames()) names.push_back(testsupport::Narrow(name));
  return names;
}

TEST(DisplayWindows, DisplaysOpenInTheirOrderAndTheHistoryGoesBackAndForth) {
  QorPtr<IQorObject> gui;
  QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, gui.Out(), nullptr);
  ASSERT_TRUE(gui);
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(kSkin));
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = skin.Open("main", "Display");
    ASSERT_TRUE(top);
    const unsigned long window = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, window);
    gui::DisplayWindow* display = gui::DisplayWindow::From(top.Get());
    ASSERT_TRUE(display);
    // The displays take their places within a millisecond: the slides are followed on the test's
    // own clock in WindowClockTests.cpp, the picture here is the layout.
    top->SetProperty("AnimationDuration", reinterpret_cast<void*>(intptr_t{1}), kPropertyInteger);
    using V = std::vector<std::string>;

    EXPECT_EQ("1", widgettest::RunScript(top.Get(), "return(DisplayWindow(\"A\"));"));
    widgettest::RunScript(top.Get(), "DisplayWindow(\"Right\");");
    EXPECT_EQ((V{"Right", "A"}), Names(display));
    widgettest::RunScript(top.Get(), "DisplayWindow(\"Top\");");
    EXPECT_EQ((V{"Top", "Right", "A"}), Names(display)) << "a top band goes first";
    widgettest::RunScript(top.Get(), "DisplayWindow(\"Right2\");");
    EXPECT_EQ((V{"Top", "Right2", "Right", "A"}), Names(display)) << "a second right band before the first";
    EXPECT_EQ("0", widgettest::RunScript(top.Get(), "return(DisplayWindow(\"Nowhere\"));"));

    widgettest::RunScript(top.Get(), "DisplayWindow(\"B\"); DisplayWindow(\"C\");");
    EXPECT_EQ((V{"Top", "Right2", "Right", "C"}), Names(display)) << "one centre display at a time";
    EXPECT_EQ(3, display->HistoryPosition());
    widgettest::RunScript(top.Get(), "History(-2);");
    EXPECT_EQ((V{"Top", "Right2", "Right", "A"}), Names(display));
    EXPECT_EQ(1, display->HistoryPosition());
    widgettest::RunScript(top.Get(), "History(-1);");
    EXPECT_EQ(1, display->HistoryPosition()) << "nothing before the first entry";
    widgettest::RunScript(top.Get(), "History(1);");
    EXPECT_EQ((V{"Top", "Right2", "Right", "B"}), Names(display));
    EXPECT_EQ(2, display->HistoryPosition());

    // The top band 20 + 2 + 2 high over the width; the right bands 30 + 4 and 10 + 4 wide below
    // it, the newer outermost; the centre display in what is left.
    ASSERT_TRUE(widgettest::WaitUntilShowing(window, 160, 10, 0xE0E040));
    EXPECT_TRUE(widgettest::WaitUntilShowing(window, 320 - 5, 100, 0x40C0C0));
    EXPECT_TRUE(widgettest::WaitUntilShowing(window, 320 - 14 - 10, 100, 0xA040C0));
    EXPECT_TRUE(widgettest::WaitUntilShowing(window, 100, 100, 0x30C030));
    platform::SleepMs(200);
    testsupport::ExpectLikeReferenceFile(widgettest::Screenshot(window),
                                         std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/display_window.png",
                                         std::string(ZB_BINARY_DIR) + "/tests/display_window_shots/display_window.png",
                                         8);

    widgettest::RunScript(top.Get(), "ToggleWindow(\"Right\");");
    EXPECT_EQ((V{"Top", "Right2", "B"}), Names(display)) << "an open display toggles closed";
    widgettest::Close(top.Get());
  });
}

// The "viewer" component as the display window handles it: its class object makes only component
// windows; the window is the centre display titled "Player" whose border offsets are the rectangle
// the interface's "ZB2_ViewerWindow" names.
TEST(DisplayWindows, TheViewerComponentIsACentreDisplayWithTheInterfacesBorderOffsets) {
  QorPtr<IQorObject> gui;
  QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, gui.Out(), nullptr);
  ASSERT_TRUE(gui);
  QorPtr<IQorObject> element;
  EXPECT_EQ(kErrUnknownType, QorClient::CreateInstance(CLSID_ViewerComponent, IID_Element, element.Out(), nullptr));
  EXPECT_FALSE(element);
  QorPtr<IComponentWindow> viewer;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ViewerComponent, IID_ComponentWindow, viewer.Out(), nullptr));
  ASSERT_TRUE(viewer);
  TString<unsigned short> title;
  EXPECT_EQ("Player", testsupport::Narrow(*viewer->GetTitle(&title)));
  EXPECT_EQ(kComponentCentre, viewer->GetKind());
  EXPECT_EQ(0, viewer->GetSize());
  EXPECT_FALSE(viewer->Open(nullptr, nullptr));
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(kSkin));
  ASSERT_TRUE(viewer->Open(skin.Interface().Get(), nullptr));
  int32_t border[4] = {0, 0, 0, 0};
  viewer->GetBorderOffsets(border);
  EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6}), std::vector<int32_t>(border, border + 4));
}

}  // namespace
