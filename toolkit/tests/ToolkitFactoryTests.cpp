// tovrin through the framework: its class by ID, the shared and per-request objects of its factory,
// and the window list's hooks and global properties.
#include <gtest/gtest.h>

#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "toolkit/IRegion.h"
#include "toolkit/tests/GuiTestEnvironment.h"

namespace {

void* Create(const Guid& iid, int* rc = nullptr) {
  // A non-null start value makes a null result meaningful: CreateInstance must have cleared the
  // pointer itself.
  void* out = reinterpret_cast<void*>(1);
  int answer = QorClient::CreateInstance(CLSID_Tovrin, iid, &out, nullptr);
  if (rc) *rc = answer;
  return out;
}

}  // namespace

TEST(ToolkitFactory, SharedAndPerRequestObjects) {
  struct Case {
    const char* name;
    const Guid* iid;
    bool shared;
  };
  const Case cases[] = {{"toolkit", &IID_Toolkit, true},
                        {"window list", &IID_WindowList, true},
                        {"clipboard", &IID_Clipboard, true},
                        {"region", &IID_Region, false}};
  for (const Case& c : cases) {
    auto* a = static_cast<IQorObject*>(Create(*c.iid));
    // Made while a is still held, so a per-request object can't reuse a's address and pass for a
    // shared one.
    auto* b = static_cast<IQorObject*>(Create(*c.iid));
    ASSERT_NE(nullptr, a) << c.name;
    EXPECT_EQ(c.shared, a == b) << c.name;
    // Asking the new object for its own ID with these arguments must fail and also overwrite the
    // non-null start value with null.
    void* face = reinterpret_cast<void*>(1);
    EXPECT_EQ(kErrUnknownType, a->QueryInterface(*c.iid, &face, true, nullptr)) << c.name;
    EXPECT_EQ(nullptr, face) << c.name;
    a->Release();
    b->Release();
  }
  int rc = 0;
  const Guid unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(nullptr, Create(unknown, &rc));
  EXPECT_EQ(kErrUnknownType, rc);
}

// The library's toolkit, asked before anything initialised it: Run and Quit answered at once.
TEST(ToolkitFactory, ToolkitBeforeInitAnswersAtOnce) {
  // The answers were stored by the environment's SetUp, since the shared toolkit is already
  // initialised when tests run.
  EXPECT_EQ(kErrNotInitialized, guitest::AnswersBeforeInit().run);
  EXPECT_EQ(kErrNotInitialized, guitest::AnswersBeforeInit().quit);
}

TEST(ToolkitFactory, RegionsMadeByTheFactoryWork) {
  auto* r = static_cast<IRegion*>(Create(IID_Region));
  ASSERT_NE(nullptr, r);
  EXPECT_TRUE(r->SetEllipse(0, 0, 10, 10));
  const TPointF triangle[] = {{0, 0}, {16, 0}, {0, 16}};
  EXPECT_TRUE(r->SetPolygon(triangle, 3));  // the coverage library bound by its soname
  EXPECT_TRUE(r->IsNotEmpty());
  // Zero references remain, so nothing else kept the region alive.
  EXPECT_EQ(0, r->Release());
}

TEST(WindowList, KeyHooksInOrderUntilConsumed) {
  // The hooks live on the stack, so AddRef and Release count nothing and never delete. Both must
  // be unregistered before the test ends, because the window list outlives them.
  struct Hook : IGlobalKeyHook {
    int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    bool OnGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow*) override {
      // Packs one call into a number: key 65 pressed with modifiers 1 gives 650 + 1 + 100 = 751,
      // and key 66 released without modifiers gives 660.
      seen.push_back(key * 10 + (pressed ? 1 : 0) + modifiers * 100);
      return consume;
    }
    std::vector<int> seen;
    bool consume = false;
  } first, second;
  IWindowList* list = guitest::WindowList();
  EXPECT_EQ(kOk, list->SetGlobalKeyHook(&first, true));
  EXPECT_EQ(kErrAlreadyExists, list->SetGlobalKeyHook(&first, true));
  EXPECT_EQ(kOk, list->SetGlobalKeyHook(&second, true));
  EXPECT_EQ(kOk, list->DispatchGlobalKey(65, true, 1, nullptr));
  // From here the first hook answers true, which ends the dispatch: it records 660 while the
  // second, registered later, still has only 751.
  first.consume = true;
  EXPECT_EQ(kOk, list->DispatchGlobalKey(66, false, 0, nullptr));
  EXPECT_EQ((std::vector<int>{751, 660}), first.seen);
  EXPECT_EQ((std::vector<int>{751}), second.seen);
  EXPECT_EQ(kOk, list->SetGlobalKeyHook(&first, false));
  // Removing a hook twice is reported, just as adding it twice was.
  EXPECT_EQ(kErrNotFound, list->SetGlobalKeyHook(&first, false));
  EXPECT_EQ(kOk, list->SetGlobalKeyHook(&second, false));
}

TEST(WindowList, GlobalPropertiesIgnoreCase) {
  IWindowList* list = guitest::WindowList();
  double size = 11.5;
  EXPECT_EQ(kOk, list->SetGlobalProperty("Font", &size, 2));
  int32_t type = 0;
  // Stored as "Font" and read as "font"; the type number 2 given at storing comes back with the
  // value.
  auto* stored = static_cast<double*>(list->GetGlobalProperty("font", &type, false));
  ASSERT_NE(nullptr, stored);
  EXPECT_EQ(2, type);
  EXPECT_EQ(11.5, *stored);
  // A marker value shows that a lookup that finds nothing leaves the caller's type untouched.
  type = 99;
  EXPECT_EQ(nullptr, list->GetGlobalProperty("nothing", &type, false));
  EXPECT_EQ(99, type);
  EXPECT_EQ(kOk, list->RefreshMonitorDockPoints());
}
