// One source for the test component libraries: TEST_COMPONENT is 1 (a), 2 (b)
// or 0 (the library that refuses to attach).
#include "framework/qor/tests/components/TestComponent.h"

#include <atomic>

#include "framework/foundation/Export.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/QorClient.h"

namespace {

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

class TestObject : public ITestObject, public IQorFactory {
 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void*) override {
    *out = nullptr;
    if (iid != IID_TestObject) return -15;
    *out = static_cast<ITestObject*>(this);
    if (addRef) AddRef();
    return 0;
  }
  int AddRef() override { return ++m_refs; }
  int Release() override {
    int n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  int AttachCount() override { return g_attached.load(); }
  int Which() override { return TEST_COMPONENT; }
  int CreateInstance(const Guid& iid, void** out, IQorObject*) override {
    TestObject* o = new TestObject;
    o->AddRef();
    int rc = o->QueryInterface(iid, out, true, nullptr);
    o->Release();
    return rc;
  }
  virtual ~TestObject() = default;

 private:
  std::atomic<int> m_refs{0};
};

bool CountingAllocator(void** chars, size_t bytes) {
  ++g_allocatorCalls;
  return TString<char>::DefaultAllocator(chars, bytes);
}

}  // namespace

ZB_EXPORT int DLLAttach(int op) {
#if TEST_COMPONENT == 0
  (void)op;
  return 0;
#else
  if (op == 1) ++g_attached;
  return QorComponentAttach(op, nullptr);
#endif
}

ZB_EXPORT int QOFactory(const Guid& clsid, IQorFactory** out) {
  *out = nullptr;
  if (clsid != MyClass()) return -15;
  TestObject* f = new TestObject;
  f->AddRef();
  *out = f;
  return 0;
}

ZB_EXPORT int RegisterQOR(bool add, IQorRegistrar* registrar, const unsigned short* path) {
  int rc = registrar->AddFactory(add, MyClass(), path, TEST_COMPONENT == 1 ? "Test A" : "Test B");
#if TEST_COMPONENT == 2
  if (rc >= 0) rc = registrar->AddAnalog(add, CATID_TestCategory, CLSID_TestB, "Test B in category");
#endif
  return rc;
}

ZB_EXPORT void TestMakeString(TString<char>* s) { s->Assign("made in a", -1, true, &CountingAllocator); }

ZB_EXPORT void TestGrowString(TString<char>* s) {
  for (int i = 0; i < 64; ++i) s->Assign("0123456789", -1, false);
  s->Release();
}

ZB_EXPORT int TestAllocatorCalls() { return g_allocatorCalls.load(); }

ZB_EXPORT int TestIsBound() { return QorClient::IsBound() ? 1 : 0; }
