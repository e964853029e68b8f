// The window script methods on a Generic window of a skin, shown under a private X server: what
// each answers, the argument checks ("Invalid Parameters. See Help()") and the messages they write
// themselves, as the scripts of a skin see them; and the changes that reach the window's thread.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// Offsets are left, top, right, bottom, so "20,20,220,120" gives main the size {200,100} and the
// location {20,20} that the rows below expect. "inner" is main's one child at the start. "popup"
// is not opened by itself here: it is the skin window that CreateWindow is asked to make.
const std::string kSkin = widgettest::ZmlText(R"(
<window name="main" offset="20,20,220,120">
  <imagestyle name="background"><color_fill color="#FF305080"/></imagestyle>
  <window name="inner" offset="10,10,50,40"/>
</window>
<window name="popup" offset="5,5,25,25"/>
)");

// Looked for in the console as part of a line; the call's own result in those rows is "(failed)".
const char kBadArguments[] = "Invalid Parameters. See Help()";

// The rows hold bare pointers, so a text built at run time must live in a named string that
// outlasts the table.
struct Row {
  const char* script;
  const char* result;   // "(failed)" when the call fails
  // "" skips the console check, so such a row does not show that the call wrote nothing. It must
  // not be null, since Check reads its first character.
  const char* console;  // a line the call writes, or ""
};

class ZmlWindowMethods : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  // The result must match exactly, while the console text need only occur somewhere in what was
  // written. The checks are EXPECTs, so one bad row is reported with its script and the rest still
  // run.
  void Check(IElement* window, const Row& row) {
    // Made anew for each row and before its script runs, so that a message from an earlier row is
    // not what satisfies this one.
    ConsoleLines console;
    EXPECT_EQ(row.result, RunScript(window, row.script)) << row.script;
    if (*row.console) {
      EXPECT_NE(std::string::npos, console.Since().find(row.console)) << row.script << "\n" << console.Since();
    }
  }
  widgettest::Skin m_skin;
};

// Every method's argument checks and own messages, the misspelt ones as skins know them.
TEST_F(ZmlWindowMethods, ArgumentChecksAndMessages) {
  // Matched character for character, including the spelling and the space before the newline.
  const std::string zorder =
      "SetZOrder: Invalid paramater value: \"middle\" - Parameters are: "
      "<\"top\"|\"bottom\"|\"top-most\"|\"bottom-most\"> [millsec_starttime] \n";
  const std::string side = "invalid parameter value; options are 'left', 'top', 'right' and 'bottom'";
  // Order matters, because all rows run on one window and keep its state: the default rate of 60
  // must be read before SetDesiredFPS(200) changes it. The refused 0 and 201 beside the accepted 1
  // and 200 fix the range at 1 to 200 inclusive. "BOTTOM" and "TOP" show that case is ignored
  // there. Some CreateWindow errors come back as the result text, not as a failed call, so their
  // message stands in the second column.
  const Row rows[] = {
      {"return(GetDesiredFPS());", "60", ""},
      {"return(GetDesiredFPS(1, 2, 3));", "60", ""},
      {"return(SetDesiredFPS(0));", "(failed)", "SetDesiredFPS: rate is out of range"},
      {"return(SetDesiredFPS(201));", "(failed)", "SetDesiredFPS: rate is out of range"},
      {"return(SetDesiredFPS(\"fast\"));", "(failed)", kBadArguments},
      {"SetDesiredFPS(200); return(GetDesiredFPS());", "200", ""},
      {"SetDesiredFPS(1); return(GetDesiredFPS());", "1", ""},
      {"return(GetLocation());", "{20,20}", ""},
      {"return(GetSize());", "{200,100}", ""},
      {"return(GetVirtSize());", "{200,100}", ""},
      {"return(GetPan());", "{0,0}", ""},
      {"return(SetLocation(\"1\"));", "(failed)", kBadArguments},
      {"return(SetSize({1, 2}, 0, 0, \"wobbly\"));", "(failed)", kBadArguments},
      {"return(SetPan({1, 2}, 0, 0, \"linear\", false, true, 9));", "(failed)", kBadArguments},
      {"return(GetOffset());", "{20,20,220,120}", ""},
      {"return(GetOffset(\"bottom\"));", "120", ""},
      {"return(GetOffset(\"BOTTOM\"));", "120", ""},
      {"return(GetOffset(\"middle\"));", "(failed)", side.c_str()},
      {"return(GetAlignment(\"left\"));", "0.000000", ""},
      {"return(GetAlignment(\"centre\"));", "(failed)", side.c_str()},
      {"return(SetOffset({1, 2, 3}));", "(failed)", kBadArguments},
      {"return(SetAlignment({0, 0, 1, \"x\"}));", "(failed)", kBadArguments},
      {"return(Show(\"soon\"));", "(failed)", kBadArguments},
      {"return(Enable(-1));", "(failed)", kBadArguments},
      {"return(SetZOrder(\"middle\"));", "(failed)", zorder.c_str()},
      {"return(SetZOrder(\"TOP\"));", "", ""},
      {"return(SetZOrder());", "(failed)", kBadArguments},
      {"return(StartDrag(\"SIDEWAYS\", {1, 2}, \"MBUTTON_LEFT\"));", "(failed)", kBadArguments},
      {"return(StartSize(\"LEFT\", {1, 2}, \"MBUTTON_THUMB\"));", "(failed)", kBadArguments},
      {"return(MinimizeWindow());", "(failed)", kBadArguments},
      {"return(GetMinimized());", "false", ""},
      {"return(GetAlwaysOnTop());", "false", ""},
      {"return(SetAlwaysOnTop(\"\"));", "(failed)", kBadArguments},
      {"return(StartIntro(\"long\"));", "(failed)", kBadArguments},
      {"return(PostScript());", "(failed)", kBadArguments},
      {"return(GetAnimationDuration());", "1000", ""},
      {"return(GetAnimationDuration(1));", "(failed)", kBadArguments},
      {"return(GetAngle());", "0.000000", ""},
      {"return(GetAnimTime());", "0.000000", ""},
      {"return(GetZoom());", "1.000000", ""},
      {"return(GetOpacity());", "1.000000", ""},
      {"return(SetAngle());", "(failed)", kBadArguments},
      {"return(SetOpacity(0.5, 0, 0, \"wobbly\"));", "(failed)", kBadArguments},
      {"return(GetHoverHint());", "", ""},
      {"return(GetHoverHint(1));", "(failed)", kBadArguments},
      {"SetHoverHint(\"Drag me\"); return(GetHoverHint());", "Drag me", ""},
      {"return(CreateWindow(\"Nope\", \"child\", \"\", {0, 0, 10, 10}, {0, 0, 0, 0}));", "(failed)",
       "CreateWindow: Failed to find window type \"Nope\""},
      {"return(CreateWindow(\"Generic\", \"\", \"\", {0, 0, 10, 10}, {0, 0, 0, 0}));", "(failed)", kBadArguments},
      {"return(CreateWindow(\"Generic\", \"missing\", \"\", {0, 0, 10, 10}, {0, 0, 0, 0}));",
       "failed to create window; window code invalid?", ""},
      {"return(CreateWindow(\"Generic\", \"popup\", \"p\", {0, 0, 10, 10}, {0, 0, 0, 0}, true, 0, true, 0, true, "
       "\"0BADF00D-0000-4000-8000-000000000000\"));",
       "Factory ID specified refers to a non-existant factory", ""},
  };
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    // A handle of 0 means the window was not shown; the rows are then skipped, as they query a
    // live window.
    ASSERT_NE(0u, widgettest::WaitUntilShown(top.Get()));
    for (const Row& row : rows) Check(top.Get(), row);
    widgettest::Close(top.Get());
  });
}

// The changes the methods ask for are carried out on the window's thread: a size, the look's real
// properties (zoom starting from 1), a child window made by CreateWindow, a script queued with
// PostScript on the window's thread, and the close.
TEST_F(ZmlWindowMethods, ChangesReachTheWindow) {
  widgettest::WithGuiLoop([&] {
    // Made before the window opens, so it is already there when the posted script writes its line
    // near the end.
    ConsoleLines console;
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    ASSERT_NE(0u, widgettest::WaitUntilShown(top.Get()));
    // The empty result says only that the request was taken. The size changes on another thread,
    // so it is polled for, not read once.
    EXPECT_EQ("", RunScript(top.Get(), "return(SetSize({300, 150}));"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return RunScript(top.Get(), "return(GetSize());") == "{300,150}"; }));
    // With the last argument true the point is added to the present location: 20 + 5 = 25 and 20 -
    // 5 = 15.
    EXPECT_EQ("", RunScript(top.Get(), "return(SetLocation({5, -5}, 0, 0, \"linear\", true));"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return RunScript(top.Get(), "return(GetLocation());") == "{25,15}"; }));
    EXPECT_EQ("", RunScript(top.Get(), "return(SetZoom(3, 0, 200, \"linear_accel\"));"));
    // Values on the way from 1 to 3 are simply polled past; only the final text "3.000000" ends
    // the wait.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return RunScript(top.Get(), "return(GetZoom());") == "3.000000"; }));
    // The text must be compared, since a failed creation can also return normally with a message.
    EXPECT_EQ("success", RunScript(top.Get(),
                                   "return(CreateWindow(\"Generic\", \"popup\", \"made\", {1, 2, 11, 12}, "
                                   "{0, 0, 0, 0}));"));
    // "inner" already holds index 0, so index 1 is filled only once the new window has joined its
    // parent.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return top->GetChild(1) != nullptr; }));
    // Quotes are escaped twice, once for C++ and once for the script string, so the posted script
    // reads :console.Write("posted " | Name() | "\n"); with Name() evaluated when it runs.
    EXPECT_EQ("",
              RunScript(top.Get(), "return(PostScript(\":console.Write(\\\"posted \\\" | Name() | \\\"\\n\\\");\"));"));
    // "main" in the line shows that the posted script ran against the window it was posted to.
    EXPECT_TRUE(console.WaitFor("posted main\n")) << console.Since();
    // Taken before the window is destroyed, so that there is still an object to wait on
    // afterwards.
    QorPtr<IWindow> window = widgettest::WindowOf(top.Get());
    // A word that is not a number is accepted here, unlike in StartIntro("long"), which fails.
    EXPECT_EQ("", RunScript(top.Get(), "return(DestroyWindow(\"abc\"));"));
    ASSERT_TRUE(window);
    // This wait stands in for the Close that ends the other test, as the script has already closed
    // the window.
    EXPECT_TRUE(window->WaitForThread()) << "DestroyWindow with a word closes at once";
  });
}

}  // namespace
