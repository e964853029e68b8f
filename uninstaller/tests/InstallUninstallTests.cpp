// The whole way round: the install step puts the build into a fresh installation folder and writes
// its log; the first phase, bound to that installation's framework as the program binds it, chooses
// every package of the log and writes the script; the installed program's second phase runs it. The
// folder is left as it was before the install.
#include <gtest/gtest.h>

#include "framework/foundation/QorClient.h"
#include "testsupport/x11/ChildProcess.h"
#include "uninstaller/TextForms.h"
#include "uninstaller/UninstallerMain.h"
#include "uninstaller/UninstallerObject.h"
#include "uninstaller/tests/UninstallerTestSupport.h"
#include "zb_test_paths.h"

namespace {

using uninstallertest::BoxRecord;
using uninstallertest::FixtureInstall;

// The second phase's command line, as the first phase (bound to the installation) leaves it once
// every package of the log is chosen; empty when it was not made.
std::vector<std::string> ChooseEverything(const InstallPlaces& places) {
  // The framework as the program finds it: the installation's own, not one named by the
  // environment.
  testsupport::ScopedEnv noLibraries("QOR_LIBRARY_PATH", nullptr);
  testsupport::ScopedEnv noFramework("QOR_SHARED_PATH", nullptr);
  const TString<unsigned short> config = Wide(FolderHolding(places.root, "qorlib.conf"));
  const TString<unsigned short> hint = Wide(FolderHolding(places.root, "qor.so"));
  EXPECT_FALSE(config.IsEmpty());
  EXPECT_FALSE(hint.IsEmpty());
  if (!QorClient::Attach(config.Chars(), hint.Chars())) {
    ADD_FAILURE() << "the installation's framework does not bind";
    return {};
  }
  std::vector<std::string> secondPhase;
  {
    QorPtr<UninstallerObject> object(new UninstallerObject(places));
    object->AddRef();
    const StringArrayW ids = object->PackageAttributes("ID");
    EXPECT_EQ(1, ids.Count());
    for (int i = 0; i < ids.Count(); ++i) object->PrepareToUninstall(ids[i]);
    EXPECT_EQ(0, object->BeginUninstall(nullptr));
    secondPhase = object->SecondPhase();
    object->Close();
  }
  QorClient::Detach();
  return secondPhase;
}

}  // namespace

TEST(InstallUninstall, UninstallingEverythingLeavesTheFolderAsBeforeTheInstall) {
  FixtureInstall install;
  install.AddFile("mine.txt", "the user's own");
  install.AddFile("music/track.ogg", "a user's file in a folder of their own");
  const auto before = FixtureInstall::Tree(install.Root());

  testsupport::ChildProcess cmake;
  ASSERT_TRUE(cmake.Start({"cmake", "--install", ZB_BINARY_DIR, "--prefix", install.Root()}));
  ASSERT_EQ(0, cmake.Wait(300000));
  ASSERT_TRUE(install.Exists("OrvaneUnInstall.xml"));
  ASSERT_TRUE(install.Exists("zb2_uninstaller"));
  ASSERT_TRUE(install.Exists("orvane/qor.so"));
  ASSERT_GT(FixtureInstall::Tree(install.Root()).size(), before.size() + 10) << "the install put its files there";

  const InstallPlaces places = install.Places();
  const std::vector<std::string> secondPhase = ChooseEverything(places);
  ASSERT_EQ(3u, secondPhase.size());
  EXPECT_EQ(places.program, secondPhase[0]);

  testsupport::ChildProcess uninstall;
  ASSERT_TRUE(uninstall.Start(secondPhase, std::string(), false, testsupport::ChildErrors::Capture));
  EXPECT_EQ(0, uninstall.Wait(120000)) << uninstall.ErrorOutput();
  EXPECT_EQ(BoxRecord("Complete", "Uninstall successful."), install.Boxes());
  EXPECT_EQ(before, FixtureInstall::Tree(install.Root()));
  EXPECT_TRUE(install.TempEntries().empty()) << "the script's folder is gone";
}
