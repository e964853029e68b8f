#include "framework/foundation/ExtensionHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// {0D1C5F1E-0000-4000-8000-00000000000A}
constexpr Guid IID_X = {0x0D1C5F1E, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x0A}};

std::vector<int>* g_destroyed;

// An extension that answers IID_X with a face of its own and forwards the
// counted calls to its outer object.
class TestExtension : public IExtension, public IQorObject {
 public:
  TestExtension(int id, IQorObject* outer) : m_id(id), m_outer(outer) {}
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return m_outer->QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return m_outer->AddRef(); }
  int Release() override { return m_outer->Release(); }
  void* GetInterface(const Guid& iid) override { return iid == IID_X ? static_cast<IQorObject*>(this) : nullptr; }
  int OwnAddRef() override { return ++m_own; }
  int OwnRelease() override {
    int n = --m_own;
    if (n == 0) {
      g_destroyed->push_back(m_id);
      delete this;
    }
    return n;
  }
  virtual ~TestExtension() = default;

 private:
  int m_id;
  IQorObject* m_outer;
  int m_own = 1;  // the creator's reference
};

TEST(ExtensionHost, NewestFirstAfterAndOneIdentity) {
  std::vector<int> destroyed;
  g_destroyed = &destroyed;
  ExtensionHost* host = new ExtensionHost(nullptr);
  host->AddRef();
  TestExtension* a = new TestExtension(1, host);
  TestExtension* b = new TestExtension(2, host);
  ASSERT_EQ(kOk, host->AddExtension(a));
  a->OwnRelease();
  ASSERT_EQ(kOk, host->AddExtension(b));
  b->OwnRelease();
  EXPECT_EQ(kErrUnknown, host->AddExtension(nullptr));

  void* out = nullptr;
  ASSERT_EQ(kOk, host->QueryInterface(IID_X, &out, false, nullptr));
  EXPECT_EQ(b->GetInterface(IID_X), out);
  ASSERT_EQ(kOk, host->QueryInterface(IID_X, &out, false, b->GetInterface(IID_X)));
  EXPECT_EQ(a->GetInterface(IID_X), out);
  EXPECT_EQ(kErrUnknown, host->QueryInterface(IID_X, &out, false, a->GetInterface(IID_X)));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(kErrUnknown, host->QueryInterface(IID_QorLibrary, &out, false, nullptr));
  ASSERT_EQ(kOk, host->QueryInterface(IID_ExtensionHost, &out, false, nullptr));
  EXPECT_EQ(static_cast<IExtensionHost*>(host), out);

  // A reference taken through an extension keeps the whole assembly alive;
  // dropping the last one destroys the host, then the extensions newest first.
  IQorObject* x = nullptr;
  ASSERT_EQ(kOk, host->QueryInterface(IID_X, reinterpret_cast<void**>(&x), true, nullptr));
  host->Release();
  EXPECT_TRUE(destroyed.empty());
  x->Release();
  EXPECT_EQ(std::vector<int>({2, 1}), destroyed);
}

int FailingCreate(const Guid&, const Guid&, void** out, IQorObject*) {
  *out = nullptr;
  return kErrNotFound;
}

TEST(ExtensionHost, CreateExtensionOfUnknownClassAttachesNothing) {
  ExtensionHost* host = new ExtensionHost(&FailingCreate);
  host->AddRef();
  EXPECT_EQ(kErrUnknown, host->CreateExtension(IID_X, IID_X));
  void* out;
  EXPECT_EQ(kErrUnknown, host->QueryInterface(IID_X, &out, false, nullptr));
  host->Release();
}

}  // namespace
