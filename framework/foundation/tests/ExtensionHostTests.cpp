#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// {0D1C5F1E-0000-4000-8000-00000000000A}
constexpr Guid IID_X = {0x0D1C5F1E, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x0A}};

std::vector<int>* g_destroyed;

// An extension that answers IID_X with a face of its own; it tells when it
// is destroyed. Made with the creator's own reference.
class TestExtension final : public ExtensionObject<TestExtension, IQorObject> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IQorObject>(IID_X)};

  TestExtension(int id, IQorObject* outer) : ExtensionObject(outer), m_id(id) { OwnAddRef(); }

 private:
  friend AttachableObject;
  ~TestExtension() {
    if (g_destroyed) g_destroyed->push_back(m_id);
  }

  int m_id;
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

// Alone, an extension object is an object of its own: its faces, its count.
// Attached, it answers as the host and counts on it, while its own count
// still decides when it goes.
TEST(ExtensionObject, AloneItsOwnAttachedTheHosts) {
  std::vector<int> destroyed;
  g_destroyed = &destroyed;
  TestExtension* alone = new TestExtension(1, nullptr);
  void* out = &out;
  EXPECT_EQ(kErrUnknownType, alone->QueryInterface(IID_ExtensionHost, &out, true, nullptr));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(kOk, alone->QueryInterface(IID_X, &out, true, nullptr));
  EXPECT_EQ(alone->GetInterface(IID_X), out);
  EXPECT_EQ(2, alone->OwnRefCount());
  EXPECT_EQ(1, alone->Release());
  EXPECT_EQ(0, alone->Release());
  EXPECT_EQ(std::vector<int>({1}), destroyed);

  ExtensionHost* host = new ExtensionHost(nullptr);
  host->AddRef();
  TestExtension* attached = new TestExtension(2, nullptr);
  ASSERT_EQ(kOk, host->AddExtension(attached));
  attached->AttachTo(host);
  attached->OwnRelease();  // the creator's: the host's own reference keeps it
  ASSERT_EQ(kOk, attached->QueryInterface(IID_ExtensionHost, &out, true, nullptr));
  EXPECT_EQ(static_cast<IExtensionHost*>(host), out);
  EXPECT_EQ(3, attached->AddRef());  // the host's count: its creator, the query, this
  EXPECT_EQ(1, attached->OwnRefCount());
  attached->Release();
  attached->Release();
  EXPECT_EQ(std::vector<int>({1}), destroyed);
  host->Release();
  EXPECT_EQ(std::vector<int>({1, 2}), destroyed);
  g_destroyed = nullptr;
}

}  // namespace
