// The toolkit's item list in a window on the private X server: the entries' position flags, a click
// on an entry reported to the list's parent, and a batch of a thousand items laid out once.
#include <gtest/gtest.h>

#include <vector>

#include "testsupport/toolkit/SizedItem.h"
#include "toolkit/lists/ItemEntry.h"
#include "toolkit/lists/ItemListElement.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

using testsupport::SizedItem;
using widgettest::Scene;
using widgettest::Settle;
using windowtest::WithGuiLoop;

namespace {

constexpr int32_t kItemHeight = 30;

lists::ItemListElement* NewList() {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<lists::ItemListElement, IItemList>(&out, nullptr, &elementtest::LocalCreate)));
  return static_cast<lists::ItemListElement*>(static_cast<IItemList*>(out));
}

void AddItems(IItemList* list, int32_t count, int32_t firstId = 1) {
  for (int32_t i = 0; i < count; ++i) {
    IMenuItem* item = SizedItem::Make(firstId + i, 100, kItemHeight);
    EXPECT_TRUE(list->AddItem(item));
    item->Release();
  }
}

std::vector<uint32_t> EntryFlags(IItemList* list) {
  std::vector<uint32_t> flags;
  for (uint32_t i = 0; i < list->GetCount(); ++i)
    if (lists::ItemEntry* e = lists::AsItemEntry(list->GetChild(static_cast<int32_t>(i))))
      flags.push_back(e->PositionFlags());
  return flags;
}

}  // namespace

TEST(ItemList, EntriesOfOneTwoAndThreeItemsGetTheirPositionFlags) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    lists::ItemListElement* list = NewList();
    AddItems(list, 1);
    ASSERT_TRUE(s.Add(list, TRect{20, 20, 220, 60}));
    Settle(s.window.Face());  // the entries' attach, asked for when the list's was carried out
    EXPECT_EQ(std::vector<uint32_t>{kItemOnly}, EntryFlags(list));
    AddItems(list, 1, 2);
    Settle(s.window.Face());
    EXPECT_EQ((std::vector<uint32_t>{kItemFirst, kItemLast}), EntryFlags(list));
    AddItems(list, 1, 3);
    Settle(s.window.Face());
    EXPECT_EQ((std::vector<uint32_t>{kItemFirst, kItemMiddle, kItemLast}), EntryFlags(list));
    // The content size is the items' (every cell as wide as the list), more than the list's height.
    TPoint content{0, 0};
    list->QueryInfo(kInfoContentSize, &content, sizeof content);
    EXPECT_EQ(200, content.x);
    EXPECT_EQ(3 * kItemHeight, content.y);
  });
}

TEST(ItemList, AClickOnTheSecondItemIsReportedToTheParentWithItsId) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    lists::ItemListElement* list = NewList();
    AddItems(list, 3, 11);
    ASSERT_TRUE(s.Add(list, TRect{20, 20, 220, 180}));
    Settle(s.window.Face());
    s.MoveTo(60, 20 + kItemHeight + kItemHeight / 2);
    s.user.Click(1);
    auto chosen = [&] { return s.root->ChildNotesOf(kNotifyItemChosen); };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !chosen().empty(); }));
    Settle(s.window.Face());
    ASSERT_EQ(1u, chosen().size());
    EXPECT_EQ(12, chosen()[0].value);
    // The list's grey behind its three entries, the second one hovered (black), once both are
    // painted.
    auto pixelIs = [](int x, int y, uint32_t rgb) {
      const testsupport::PngPicture shot = windowtest::Screenshot(testsupport::WindowRect{x, y, 1, 1});
      return shot.width == 1 && (shot.At(0, 0) & 0xFFFFFF) == rgb;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return pixelIs(widgettest::kLeft + 30, widgettest::kTop + 20 + 2 * kItemHeight + 5, 0x909090) &&
             pixelIs(widgettest::kLeft + 20, widgettest::kTop + 50, 0x000000);
    }));
    windowtest::ExpectLikeReference(windowtest::Screenshot(testsupport::WindowRect{widgettest::kLeft + 10,
                                                                                   widgettest::kTop + 10, 220, 180}),
                                    "item_list_hovered", 2, "toolkit/lists/tests/reference");
    EXPECT_EQ(static_cast<IElement*>(list), chosen()[0].other);
    // The entry is a toggle: it is set now, and a layout keeps it so.
    EXPECT_TRUE(list->IsItemSet(1));
    EXPECT_FALSE(list->IsItemSet(0));
    AddItems(list, 1, 14);
    Settle(s.window.Face());
    EXPECT_TRUE(list->IsItemSet(1));
    EXPECT_FALSE(list->IsItemSet(4));
  });
}

TEST(ItemList, AThousandItemsAddedInsideUpdateLayOutOnce) {
  WithGuiLoop([] {
    Scene s;
    ASSERT_TRUE(s.Open());
    lists::ItemListElement* list = NewList();
    ASSERT_TRUE(s.Add(list, TRect{20, 20, 220, 180}));
    int32_t before = list->LayoutCount();
    list->Update(true);
    AddItems(list, 1000);
    list->Update(false);
    EXPECT_EQ(before + 1, list->LayoutCount());
    Settle(s.window.Face());
    EXPECT_EQ(1000u, list->GetCount());
    EXPECT_EQ(999, list->IndexOfId(1000));
  });
}
