// Loading, looking into and unloading libraries.

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

using namespace platform;

namespace {

// Loads two test libraries with LoadModule, looks up symbols in them with FindSymbol and gives
// them back with FreeModule. IsModuleLoaded is asked between the steps; what it reports belongs to
// the whole process, so a handle left unfreed would make the opening check of the first test fail
// on a repeated run. A table of bad paths covers the error classes, and the last test an unload
// while a thread still runs in the library.
const std::string kModule = ZB_PLATFORM_TESTMODULE_SO;

// Works on its own copy of path, so the caller's string keeps its "/" and both spellings can be
// tried on the same library.
std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

TEST(Module, LoadFindAndFree) {
  ASSERT_FALSE(IsModuleLoaded(kModule.c_str()));
  // Starts as Other, so the None below shows that a successful load sets it.
  ModuleError error = ModuleError::Other;
  void* module = LoadModule(kModule.c_str(), &error);
  ASSERT_NE(module, nullptr) << LastModuleErrorText();
  EXPECT_EQ(error, ModuleError::None);
  EXPECT_TRUE(IsModuleLoaded(kModule.c_str()));
  EXPECT_TRUE(IsModuleLoaded(WithBackslashes(kModule).c_str()));

  auto answer = reinterpret_cast<int (*)()>(FindSymbol(module, "zb_test_module_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(*static_cast<int*>(FindSymbol(module, "zb_test_module_counter")), 7);
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(answer)), RealPath(kModule.c_str()));

  EXPECT_EQ(FindSymbol(module, "zb_no_such_symbol"), nullptr);
  EXPECT_NE(LastModuleErrorText().find("zb_no_such_symbol"), std::string::npos);

  // Every load is a reference; the library goes with the last one.
  void* again = LoadModule(WithBackslashes(kModule).c_str(), nullptr);
  ASSERT_EQ(again, module);
  EXPECT_TRUE(FreeModule(again));
  EXPECT_TRUE(IsModuleLoaded(kModule.c_str()));
  EXPECT_TRUE(FreeModule(module));
  EXPECT_FALSE(IsModuleLoaded(kModule.c_str()));  // the probe itself kept no reference
}

TEST(Module, LoadErrorsAreClassified) {
  testsupport::ScopedTempDir temp;
  const std::string notALibrary = temp / "plain.so";
  ASSERT_TRUE(platform_test::WriteWholeFile(notALibrary, "this is not a library\n"));
  struct Case {
    const char* path;
    ModuleError expected;
  } cases[] = {
      {"/zb-nonexistent-folder/x.so", ModuleError::FileNotFound},
      {"\\zb-nonexistent-folder\\x.so", ModuleError::FileNotFound},
      {"zb-nonexistent-folder/x.so", ModuleError::FileNotFound},  // relative, with a "/"
      {"zb_no_such_library.so", ModuleError::Other},              // a bare name is looked for, not a file
      {notALibrary.c_str(), ModuleError::Other},
      {"", ModuleError::Other},
      {nullptr, ModuleError::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    // No row expects None, so a match shows that LoadModule stored the error.
    ModuleError error = ModuleError::None;
    EXPECT_EQ(LoadModule(c.path, &error), nullptr);
    EXPECT_EQ(error, c.expected);
    EXPECT_FALSE(LastModuleErrorText().empty());
  }
  EXPECT_FALSE(FreeModule(nullptr));
  EXPECT_EQ(FindSymbol(nullptr, "zb_test_module_answer"), nullptr);
  EXPECT_FALSE(IsModuleLoaded("/zb-nonexistent-folder/x.so"));
  EXPECT_TRUE(IsModuleLoaded("libc.so.6"));  // a bare name of a loaded library
}

TEST(Module, UnloadWaitsForAThreadThatLetGoOfItsOwnHandle) {
  const std::string path = ZB_PLATFORM_THREADMODULE_SO;
  void* module = LoadModule(path.c_str(), nullptr);
  ASSERT_NE(module, nullptr) << LastModuleErrorText();
  using Start = bool (*)(std::atomic<bool>*, std::atomic<bool>*);
  auto start = reinterpret_cast<Start>(FindSymbol(module, "zb_test_start_orphan"));
  ASSERT_NE(start, nullptr);
  // The library's thread gets both flags by address and reports its progress through them.
  std::atomic<bool> letGo{false}, done{false};
  ASSERT_TRUE(start(&letGo, &done));
  while (!letGo.load()) std::this_thread::yield();
  // The thread is still inside the library: the unload waits until it has left.
  EXPECT_TRUE(FreeModule(module));
  // Checked without waiting, since done has to be set by the time FreeModule returns; a wait here
  // would hide an unload that came too early.
  ASSERT_TRUE(done.load()) << "the library went while its thread still ran in it";
  EXPECT_FALSE(IsModuleLoaded(path.c_str()));
}
