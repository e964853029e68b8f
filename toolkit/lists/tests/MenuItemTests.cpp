// The toolkit's menu item: its size rule, its faces and its initialisers.
#include <gtest/gtest.h>

#include "framework/foundation/QorObject.h"
#include "testsupport/surface/RecordingFont.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/lists/MenuItem.h"

namespace {

TEST(MenuItem, MeasuresTheTextWithItsGapsAndNothingWithoutAFont) {
  QorPtr<IMenuItem> item;
  ASSERT_EQ(kOk, (HandOutNew<lists::MenuItem, IMenuItem>(item.Out())));
  item->Init(TStringW(TStringA("Open")), 4, 0);
  IElement* parent = elementtest::NewElement();
  // Starting at -1 shows that Measure writes the zeros itself instead of leaving the size
  // untouched.
  ItemSize size{-1, -1};
  // The width is read through the returned pointer, so Measure must return a usable one even when
  // it finds no font.
  EXPECT_EQ(0, item->Measure(&size, parent, false)->width);  // no font anywhere
  EXPECT_EQ(0, size.height);
  EXPECT_EQ(0, item->Measure(&size, nullptr, false)->width);

  // A text of 40 x 13: 40 + 2 * 13 + 1 by 13 + 5, compact 40 + 2 * 6 + 1 (the half height truncated).
  testsupport::RecordingFont font(40, 13);
  ASSERT_TRUE(parent->SetProperty("Font", static_cast<IQorObject*>(&font), kPropertyCounted));  // names ignore case
  item->Measure(&size, parent, false);
  EXPECT_EQ(67, size.width);
  EXPECT_EQ(18, size.height);
  item->Measure(&size, parent, true);
  EXPECT_EQ(53, size.width);
  EXPECT_EQ(18, size.height);
  // The parent is a raw pointer released by hand, while the stack font it was given as a counted
  // property is still in scope.
  parent->Release();
}

TEST(MenuItem, AnswersOnlyItsOwnFaceAndKeepsWhatItWasGiven) {
  QorPtr<IMenuItem> item;
  ASSERT_EQ(kOk, (HandOutNew<lists::MenuItem, IMenuItem>(item.Out())));
  void* face = nullptr;
  EXPECT_EQ(kOk, item->QueryInterface(IID_MenuItem, &face, false, nullptr));
  EXPECT_EQ(item.Get(), face);
  EXPECT_EQ(kErrUnknownType, item->QueryInterface(IID_Element, &face, false, nullptr));
  // Init returns the item itself.
  EXPECT_EQ(item.Get(), item->Init(TStringW(TStringA("Copy")), 3, kItemStyleDisabled));
  EXPECT_EQ(3, item->GetId());
  EXPECT_EQ(uint32_t{kItemStyleDisabled}, item->GetStyle(kItemFirst));
  *item->GetSecondTextPtr() = TStringW(TStringA("Ctrl+C"));
  TStringW text;
  // Reads back what was written through the pointer from GetSecondTextPtr, so that pointer must
  // reach the item's own text, not a copy.
  item->GetSecondText(&text);
  EXPECT_STREQ("Ctrl+C", TStringA(text).Chars());
  // Initialising the same item again replaces its earlier values: id 3 becomes -1 and "Copy"
  // becomes "More". The submenu may be null here.
  item->InitSubMenu(TStringW(TStringA("More")), nullptr, kItemStyleSubmenu);
  EXPECT_EQ(-1, item->GetId());
  item->GetText(&text);
  EXPECT_STREQ("More", TStringA(text).Chars());
}

}  // namespace
