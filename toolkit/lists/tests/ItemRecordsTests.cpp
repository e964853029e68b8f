// The items of lists and menus: position flags, batching, the collection's refusals and the
// measuring rules.
#include <gtest/gtest.h>

#include <vector>

#include "framework/foundation/QorObject.h"
#include "testsupport/toolkit/SizedItem.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/lists/ItemDrawing.h"
#include "toolkit/lists/ItemRecords.h"

namespace {

using lists::ItemRecords;

using testsupport::SizedItem;

// An owner that counts its layouts and assigns positions as the containers do.
struct CountingOwner final : ItemRecords::Owner {
  // Set by Fixture, because the owner has to exist before the records that point to it.
  ItemRecords* records = nullptr;
  bool attached = true;
  int layouts = 0;
  IElement* MakeEntry(IMenuItem*) override { return elementtest::NewElement(); }
  bool IsAttached() override { return attached; }
  void Layout() override {
    ++layouts;
    // Position flags are assigned here, so the flag checks below also show that a layout took
    // place.
    records->AssignPositions(false);
  }
};

// Member order matters: owner is declared before records, so it is constructed first and destroyed
// after them.
struct Fixture {
  CountingOwner owner;
  ItemRecords records{&owner};
  Fixture() { owner.records = &records; }
  IMenuItem* Item(int32_t id, int32_t w = 10, int32_t h = 5) {
    IMenuItem* item = SizedItem::Make(id, w, h);
    items.emplace_back(item);
    return item;
  }
  // Copies the flags in item order, so one comparison checks both their values and their number.
  std::vector<uint32_t> Flags() {
    std::vector<uint32_t> out;
    for (const lists::ItemRecord& r : records.Records()) out.push_back(r.positionFlags);
    return out;
  }
  std::vector<QorPtr<IMenuItem>> items;
};

TEST(ItemRecords, PositionFlagsOfOneTwoAndThreeItems) {
  Fixture f;
  f.records.AddItem(f.Item(1));
  EXPECT_EQ(std::vector<uint32_t>{kItemOnly}, f.Flags());
  f.records.AddItem(f.Item(2));
  EXPECT_EQ((std::vector<uint32_t>{kItemFirst, kItemLast}), f.Flags());
  f.records.AddItem(f.Item(3));
  EXPECT_EQ((std::vector<uint32_t>{kItemFirst, kItemMiddle, kItemLast}), f.Flags());
  // Outside a batch, each of the three additions lays out once.
  EXPECT_EQ(3, f.owner.layouts);
}

TEST(ItemRecords, AThousandItemsInsideABatchLayOutOnce) {
  Fixture f;
  f.records.Update(true);
  // The records are attached throughout, so the open batch alone holds the layouts back.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(f.records.AddItem(f.Item(i)));
  EXPECT_EQ(0, f.owner.layouts);
  f.records.Update(false);
  EXPECT_EQ(1, f.owner.layouts);
  EXPECT_EQ(1000u, f.records.GetCount());
  // Ending more batches than were begun lays out once per end and never goes below 0.
  f.records.Update(false);
  EXPECT_EQ(2, f.owner.layouts);
  // Shows that the surplus end left no debt: had the depth dropped to -1, this begin would only
  // reach 0 and the next addition would lay out at once.
  f.records.Update(true);
  f.records.AddItem(f.Item(1000));
  EXPECT_EQ(2, f.owner.layouts);
  f.records.Update(false);
  EXPECT_EQ(3, f.owner.layouts);
  // Detached: no layout at all.
  f.owner.attached = false;
  f.records.RemoveItem(0);
  EXPECT_EQ(3, f.owner.layouts);
}

TEST(ItemRecords, RefusalsChangeNothing) {
  Fixture f;
  EXPECT_FALSE(f.records.RemoveAll());
  EXPECT_FALSE(f.records.AddItem(nullptr));
  f.records.AddItem(f.Item(7));
  // With one item, index 1 equals the count and is already out of range for inserting.
  EXPECT_EQ(-1, f.records.InsertItem(1, f.Item(8)));  // appending is AddItem's
  EXPECT_EQ(-1, f.records.InsertItem(0, nullptr));
  // Inserting at the front moves item 7 from index 0 to 1, which the IndexOfId check below
  // confirms.
  EXPECT_EQ(0, f.records.InsertItem(0, f.Item(9)));
  EXPECT_EQ(2u, f.records.GetCount());
  EXPECT_EQ(9, f.records.GetItem(0)->GetId());
  EXPECT_EQ(nullptr, f.records.GetItem(2));
  EXPECT_FALSE(f.records.SetItem(2, f.Item(10)));
  EXPECT_FALSE(f.records.SetItem(0, nullptr));
  EXPECT_FALSE(f.records.RemoveItem(2));
  EXPECT_EQ(1, f.records.IndexOfId(7));
  EXPECT_EQ(-1, f.records.IndexOfId(42));
  EXPECT_TRUE(f.records.RemoveAll());
  EXPECT_EQ(0u, f.records.GetCount());
}

TEST(ItemRecords, TheToggleBitSurvivesALayout) {
  Fixture f;
  f.records.AddItem(f.Item(1));
  f.records.AddItem(f.Item(2));
  bool changed = false;
  IElement* entry = nullptr;
  EXPECT_TRUE(f.records.SetToggled(1, true, &changed, &entry));
  EXPECT_TRUE(changed);
  EXPECT_EQ(f.records.EntryAt(1), entry);
  EXPECT_TRUE(f.records.SetToggled(1, true, &changed, &entry));  // already so: nothing to tell
  EXPECT_FALSE(changed);
  // Two items make index 2 the first one out of range.
  EXPECT_FALSE(f.records.SetToggled(2, true, &changed, &entry));
  f.records.AddItem(f.Item(3));  // lays out again
  // The second item goes from last to middle, so its position flag is replaced while the toggle
  // bit stays.
  EXPECT_EQ((std::vector<uint32_t>{kItemFirst, kItemMiddle | kItemToggled, kItemLast}), f.Flags());
}

TEST(ItemRecords, MeasuringStacksOrLinesUpTheCellsAndAddsTheFarMargins) {
  Fixture f;
  // Detached, so additions cause no layout and the cells come from the MeasureItems calls alone.
  f.owner.attached = false;
  f.records.AddItem(f.Item(1, 30, 10));
  f.records.AddItem(f.Item(2, 50, 12));
  TRect margins{2, 3, 4, 5};
  f.records.SetMargins(&margins);
  ItemSize content = f.records.MeasureItems(nullptr, true, false, ItemSize{40, 100});
  // The container's 40 is narrower than the widest item, so 50 counts. Only the right margin is
  // added to the width, not the left one of 2.
  EXPECT_EQ(50 + 4, content.width);
  // Top margin 3, heights 10 + 12, bottom margin 5: 30 in all.
  EXPECT_EQ(3 + 22 + 5, content.height);
  const auto& r = f.records.Records();
  // Stacked cells start at left 0 despite the left margin, while the top margin does move the
  // first one down to 3.
  EXPECT_EQ((std::vector<int32_t>{0, 3, 50, 13}), (std::vector<int32_t>{r[0].cell.left, r[0].cell.top, r[0].cell.right, r[0].cell.bottom}));
  EXPECT_EQ(50, r[1].cell.right);  // every cell as wide as the widest item
  content = f.records.MeasureItems(nullptr, true, false, ItemSize{80, 100});
  EXPECT_EQ(80, r[0].cell.right);  // or the container, when that is wider
  // Side by side (a bar, measured compact): cells one after the other, as high as the highest.
  content = f.records.MeasureItems(nullptr, false, true, ItemSize{0, 20});
  // Compact measuring halves the widths 30 and 50 to 15 and 25; with both side margins the total
  // is 46.
  EXPECT_EQ(2 + 15 + 25 + 4, content.width);
  // Here the top margin is not part of the height, which is the highest item plus the bottom
  // margin.
  EXPECT_EQ(12 + 5, content.height);
  EXPECT_EQ(2, r[0].cell.left);
  EXPECT_EQ(17, r[1].cell.left);
  // The cell reaches down to the container's height of 20, beyond the highest item's 12.
  EXPECT_EQ(20, r[1].cell.bottom);
  // Sums the cells of the latest measuring, here the compact widths 15 + 25.
  EXPECT_EQ(40, f.records.SumItemSizes(5, false).width);  // the count cut to the two items
  EXPECT_EQ(15, f.records.SumItemSizes(1, false).width);
  // Stacks the cells again so that the first one's height is back to its own 10.
  f.records.MeasureItems(nullptr, true, false, ItemSize{0, 0});
  EXPECT_EQ(10, f.records.SumItemSizes(1, true).height);
  // A negative count sums nothing.
  EXPECT_EQ(0, f.records.SumItemSizes(-1, true).height);
}

TEST(ItemDrawing, BlendsEachChannelAndTruncates) {
  EXPECT_EQ(0xFFAAAAAAu, lists::BlendColors(1.0, 0xFFAAAAAA, 0xFF000000));
  EXPECT_EQ(0xFF000000u, lists::BlendColors(0.0, 0xFFAAAAAA, 0xFF000000));
  // Halfway between 0xAA (170) and 0 is 85, or 0x55; alpha stays 0xFF because both colours have
  // it.
  EXPECT_EQ(0xFF555555u, lists::BlendColors(0.5, 0xFFAAAAAA, 0xFF000000));
  // 127.5 is cut to 127 (0x7F), and alpha is blended like the other channels.
  EXPECT_EQ(0x7F7F7F7Fu, lists::BlendColors(0.5, 0xFFFFFFFF, 0x00000000));
  EXPECT_EQ(255u, lists::ColorLuminance(0xFFFFFFFF));
  // Opaque black still gives 0, so alpha does not add to the luminance.
  EXPECT_EQ(0u, lists::ColorLuminance(0xFF000000));
}

}  // namespace
