/*
 * Drives the class registry through its public calls: entries are registered, created from, looked
 * up and removed, with real component libraries loaded on demand. The fixture gives each registry
 * test a fresh, non-persistent library and a temporary home. Further tests check the parts beneath
 * it: the answers of DllHandle, strings whose blocks cross library borders, and the attach count
 * inside a component. The path of the framework library is put into the environment during static
 * initialisation, before any component is loaded.
 */
#include "framework/qor/QorLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "framework/IErrorStrings.h"
#include "framework/IExtensionHost.h"
#include "framework/qor/tests/components/TestComponent.h"
#include "platform/Module.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

// Test libraries bind the framework library from the build tree.
const int g_sharedPath = setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);

using testsupport::Wide;

class QorLibraryTest : public ::testing::Test {
 protected:
  // The count starts at 0, so this AddRef makes the fixture the owner, and the Release in TearDown
  // destroys the library unless something else still holds it.
  void SetUp() override {
    library = new QorLibrary(kRegisterIntoConfigDirectory);
    library->AddRef();
    library->SetPersistent(false);  // registrations of these tests stay in memory
  }
  void TearDown() override { library->Release(); }

  ITestObject* Create(const Guid& clsid, int* rc) {
    // Starts as a non-null value, so a failed call that forgets to null its output shows up as a
    // wrong pointer. On success the caller owns the returned reference.
    void* out = reinterpret_cast<void*>(1);
    *rc = library->CreateInstance(clsid, IID_TestObject, &out, nullptr);
    return static_cast<ITestObject*>(out);
  }

  testsupport::ScopedHome home;
  QorLibrary* library = nullptr;
};

TEST_F(QorLibraryTest, CreateInstanceAnswersByKindOfEntry) {
  int rc;
  EXPECT_EQ(nullptr, Create(CLSID_TestA, &rc));
  EXPECT_EQ(kErrNotFound, rc);  // unknown class, out nulled

  ASSERT_EQ(kOk, library->AddAnalog(true, CATID_TestCategory, CLSID_TestB, "member"));
  // A category has members but no factory, so creating from it is a wrong argument rather than an
  // unknown class.
  EXPECT_EQ(nullptr, Create(CATID_TestCategory, &rc));
  EXPECT_EQ(kErrInvalidParameter, rc);

  ASSERT_EQ(kOk, library->AddFactory(true, CLSID_TestA, Wide(ZB_TESTCOMP_A_SO).Chars(), "Test A"));
  ITestObject* a = Create(CLSID_TestA, &rc);
  ASSERT_EQ(kOk, rc);
  EXPECT_EQ(1, a->Which());
  a->Release();
  // The class is known and its library loaded by now; only the interface is one the component does
  // not offer.
  EXPECT_EQ(kErrUnknownType,
            library->CreateInstance(CLSID_TestA, IID_QorLibrary, reinterpret_cast<void**>(&a), nullptr));
}

// AddFactory does not look for the file. The first creation tries to load it, and a failure is not
// remembered, so the same entry works once the file has appeared.
TEST_F(QorLibraryTest, MissingLibraryIsRetriedOnTheNextCall) {
  std::string later = home.dir + "/later.so";
  ASSERT_EQ(kOk, library->AddFactory(true, CLSID_TestB, Wide(later).Chars(), "Test B"));
  int rc;
  EXPECT_EQ(nullptr, Create(CLSID_TestB, &rc));
  EXPECT_EQ(kErrOutOfResources, rc);
  std::filesystem::copy_file(ZB_TESTCOMP_B_SO, later);
  ITestObject* b = Create(CLSID_TestB, &rc);
  ASSERT_EQ(kOk, rc);
  EXPECT_EQ(2, b->Which());
  b->Release();
}

TEST_F(QorLibraryTest, LibraryThatRefusesToAttachIsNotLeftLoaded) {
  ASSERT_EQ(kOk, library->AddFactory(true, CLSID_TestRefuse, Wide(ZB_TESTCOMP_REFUSE_SO).Chars(), "refuses"));
  int rc;
  EXPECT_EQ(nullptr, Create(CLSID_TestRefuse, &rc));
  EXPECT_EQ(kErrOutOfResources, rc);
  // The refusal comes from DLLAttach, after the module is already mapped, so the failed load has
  // to unmap it again.
  EXPECT_FALSE(platform::IsModuleLoaded(ZB_TESTCOMP_REFUSE_SO));
}

TEST_F(QorLibraryTest, TwoThreadsCreatingOneClassLoadItOnce) {
  ASSERT_EQ(kOk, library->AddFactory(true, CLSID_TestA, Wide(ZB_TESTCOMP_A_SO).Chars(), "Test A"));
  // Each thread writes its own element and the test reads them only after both joins, so no lock
  // is needed.
  ITestObject* made[2] = {nullptr, nullptr};
  std::thread t1([&] {
    int rc;
    made[0] = Create(CLSID_TestA, &rc);
  });
  std::thread t2([&] {
    int rc;
    made[1] = Create(CLSID_TestA, &rc);
  });
  t1.join();
  t2.join();
  ASSERT_NE(nullptr, made[0]);
  ASSERT_NE(nullptr, made[1]);
  // Both threads may find the entry without a factory. Loading happens under the load lock, so the
  // second finds the factory made by the first, and DLLAttach has run once.
  EXPECT_EQ(1, made[0]->AttachCount());
  made[0]->Release();
  made[1]->Release();
}

TEST_F(QorLibraryTest, RegistrationAnswers) {
  // Counted by hand, not by the mixin: it lives on the stack, so its Release
  // never destroys it, and the test reads the count the library leaves.
  struct NullFactory : IQorFactory {
    int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    int CreateInstance(const Guid&, void** out, IQorObject*) override {
      *out = nullptr;
      return kErrNotImplemented;
    }
    // The 1 stands for the test's own reference.
    int refs = 1;
  } factory;
  ASSERT_EQ(kOk, library->RegisterFactory(CLSID_TestA, &factory));
  EXPECT_EQ(2, factory.refs);
  // A refused registration must not keep a reference, which the count further down confirms.
  EXPECT_EQ(kErrAlreadyExists, library->RegisterFactory(CLSID_TestA, &factory));
  int rc;
  Create(CLSID_TestA, &rc);
  EXPECT_EQ(kErrNotImplemented, rc);  // the factory's own answer passes through
  IQorFactory* got = nullptr;
  ASSERT_EQ(kOk, library->GetFactory(CLSID_TestA, &got));
  EXPECT_EQ(&factory, got);
  got->Release();
  EXPECT_EQ(kErrUnknown, library->AddAnalog(true, CLSID_TestA, CLSID_TestB, "a class is no category"));
  EXPECT_EQ(kOk, library->UnregisterFactory(CLSID_TestA));
  // Traced through: 1 at the start, 2 once registered, 3 while got is held, 2 after its release
  // and 1 now. The library must have let go by this point, because TearDown runs after the factory
  // has left the stack.
  EXPECT_EQ(1, factory.refs);
  EXPECT_EQ(kErrNotFound, library->UnregisterFactory(CLSID_TestA));
  TString<unsigned short> path;
  EXPECT_EQ(kErrNotFound, library->GetDllPath(CLSID_TestA, &path));

  ASSERT_EQ(kOk, library->AddAnalog(true, CATID_TestCategory, CLSID_TestB, "first name"));
  // Registering a listed pair again succeeds without adding a member. In memory the first name
  // stays, while in the configuration file the line would be replaced.
  ASSERT_EQ(kOk, library->AddAnalog(true, CATID_TestCategory, CLSID_TestB, "second name"));
  EXPECT_EQ(kErrUnknown,
            library->AddFactory(true, CATID_TestCategory, Wide("/x.so").Chars(), "a category is no class"));
  int count = 0;
  ASSERT_EQ(kOk, library->GetAnalogCount(CATID_TestCategory, &count));
  EXPECT_EQ(1, count);
  Guid member;
  TString<unsigned short> name;
  ASSERT_EQ(kOk, library->GetAnalog(CATID_TestCategory, 0, &member, &name));
  EXPECT_EQ(CLSID_TestB, member);
  EXPECT_TRUE(name.Equals(W(u"first name")));  // a listed pair is not renamed
  EXPECT_EQ(kErrNotFound, library->GetAnalog(CATID_TestCategory, -1, &member, &name));
  ASSERT_EQ(kOk, library->AddAnalog(false, CATID_TestCategory, CLSID_TestB, nullptr));
  ASSERT_EQ(kOk, library->GetAnalogCount(CATID_TestCategory, &count));
  // A category that has lost its last member still answers kOk, with a count of 0.
  EXPECT_EQ(0, count);

  // Only the address counts: listeners are told apart by pointer.
  int listener;
  EXPECT_EQ(kOk, library->SetListener(&listener, true));
  EXPECT_EQ(kErrAlreadyExists, library->SetListener(&listener, true));
  EXPECT_EQ(kOk, library->SetListener(&listener, false));
  EXPECT_EQ(kErrNotFound, library->SetListener(&listener, false));
}

// Under CLSID_QorLibrary the requested interface decides what comes back: a new host each time,
// the one shared error registry, or a face of this very library.
TEST_F(QorLibraryTest, OwnFactoryHandsOutHostsAndTheErrorRegistry) {
  IQorObject* h1 = nullptr;
  IQorObject* h2 = nullptr;
  ASSERT_EQ(kOk, library->CreateInstance(CLSID_QorLibrary, IID_ExtensionHost, reinterpret_cast<void**>(&h1), nullptr));
  ASSERT_EQ(kOk, library->CreateInstance(CLSID_QorLibrary, IID_ExtensionHost, reinterpret_cast<void**>(&h2), nullptr));
  EXPECT_NE(h1, h2);
  h1->Release();
  h2->Release();
  IErrorStrings* e1 = nullptr;
  IErrorStrings* e2 = nullptr;
  ASSERT_EQ(kOk, library->CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&e1), nullptr));
  ASSERT_EQ(kOk, library->CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&e2), nullptr));
  // Both references are held while comparing. Had e1 been released first, the registry might have
  // been remade and the addresses would prove nothing.
  EXPECT_EQ(e1, e2);
  EXPECT_NE(nullptr, e1->FindSet("Basic Errors"));
  e1->Release();
  e2->Release();
  IQorRegistrar* registrar = nullptr;
  ASSERT_EQ(kOk,
            library->CreateInstance(CLSID_QorLibrary, IID_QorRegistrar, reinterpret_cast<void**>(&registrar), nullptr));
  EXPECT_EQ(library->RegistrarFace(), registrar);
  // The face shares the library's count, so this gives back only the reference just handed out;
  // the fixture's own keeps the object alive.
  registrar->Release();
}

TEST_F(QorLibraryTest, LoadConfigCountsAndReadsOnce) {
  std::string conf = home.dir + "/qorlib.conf";
  testsupport::WriteFileBytes(
      conf, "factory " + std::string(CLSID_TestA.ToStringA().Chars()) + " " ZB_TESTCOMP_A_SO " A\r\n");
  ASSERT_EQ(kOk, library->SetConfigDirectory(Wide(home.dir).Chars()));
  EXPECT_EQ(1, library->LoadConfig());
  // The file now names another class. A second reading would register B, so its absence below
  // shows that later calls only raise the count they return.
  testsupport::WriteFileBytes(
      conf, "factory " + std::string(CLSID_TestB.ToStringA().Chars()) + " " ZB_TESTCOMP_B_SO " B\r\n");
  EXPECT_EQ(2, library->LoadConfig());
  EXPECT_EQ(3, library->LoadConfig());
  // Once the configuration is loaded the directory is fixed: the call is refused and the old value
  // stays.
  EXPECT_NE(0, library->SetConfigDirectory(Wide("/elsewhere").Chars()));
  EXPECT_TRUE(library->ConfigDirectory().Equals(Wide(home.dir).Chars()));
  TString<unsigned short> path;
  EXPECT_EQ(kOk, library->GetDllPath(CLSID_TestA, &path));
  EXPECT_EQ(kErrNotFound, library->GetDllPath(CLSID_TestB, &path));  // read only once
}

TEST_F(QorLibraryTest, UnloadAllRemovesEveryEntryIncludingItself) {
  ASSERT_EQ(kOk, library->AddFactory(true, CLSID_TestA, Wide(ZB_TESTCOMP_A_SO).Chars(), "Test A"));
  int rc;
  // The object has to go before UnloadAll, since its code lives in the component library that is
  // unloaded with the entry.
  Create(CLSID_TestA, &rc)->Release();
  EXPECT_EQ(kOk, library->UnloadAll());
  void* out;
  // The library's own class is an entry like the others, so it is gone as well, although the
  // object itself lives on until TearDown.
  EXPECT_EQ(kErrNotFound, library->CreateInstance(CLSID_QorLibrary, IID_QorRegistrar, &out, nullptr));
  EXPECT_EQ(nullptr, Create(CLSID_TestA, &rc));
  EXPECT_EQ(kErrNotFound, rc);
}

TEST(DllHandle, LoadAnswers) {
  constexpr DllAttachMode kWhenExported = DllAttachMode::kAttachWhenExported;
  constexpr DllExtension kAsGiven = DllExtension::kAsGiven;
  // One handle serves all the attempts, so a failed load must leave it ready for the next.
  DllHandle dll;
  EXPECT_EQ(kDllFileNotFound, dll.Load(nullptr, kWhenExported, kAsGiven));
  EXPECT_EQ(kDllFileNotFound, dll.Load("/nonexistent/library.so", kWhenExported, kAsGiven));
  EXPECT_EQ(kDllAttachRefused, dll.Load(ZB_TESTCOMP_REFUSE_SO, kWhenExported, kAsGiven));
  EXPECT_FALSE(platform::IsModuleLoaded(ZB_TESTCOMP_REFUSE_SO));
  // plain load: DLLAttach is not called
  EXPECT_EQ(kDllLoaded, dll.Load(ZB_TESTCOMP_REFUSE_SO, DllAttachMode::kPlainLoad, kAsGiven));
  EXPECT_NE(nullptr, dll.Symbol("QOFactory"));
  dll.Unload();
  EXPECT_FALSE(platform::IsModuleLoaded(ZB_TESTCOMP_REFUSE_SO));
}

// A string made in one library is resized and freed in another: the block
// carries the allocator of the library that made it.
TEST(TStringAcrossLibraries, ResizedAndFreedElsewhere) {
  platform::ModuleError error;
  void* a = platform::LoadModule(ZB_TESTCOMP_A_SO, &error);
  void* b = platform::LoadModule(ZB_TESTCOMP_B_SO, &error);
  ASSERT_TRUE(a && b);
  auto make = reinterpret_cast<TestStringProc>(platform::FindSymbol(a, "TestMakeString"));
  auto grow = reinterpret_cast<TestStringProc>(platform::FindSymbol(b, "TestGrowString"));
  auto calls = reinterpret_cast<TestCountProc>(platform::FindSymbol(a, "TestAllocatorCalls"));
  ASSERT_TRUE(make && grow && calls);
  TString<char> s;
  make(&s);
  // The copy shares the block made by a, so neither string is its sole owner and a resize through
  // s may not touch it.
  TString<char> shared(s);
  int before = calls();
  grow(&s);  // b grows its own copy (a new block) and drops it
  EXPECT_EQ(before, calls());
  EXPECT_EQ(nullptr, s.Data());
  EXPECT_STREQ("made in a", shared.Chars());
  before = calls();
  // With s gone, shared is the sole owner. The resize and the release both go through the
  // allocator recorded in the block, which makes at least two calls into a.
  grow(&shared);  // now b resizes a's block in place and frees it
  EXPECT_GE(calls(), before + 2);
  EXPECT_EQ(nullptr, shared.Data());
  // Both strings are empty by now. A block still held would be freed at the end of the test
  // through an allocator in an unloaded module.
  platform::FreeModule(b);
  platform::FreeModule(a);
}

}  // namespace

namespace {

// Only the first attach binds and only the last detach unbinds.
TEST(QorComponentAttach, FirstAttachBindsLastDetachUnbinds) {
  platform::ModuleError error;
  void* a = platform::LoadModule(ZB_TESTCOMP_A_SO, &error);
  ASSERT_NE(nullptr, a);
  auto attach = reinterpret_cast<DllAttachProc>(platform::FindSymbol(a, "DLLAttach"));
  auto bound = reinterpret_cast<TestCountProc>(platform::FindSymbol(a, "TestIsBound"));
  ASSERT_TRUE(attach && bound);
  // Loading through the platform call alone does not attach, so the test controls every step of
  // the count.
  EXPECT_EQ(0, bound());
  EXPECT_EQ(1, attach(1));
  EXPECT_EQ(1, bound());
  EXPECT_EQ(1, attach(1));
  EXPECT_EQ(1, attach(-1));
  EXPECT_EQ(1, bound());
  EXPECT_EQ(1, attach(-1));
  EXPECT_EQ(0, bound());
  // The count must stay at 0. If it fell to -1, the next attach would only bring it back to 0 and
  // would not bind.
  EXPECT_EQ(1, attach(-1));  // one detach too many changes nothing
  EXPECT_EQ(0, bound());
  EXPECT_EQ(1, attach(1));  // and the next attach binds again
  EXPECT_EQ(1, bound());
  EXPECT_EQ(1, attach(-1));
  platform::FreeModule(a);
}

}  // namespace
