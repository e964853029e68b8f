#include "ioworks/IIoWorksModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/IErrorStrings.h"
#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

// The module through the framework, as every client reaches it: a private
// configuration names ioworks.so, and the framework loads it on first use.
// The home folder is the test's own, so the preferences land there.
class IoWorksModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home.dir.empty());
    std::ofstream(dir / "qorlib.conf") << "factory " << CLSID_IoWorksModule.ToStringA().Chars() << " \""
                                       << ZB_IOWORKS_SO << "\" ioworks\r\n";
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  }
  // This binding read the configuration: its detach unloads ioworks.
  void TearDown() override { QorClient::Detach(); }

  testsupport::ScopedHome home;
  const std::filesystem::path dir = home.dir;
  testsupport::ScopedEnv library{"QOR_LIBRARY_PATH", (home.dir + "/qorlib.conf").c_str()};
  testsupport::ScopedEnv framework{"QOR_SHARED_PATH", ZB_QOR_SO};
};

TEST_F(IoWorksModuleTest, ConsoleLogIsOneObjectPerProcess) {
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &a, nullptr));
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &b, nullptr));
  EXPECT_EQ(a, b);
  IQorObject* l1 = nullptr;
  IQorObject* l2 = nullptr;
  ASSERT_EQ(
      0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, reinterpret_cast<void**>(&l1), nullptr));
  ASSERT_EQ(
      0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, reinterpret_cast<void**>(&l2), nullptr));
  EXPECT_EQ(l1, l2);  // the language services are a singleton too
  l1->Release();
  l2->Release();
  IConsoleLog* log = static_cast<IConsoleLog*>(a);
  log->Write(2, W(u"hello\n"), false);
  TString<unsigned short> line;
  static_cast<IConsoleLog*>(b)->GetLine(line, 0, nullptr);
  EXPECT_TRUE(line.Equals(W(u"hello")));
  log->Release();
  static_cast<IConsoleLog*>(b)->Release();
}

TEST_F(IoWorksModuleTest, DocumentsAndParsersAreNewPerRequest) {
  for (const Guid& service : {IID_XmlDocument, IID_Archive, IID_MemoryArchive, IID_MultiArchive, IID_IniFile,
                              IID_ArchiveIncludeSource, IID_Compression, IID_FileRegistry}) {
    IQorObject* a = nullptr;
    IQorObject* b = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, service, reinterpret_cast<void**>(&a), nullptr));
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, service, reinterpret_cast<void**>(&b), nullptr));
    EXPECT_NE(a, b);
    a->Release();
    b->Release();
  }
}

// Every accessor is new, and all of them work on the one preference system.
TEST_F(IoWorksModuleTest, AccessorsShareOnePreferenceSystem) {
  IPrefs* a = nullptr;
  IPrefs* b = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&a), nullptr));
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&b), nullptr));
  EXPECT_NE(a, b);
  ASSERT_EQ(0, a->OpenSection(W(u"module/test"), true));
  ASSERT_EQ(0, b->OpenSection(W(u"module/test"), true));
  ASSERT_GE(a->SetLong(W(u"shared"), 42), 0);
  int32_t seen = 0;
  ASSERT_GE(b->GetLong(W(u"shared"), seen), 0);
  EXPECT_EQ(42, seen);
  a->Release();
  b->Release();
}

// The singletons register their error sets with the framework's registry,
// which the module fetches before it takes the locks its teardown takes
// (run under ThreadSanitizer, a fetch under those locks shows as a
// lock-order inversion with the framework's load lock at the detach).
TEST_F(IoWorksModuleTest, SingletonsRegisterWithTheFrameworksRegistry) {
  QorPtr<IErrorStrings> registry;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, registry.Out(), nullptr));
  QorPtr<IPrefs> prefs;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr));
  QorPtr<IQorObject> languages;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_LanguageServices, languages.Out(), nullptr));
  EXPECT_NE(nullptr, registry->FindSet("Language Services"));
  EXPECT_NE(nullptr, registry->FindSet("Preference System"));
  // An item read without an open section answers position 2 of the set.
  int32_t value = 0;
  EXPECT_TRUE(ErrorCodeIs(registry.Get(), prefs->GetLong(W(u"any"), value), 2, "Preference System"));
}

TEST_F(IoWorksModuleTest, ClassObjectAnswers) {
  IQorLibrary* library = nullptr;
  ASSERT_TRUE(QorClient::GetLibrary(&library));
  IQorFactory* module = nullptr;
  void* out = nullptr;
  ASSERT_EQ(0, library->CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &out, nullptr));  // loads it
  static_cast<IConsoleLog*>(out)->Release();
  ASSERT_EQ(0, library->GetFactory(CLSID_IoWorksModule, &module));
  ASSERT_NE(nullptr, module);
  for (const Guid& iid : {IID_ConsoleLog, IID_QorLibrary, CLSID_IoWorksModule}) {
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(kErrUnknownType, module->QueryInterface(iid, &out, true, nullptr));
    EXPECT_EQ(nullptr, out);
  }
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(kErrUnknownType, module->CreateInstance(CLSID_IoWorksModule, &out, nullptr));
  EXPECT_EQ(nullptr, out);
  module->Release();
  library->Release();
}

}  // namespace
