// The toolkit's menus in a window on the private X server, driven through XTest: a popup chain three
// menus deep answering the deepest item once to its owner and closing, and a press outside it.
#include <gtest/gtest.h>

#include <vector>

#include "testsupport/toolkit/SizedItem.h"
#include "toolkit/IWindow.h"
#include "toolkit/lists/MenuElement.h"
#include "toolkit/lists/PickerMenu.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using testsupport::SizedItem;
using widgettest::Scene;
using widgettest::Settle;
using windowtest::WithGuiLoop;

namespace {

constexpr int32_t kItemWidth = 80, kItemHeight = 20;

lists::MenuElement* NewMenu() {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<lists::MenuElement, IMenu>(&out, nullptr, &elementtest::LocalCreate)));
  return static_cast<lists::MenuElement*>(static_cast<IMenu*>(out));
}

void Add(IMenu* menu, int32_t id, IMenu* submenu = nullptr) {
  IMenuItem* item = SizedItem::Make(id, kItemWidth, kItemHeight, submenu ? uint32_t{kItemStyleSubmenu} : 0u, submenu);
  EXPECT_TRUE(menu->AddItem(item));
  item->Release();
}

bool InWindow(IElement* e) { return e->QueryInfo(kInfoInWindow, nullptr, 0) != 0; }

// A root menu (1, more) whose "more" opens (2, more), whose "more" opens (3, 4).
struct Chain {
  lists::MenuElement* root = NewMenu();
  lists::MenuElement* middle = NewMenu();
  lists::MenuElement* deepest = NewMenu();
  Chain() {
    Add(deepest, 3);
    Add(deepest, 4);
    Add(middle, 2);
    Add(middle, 20, deepest);
    Add(root, 1);
    Add(root, 10, middle);
  }
  ~Chain() {
    root->Release();
    middle->Release();
    deepest->Release();
  }
  std::vector<IElement*> All() { return {root, middle, deepest}; }
  // The root popped up at (20, 20) of the scene's root, its entries attached.
  bool PopUp(Scene& s) {
    TPoint at{20, 20};
    if (!root->Popup(s.root, TStringW(), &at, 0, kMenuPopupMode)) return false;
    Settle(s.window.Face());
    Settle(s.window.Face());
    return true;
  }
};

// Waits until the window point of the scene shows the colour (0xRRGGBB) on the screen.
bool ShowsAt(int x, int y, uint32_t colour) {
  return testsupport::WaitUntil([&] {
    const testsupport::PngPicture shot =
        windowtest::Screenshot(testsupport::WindowRect{widgettest::kLeft + x, widgettest::kTop + y, 1, 1});
    return shot.width == 1 && (shot.At(0, 0) & 0xFFFFFF) == colour;
  });
}

// Moves the pointer to the window point and lets the window carry out what followed.
void HoverAt(Scene& s, int x, int y) {
  s.MoveTo(x, y);
  Settle(s.window.Face());
}

// Clicks the window point and lets the window carry out what followed.
void ClickAt(Scene& s, int x, int y) {
  s.MoveTo(x, y);
  s.user.Click(1);
  Settle(s.window.Face());
}

}  // namespace

TEST(Menu, ChoosingTheDeepestItemOfThreeReportsItOnceAndClosesTheChain) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    Chain c;
    ASSERT_TRUE(c.PopUp(s));
    ASSERT_TRUE(InWindow(c.root));
    EXPECT_EQ(static_cast<IElement*>(c.root), s.window.Face()->GetModalElement());
    // In a tracking chain the pointer over an entry with a submenu opens it at the entry's right
    // edge (a click there would close it again), and so on down.
    HoverAt(s, 60, 50);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(c.middle); }));
    Settle(s.window.Face());
    HoverAt(s, 140, 70);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(c.deepest); }));
    ASSERT_TRUE(ShowsAt(185, 65, 0xE0E0E0));  // the deepest menu's first entry painted
    ASSERT_TRUE(ShowsAt(185, 85, 0xB8B8B8));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{widgettest::kLeft,
                                                                                   widgettest::kTop, 300, 200}),
                                    "menu_three_deep", 2, "toolkit/lists/tests/reference");
    ClickAt(s, 220, 90);  // the deepest menu's second item, id 4
    auto chosen = [&] { return s.root->ChildNotesOf(kNotifyItemChosen); };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !chosen().empty(); }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !InWindow(c.root) && !InWindow(c.middle) && !InWindow(c.deepest); }));
    Settle(s.window.Face());
    ASSERT_EQ(1u, chosen().size());
    EXPECT_EQ(4, chosen()[0].value);
    EXPECT_EQ(nullptr, s.window.Face()->GetModalElement());
    for (IElement* m : c.All()) EXPECT_FALSE(static_cast<lists::MenuElement*>(static_cast<IMenu*>(m))->Tracking());
  });
}

TEST(Menu, APressOutsideClosesEveryMenuOfTheChain) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    Chain c;
    ASSERT_TRUE(c.PopUp(s));
    HoverAt(s, 60, 50);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(c.middle); }));
    Settle(s.window.Face());
    ClickAt(s, 250, 180);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !InWindow(c.root) && !InWindow(c.middle); }));
    Settle(s.window.Face());
    EXPECT_EQ(nullptr, s.window.Face()->GetModalElement());
    EXPECT_TRUE(s.root->ChildNotesOf(kNotifyItemChosen).empty());
  });
}

TEST(Picker, OpensWithTheSelectedItemOverItselfAndReportsTheChosenIndex) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    void* out = nullptr;
    ASSERT_EQ(kOk, (HandOutElement<lists::PickerMenu, IPickerMenu>(&out, nullptr, &elementtest::LocalCreate)));
    auto* picker = static_cast<lists::PickerMenu*>(static_cast<IPickerMenu*>(out));
    picker->Assembled();
    widgets::SetInteger(picker, "fade_duration", 0);  // no fades: the picture does not depend on timing
    IMenu* dropdown = picker->GetMenu();
    for (int32_t id : {1, 2, 3}) Add(dropdown, id);  // A, B, C
    EXPECT_EQ(1, picker->SetSelection(1));            // B
    EXPECT_EQ(1, picker->SetSelection(3));            // past the items: kept
    ASSERT_TRUE(s.Add(picker, TRect{100, 80, 180, 100}));
    Settle(s.window.Face());

    s.MoveTo(140, 90);
    s.user.Button(1, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(dropdown); }));
    s.user.Button(1, false);  // over B, which came under the pointer: no choice
    ASSERT_TRUE(ShowsAt(140, 110, 0x909090));  // C, the drop-down's last entry, painted
    // The drop-down as wide as the picker (80), B (the second row) at the picker's place.
    TPoint where{0, 0};
    dropdown->QueryInfo(kInfoSize, &where, sizeof where);
    EXPECT_EQ(80, where.x);
    EXPECT_EQ(3 * kItemHeight, where.y);
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{widgettest::kLeft + 90,
                                                                                   widgettest::kTop + 50, 100, 80}),
                                    "picker_open", 2, "toolkit/lists/tests/reference");
    EXPECT_TRUE(s.root->ChildNotesOf(kNotifyItemChosen).empty());

    ClickAt(s, 140, 110);  // C
    auto chosen = [&] { return s.root->ChildNotesOf(kNotifyItemChosen); };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !chosen().empty() && !InWindow(dropdown); }));
    EXPECT_EQ(2, chosen()[0].value);  // the index, not the id
    EXPECT_EQ(static_cast<IElement*>(static_cast<IPickerMenu*>(picker)), chosen()[0].other);
    EXPECT_EQ(2, picker->GetSelection());
    EXPECT_EQ(nullptr, s.window.Face()->GetModalElement());
  });
}

// A drop-down that would reach past its window's edge (where it could be neither seen nor chosen)
// is moved inside it: a picker near the bottom opens upward just enough, one near the top downward.
TEST(Picker, ADropDownThatWouldLeaveTheWindowIsMovedInsideIt) {
  WithGuiLoop([] {
    Scene s;  // 200 high
    ASSERT_TRUE(s.Open());
    struct Case {
      TRect rect;
      int32_t selection;
      int32_t expectedTop;  // the drop-down's top, relative to the picker
    };
    for (const Case& c : {Case{TRect{100, 170, 180, 190}, 0, -(3 * kItemHeight - 30)},  // 170 + 60 > 200
                          Case{TRect{100, 10, 180, 30}, 2, -10},                        // 10 - 40 < 0
                          Case{TRect{100, 80, 180, 100}, 1, -kItemHeight}}) {           // fits: B over it
      void* out = nullptr;
      ASSERT_EQ(kOk, (HandOutElement<lists::PickerMenu, IPickerMenu>(&out, nullptr, &elementtest::LocalCreate)));
      auto* picker = static_cast<lists::PickerMenu*>(static_cast<IPickerMenu*>(out));
      picker->Assembled();
      widgets::SetInteger(picker, "fade_duration", 0);
      IMenu* dropdown = picker->GetMenu();
      for (int32_t id : {1, 2, 3}) Add(dropdown, id);
      picker->SetSelection(c.selection);
      ASSERT_TRUE(s.Add(picker, c.rect));
      s.MoveTo(140, (c.rect.top + c.rect.bottom) / 2);
      s.user.Button(1, true);
      ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(dropdown); }));
      s.user.Button(1, false);
      Settle(s.window.Face());
      TPoint at{0, 0};
      dropdown->QueryInfo(kInfoPosition, &at, sizeof at);
      EXPECT_EQ(c.expectedTop, at.y) << "picker at " << c.rect.top;
      ClickAt(s, 250, 5);  // outside: closes it
      ASSERT_TRUE(testsupport::WaitUntil([&] { return !InWindow(dropdown); }));
      picker->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
      Settle(s.window.Face());
    }
  });
}
