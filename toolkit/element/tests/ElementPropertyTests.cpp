// Element properties and QueryInfo: the upward search along element, parent, window and global
// table in any case, what each type keeps and releases, and the QueryInfo answers before and after
// the window took the element (buffers too small, the working and published geometry, the position
// within the parent).
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/element/tests/ElementTestBed.h"

namespace {

struct Counted : IQorObject {
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int refs = 1;
};

void* Word(intptr_t v) { return reinterpret_cast<void*>(v); }

class ElementProperties : public elementtest::TestBed {
 protected:
  void SetUp() override {
    root = elementtest::NewElement();
    child = elementtest::NewElement();
    ASSERT_TRUE(AttachRoot(root));
    ASSERT_TRUE(AttachChild(child, root));
  }
  void TearDown() override {
    child->Release();
    root->Release();
  }

  IElement* root = nullptr;
  IElement* child = nullptr;
};

// Each level answers a name stored there in any case; the nearest level wins; a name absent
// everywhere answers null and leaves the type alone; without the upward search only the element's
// own table counts.
TEST_F(ElementProperties, UpwardSearchInAnyCase) {
  WindowList& globals = ToolkitContext::Instance().Windows();
  ASSERT_EQ(kOk, globals.SetGlobalProperty("ElemTest.Global", Word(4), kPropertyInteger));
  ASSERT_EQ(kOk, globals.SetGlobalProperty("elemtest.shared", Word(40), kPropertyInteger));
  window.SetWindowProperty("ElemTest.Window", 3);
  window.SetWindowProperty("ELEMTEST.SHARED", 30);
  ASSERT_TRUE(root->SetProperty("elemtest.PARENT", Word(2), kPropertyInteger));
  ASSERT_TRUE(root->SetProperty("ElemTest.Shared", Word(20), kPropertyInteger));
  ASSERT_TRUE(child->SetProperty("ElemTest.Own", Word(1), kPropertyInteger));

  struct Case {
    const char* name;
    bool upward;
    intptr_t value;  // 0: absent
  };
  const Case cases[] = {
      {"elemtest.own", true, 1},     {"ELEMTEST.OWN", false, 1},    {"Elemtest.Parent", true, 2},
      {"eLEMTEST.wINDOW", true, 3},  {"ELEMTEST.GLOBAL", true, 4},  {"elemtest.shared", true, 20},
      {"elemtest.parent", false, 0}, {"elemtest.global", false, 0}, {"elemtest.nowhere", true, 0},
  };
  for (const Case& c : cases) {
    int32_t type = -1;
    void* got = child->GetProperty(c.name, &type, c.upward, false);
    EXPECT_EQ(Word(c.value), got) << c.name << " upward " << c.upward;
    EXPECT_EQ(c.value ? kPropertyInteger : -1, type) << c.name;
  }
  // A value stored at the element ends the search even when it is zero.
  ASSERT_TRUE(child->SetProperty("ELEMTEST.shared", Word(0), kPropertyInteger));
  int32_t type = -1;
  EXPECT_EQ(nullptr, child->GetProperty("elemtest.shared", &type, true, false));
  EXPECT_EQ(kPropertyInteger, type);
  // The type may be left out.
  EXPECT_EQ(Word(3), child->GetProperty("elemtest.window", nullptr, true, false));
  // An element without a window searches itself only.
  IElement* loose = elementtest::NewElement();
  EXPECT_EQ(nullptr, loose->GetProperty("elemtest.global", &type, true, false));
  loose->Release();
  EXPECT_FALSE(child->SetProperty("", Word(1), kPropertyInteger));
}

// What each type keeps: the word, a copy of the double or text, the pointer alone, or a reference;
// a replaced counted value is released once, after the table let go of it; the window-bound ones
// go when the element leaves the window, and the rest with the element.
TEST_F(ElementProperties, TypesKeepTheirFormAndReleaseOnce) {
  double real = 2.5;
  ASSERT_TRUE(child->SetProperty("ratio", &real, kPropertyDouble));
  real = 9;
  int32_t type = 0;
  EXPECT_EQ(2.5, *static_cast<double*>(child->GetProperty("Ratio", &type, false, false)));
  EXPECT_EQ(kPropertyDouble, type);

  unsigned short text[] = {'s', 'k', 'i', 'n', 0};
  ASSERT_TRUE(child->SetProperty("title", text, kPropertyText));
  text[0] = 'x';
  auto* stored = static_cast<unsigned short*>(child->GetProperty("TITLE", &type, false, false));
  ASSERT_NE(nullptr, stored);
  EXPECT_NE(text, stored);
  EXPECT_EQ('s', stored[0]);
  EXPECT_EQ(kPropertyText, type);

  Counted first, second, plain, bound;
  ASSERT_TRUE(child->SetProperty("object", &first, kPropertyCounted));
  EXPECT_EQ(2, first.refs);
  EXPECT_EQ(&first, child->GetProperty("OBJECT", &type, false, true));
  EXPECT_EQ(3, first.refs);
  first.Release();
  ASSERT_TRUE(child->SetProperty("Object", &second, kPropertyCounted));
  EXPECT_EQ(1, first.refs);  // released once
  EXPECT_EQ(2, second.refs);
  ASSERT_TRUE(child->SetProperty("object", &second, kPropertyCounted));  // the same object again
  EXPECT_EQ(2, second.refs);
  ASSERT_TRUE(child->SetProperty("pointer", &plain, kPropertyObject));
  EXPECT_EQ(1, plain.refs);
  ASSERT_TRUE(child->SetProperty("pointer", Word(0), kPropertyInteger));
  EXPECT_EQ(1, plain.refs);  // an uncounted pointer is not released

  ASSERT_TRUE(child->SetProperty("bound", &bound, kPropertyCountedOwned));
  EXPECT_EQ(2, bound.refs);
  Element::From(child)->DropWindowBoundProperties();
  EXPECT_EQ(1, bound.refs);
  EXPECT_EQ(nullptr, child->GetProperty("bound", nullptr, false, false));
  EXPECT_EQ(&second, child->GetProperty("object", nullptr, false, false));

  child->Release();
  child = nullptr;
  EXPECT_EQ(1, second.refs);  // the element's table went with it
  child = elementtest::NewElement();
}

// Before the window took it, an element answers from its attachment record; a buffer that is
// missing or one byte short answers 0 and stays as it was.
TEST_F(ElementProperties, QueryInfoFromTheRecordAndShortBuffers) {
  struct Case {
    int32_t code;
    int32_t bytes;
  };
  const Case cases[] = {{kInfoRect, sizeof(TRect)},
                        {kInfoFractions, 4 * sizeof(double)},
                        {kInfoPosition, sizeof(TPoint)},
                        {kInfoSize, sizeof(TPoint)},
                        {kInfoContentSize, sizeof(TPoint)},
                        {kInfoContentOffset, sizeof(TPoint)},
                        {kInfoName, sizeof(TString<unsigned short>)}};
  for (const Case& c : cases) {
    unsigned char buffer[64];
    std::memset(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(0, child->QueryInfo(c.code, buffer, c.bytes - 1)) << c.code;
    for (unsigned char b : buffer) ASSERT_EQ(0xAB, b) << c.code;
    EXPECT_EQ(0, child->QueryInfo(c.code, nullptr, c.bytes)) << c.code;
  }
  TRect rect{};
  EXPECT_EQ(1, child->QueryInfo(kInfoRect, &rect, sizeof rect));
  EXPECT_EQ(20, rect.right);
  EXPECT_EQ(10, rect.bottom);
  EXPECT_EQ(0, child->QueryInfo(19, nullptr, 0));
  EXPECT_EQ(0, child->QueryInfo(-1, &rect, sizeof rect));
  EXPECT_EQ(1, child->QueryInfo(kInfoAlwaysOne + 1, nullptr, 0));
  // The window's face, counted.
  int before = window.RefCount();
  auto* face = reinterpret_cast<IWindow*>(child->QueryInfo(kInfoWindow, nullptr, 0));
  EXPECT_EQ(window.Face(), face);
  EXPECT_EQ(before + 1, window.RefCount());
  testsupport::RecordingWindow::AsCounted(face)->Release();
}

// Once the window took the element: the window thread reads its working geometry, every other thread
// the copy it published last; the position is relative to the parent with the parent's scroll offset
// added unless the element is exempt on that axis; the flags word takes visible and disabled from the
// window's flags; the content size counts the content extent only while the window says so.
TEST_F(ElementProperties, QueryInfoAfterTheWindowTookTheElement) {
  Element* parent = Element::From(root);
  Element* e = Element::From(child);
  parent->SetListIndex(0);
  parent->WorkingGeometry() = ElementGeometry{};
  parent->WorkingGeometry().x = 100;
  parent->WorkingGeometry().y = 50;
  parent->WorkingGeometry().scrollY = -30;
  parent->PublishGeometry();
  e->SetParent(parent);
  e->SetListIndex(1);
  ElementGeometry& g = e->WorkingGeometry();
  g = ElementGeometry{};
  g.x = 110;
  g.y = 70;
  g.width = 50;
  g.height = 40;
  g.contentHeight = 300;
  e->PublishGeometry();
  g.width = 51;  // not published yet

  TPoint size{}, at{};
  ASSERT_EQ(1, child->QueryInfo(kInfoSize, &size, sizeof size));
  EXPECT_EQ(50, size.x);
  window.onWindowThread = true;
  ASSERT_EQ(1, child->QueryInfo(kInfoSize, &size, sizeof size));
  EXPECT_EQ(51, size.x);
  window.onWindowThread = false;

  ASSERT_EQ(1, child->QueryInfo(kInfoPosition, &at, sizeof at));
  EXPECT_EQ(10, at.x);
  EXPECT_EQ(-10, at.y);
  ASSERT_TRUE(child->HandleEvent(kEventScrollCoupling, 0, 0, Word(kFlagScrollExemptY), nullptr, 0, 0));
  ASSERT_EQ(1, child->QueryInfo(kInfoPosition, &at, sizeof at));
  EXPECT_EQ(20, at.y);
  window.screen = TPoint{300, 200};
  ASSERT_EQ(1, root->QueryInfo(kInfoPosition, &at, sizeof at));
  EXPECT_EQ(300, at.x);  // a root answers its window's screen position
  EXPECT_EQ(200, at.y);

  ASSERT_EQ(1, child->QueryInfo(kInfoContentSize, &size, sizeof size));
  EXPECT_EQ(40, size.y);
  e->SetWindowFlags(kFlagContentRelative | kFlagVisible);
  ASSERT_EQ(1, child->QueryInfo(kInfoContentSize, &size, sizeof size));
  EXPECT_EQ(300, size.y);

  ASSERT_TRUE(child->HandleEvent(kEventShow, 0, 0, Word(0), nullptr, 0, 0));  // asked hidden ...
  intptr_t flags = child->QueryInfo(kInfoFlags, nullptr, 0);
  EXPECT_EQ(static_cast<intptr_t>(kFlagVisible | kFlagScrollExemptY), flags);  // ... but still shown

  EXPECT_EQ(reinterpret_cast<intptr_t>(root), child->QueryInfo(kInfoParent, nullptr, 0));
  root->Release();
  EXPECT_EQ(0, child->QueryInfo(kInfoHasFocus, nullptr, 0));
  window.focus = child;
  EXPECT_EQ(1, child->QueryInfo(kInfoHasFocus, nullptr, 0));
  EXPECT_EQ(0, child->QueryInfo(kInfoHasCapture, nullptr, 0));
  window.focus = nullptr;
  e->SetParent(nullptr);
}

}  // namespace
