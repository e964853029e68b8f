// The edit element in a window on the private X server, typed into through XTest with the system
// font renderer's font: insert and overwrite, Shift selections, the clipboard as xclip sees it, Cut
// and Control+Z, and a secret field's masks and refusals.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "surface/ISystemFontRenderer.h"
#include "testsupport/x11/ChildProcess.h"
#include "toolkit/widgets/EditElement.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using widgettest::Scene;
using widgettest::Settle;
using windowtest::WithGuiLoop;

namespace {

std::string Text(IEditElement* edit) {
  TStringW t;
  edit->GetText(&t);
  return TStringA(t).Chars();
}

std::string XclipOut() {
  testsupport::ChildProcess xclip;
  if (!xclip.Start({"xclip", "-o", "-selection", "clipboard"}, "", true)) return "(xclip did not start)";
  if (xclip.Wait(10000) != 0) return "(xclip failed)";
  return xclip.Output();
}

// An edit field of the scene at (20, 20, 220, 44), focused by a click, with a 14-pixel sans font.
struct EditScene {
  Scene s;
  IEditElement* edit = nullptr;
  QorPtr<ISystemFontRenderer> font;

  bool Open() {
    if (!s.Open()) return false;
    if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_SystemFontRenderer, font.Out(), nullptr) != kOk) return false;
    font->Create(TStringW(TStringA("Liberation Sans")).Chars(), 14, kFontWeightRegular | kFontSans, 0);
    void* out = nullptr;
    if (HandOutElement<widgets::EditElement, IEditElement>(&out, nullptr, &elementtest::LocalCreate) != kOk) return false;
    edit = static_cast<IEditElement*>(out);
    edit->SetProperty("Font", static_cast<IQorObject*>(font.Get()), kPropertyCounted);
    if (!s.Add(edit, TRect{20, 20, 220, 44})) return false;
    s.MoveTo(200, 32);
    s.user.Click(1);
    return testsupport::WaitUntil([&] { return edit->QueryInfo(kInfoHasFocus, nullptr, 0) != 0; });
  }
  void Tap(unsigned long sym) {
    s.user.Tap(sym);
    Settle(s.window.Face());
  }
  void Chord(unsigned long modifier, unsigned long sym) {
    s.user.Key(modifier, true);
    s.user.Tap(sym);
    s.user.Key(modifier, false);
    Settle(s.window.Face());
  }
  // Waits for the keys sent so far to have reached the field.
  bool TextIs(const std::string& want) {
    return testsupport::WaitUntil([&] { return Text(edit) == want; });
  }
};

}  // namespace

TEST(Edit, TypingInsertingAndOverwritingUnderXTest) {
  WithGuiLoop([] {
    EditScene e;
    ASSERT_TRUE(e.Open());
    e.Tap(XK_a);
    e.Tap(XK_b);
    e.Tap(XK_Home);
    e.Tap(XK_c);
    EXPECT_TRUE(e.TextIs("cab")) << Text(e.edit);

    e.edit->SetText(TStringW(), true);
    e.Tap(XK_a);
    e.Tap(XK_b);
    e.Tap(XK_Home);
    e.Tap(XK_Insert);  // overwrite
    e.Tap(XK_c);
    EXPECT_TRUE(e.TextIs("cb")) << Text(e.edit);
    e.Tap(XK_Insert);  // insert again
  });
}

TEST(Edit, ShiftSelectsTheClipboardGetsTheSelectionAndControlZUndoesACut) {
  WithGuiLoop([] {
    EditScene e;
    ASSERT_TRUE(e.Open());
    e.edit->SetText(TStringW(TStringA("hello world")), true);  // eleven characters
    e.Tap(XK_Home);
    for (int i = 0; i < 3; ++i) e.Chord(XK_Shift_L, XK_Right);
    int32_t start = -1, end = -1;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return e.edit->GetSelection(&start, &end) && end == 3; }));
    EXPECT_EQ(0, start);

    ASSERT_TRUE(e.edit->SetSelection(2, 5));
    ASSERT_TRUE(e.edit->Copy());
    EXPECT_EQ("llo", XclipOut());

    ASSERT_TRUE(e.edit->SetSelection(0, 6));
    ASSERT_TRUE(e.edit->Cut());
    EXPECT_EQ("world", Text(e.edit));
    EXPECT_EQ("hello ", XclipOut());
    e.Chord(XK_Control_L, XK_z);
    EXPECT_TRUE(e.TextIs("hello world")) << Text(e.edit);
  });
}

TEST(Edit, ASecretFieldShowsMasksAndRefusesCopyAndCut) {
  WithGuiLoop([] {
    EditScene e;
    ASSERT_TRUE(e.Open());
    ASSERT_TRUE(widgets::SetInteger(e.edit, "secret", 1));
    e.Tap(XK_p);
    e.Tap(XK_w);
    e.Tap(XK_d);
    ASSERT_TRUE(e.TextIs("pwd"));
    ASSERT_TRUE(e.edit->SetSelection(0, 2));
    EXPECT_FALSE(e.edit->Copy());
    EXPECT_FALSE(e.edit->Cut());
    EXPECT_EQ("pwd", Text(e.edit));
    EXPECT_FALSE(e.edit->CanUndo());
    e.edit->SetCaretBlink(0, 0.5);  // no blinking: the caret shows solid in the picture
    e.edit->SetSelection(-1, -1);   // and a redraw with it
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::PngPicture shot = windowtest::Screenshot(
          testsupport::WindowRect{widgettest::kLeft + 20 + 15, widgettest::kTop + 20 + 5, 1, 1});
      return shot.width == 1 && (shot.At(0, 0) & 0xFFFFFF) == 0x00FFFF;
    }));
    // Three masks, the caret after them, the focused frame.
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{widgettest::kLeft + 20,
                                                                                   widgettest::kTop + 20, 200, 24}),
                                    "edit_secret", 8, "toolkit/widgets/tests/reference");
  });
}
