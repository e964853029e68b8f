// One source for the test component libraries: TEST_COMPONENT is 1 (a), 2 (b)
// or 0 (the library that refuses to attach).
#include "framework/qor/tests/components/TestComponent.h"

#include <atomic>

#include "framework/IQorLibrary.h"
#include "framework/foundation/Export.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"

namespace {

// Each component library compiles its own copy of these counters, so a count covers one library
// only.
std::atomic<int> g_attached{0};
std::atomic<int> g_allocatorCalls{0};

const Guid& MyClass() {
#if TEST_COMPONENT == 1
  return CLSID_TestA;
#elif TEST_COMPONENT == 2
  return CLSID_TestB;
#else
  return CLSID_TestRefuse;
#endif
}

// The library's class object and its objects in one: each is a TestObject that
// can make further ones.
class TestObject final : public QorObject<TestObject, ITestObject, IQorFactory> {
 public:
  static constexpr Face kFaces[] = {Face::Of<ITestObject>(IID_TestObject)};

  int AttachCount() override { return g_attached.load(); }
  int Which() override { return TEST_COMPONENT; }
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    // The extra reference keeps the object alive during the query; releasing it afterwards leaves
    // only what the query handed out, so a failed query does not leak the object.
    TestObject* o = new TestObject;
    o->AddRef();
    int rc = o->QueryInterface(iid, out, true, nullptr);
    o->Release();
    return rc;
  }
};

bool CountingAllocator(void** chars, size_t bytes) {
  // Counts the call, then leaves the work to the default allocator.
  ++g_allocatorCalls;
  return TString<char>::DefaultAllocator(chars, bytes);
}

}  // namespace

ZB_EXPORT int DLLAttach(int op) {
#if TEST_COMPONENT == 0
  (void)op;
  return 0;
#else
  // Counted before the framework attach and whatever its result, so a repeated DLLAttach(1) shows
  // up as 2.
  if (op == 1) ++g_attached;
  return QorComponentAttach(op, nullptr);
#endif
}

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  *out = nullptr;
  // The out pointer is already null here, so a caller asking for another class gets no stale
  // factory.
  if (clsid != MyClass()) return kErrUnknownType;
  return HandOutNew<TestObject, IQorFactory>(reinterpret_cast<void**>(out));
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  int rc = registrar->AddFactory(add, MyClass(), path, TEST_COMPONENT == 1 ? "Test A" : "Test B");
#if TEST_COMPONENT == 2
  // Runs only when the factory step did not fail; otherwise that step's error is returned. The
  // same path serves adding and removing.
  if (rc >= 0) rc = registrar->AddAnalog(add, CATID_TestCategory, CLSID_TestB, "Test B in category");
#endif
  return rc;
}

ZB_EXPORT void TestMakeString(TString<char>* s) { s->Assign("made in a", -1, true, &CountingAllocator); }

ZB_EXPORT void TestGrowString(TString<char>* s) {
  // Adds 64 times 10 characters, so the 9 of "made in a" would become 649.
  for (int i = 0; i < 64; ++i) s->Assign("0123456789", -1, false);
  s->Release();
}

ZB_EXPORT int TestAllocatorCalls() { return g_allocatorCalls.load(); }

ZB_EXPORT int TestIsBound() { return QorClient::IsBound() ? 1 : 0; }
