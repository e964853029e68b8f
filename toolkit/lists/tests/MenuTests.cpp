// The toolkit's menus in a window on the private X server, driven through XTest: a popup chain three
// menus deep answering the deepest item once to its owner and closing, and a press outside it.
#include <gtest/gtest.h>

#include <vector>

#include "testsupport/toolkit/SizedItem.h"
#include "toolkit/IWindow.h"
#include "toolkit/lists/MenuElement.h"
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
};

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
    TPoint at{20, 20};
    ASSERT_TRUE(c.root->Popup(s.root, TStringW(), &at, 0, kMenuPopupMode));
    Settle(s.window.Face());
    Settle(s.window.Face());
    ASSERT_TRUE(InWindow(c.root));
    EXPECT_EQ(static_cast<IElement*>(c.root), s.window.Face()->GetModalElement());
    // In a tracking chain the pointer over an entry with a submenu opens it at the entry's right
    // edge (a click there would close it again), and so on down.
    HoverAt(s, 60, 50);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(c.middle); }));
    Settle(s.window.Face());
    HoverAt(s, 140, 70);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InWindow(c.deepest); }));
    Settle(s.window.Face());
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
    TPoint at{20, 20};
    ASSERT_TRUE(c.root->Popup(s.root, TStringW(), &at, 0, kMenuPopupMode));
    Settle(s.window.Face());
    Settle(s.window.Face());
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
