// Fixtures of the preference suites: a home and configuration folder of their
// own, the settings paths the store uses there, and a console log whose lines
// a test can read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ioworks/log/ConsoleLog.h"
#include "ioworks/prefs/PreferenceSystem.h"
#include "ioworks/prefs/Prefs.h"
#include "testsupport/TestSupport.h"

namespace prefstest {

using testsupport::Narrow;
using testsupport::ReadFileBytes;
using testsupport::Wide;
using testsupport::WriteFileBytes;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home.dir.c_str(), 1);
    log = new ConsoleLog;
    log->AddRef();
  }
  void TearDown() override {
    accessors.clear();
    store.reset();
    log->Release();
  }

  // The program of this suite is prefs_tests.
  std::string Folder() const { return home.dir + "/config/Team Zimbrel/prefs_tests"; }
  std::string Settings() const { return Folder() + "/settings.xml"; }
  std::string Backup() const { return Settings() + ".bak"; }

  // Drops the current store (which saves) and loads anew.
  PreferenceSystem& Restart() {
    accessors.clear();
    store.reset();
    store.reset(new PreferenceSystem(log, nullptr));
    return *store;
  }
  // A counted accessor over the current store, released by the fixture.
  IPrefs* Accessor() {
    if (!store) Restart();
    PrefsAccessor* a = new PrefsAccessor(*store);
    a->AddRef();
    accessors.emplace_back(a);
    return a;
  }
  // An accessor with path open (made when missing).
  IPrefs* Open(const char* path) {
    IPrefs* a = Accessor();
    EXPECT_EQ(0, a->OpenSection(Wide(path).Chars(), true));
    return a;
  }
  int Code(int position) { return store->ErrorCode(position); }

  // Every line of the log so far, with its level as "level:text".
  std::vector<std::string> Lines() {
    int last = 0, count = 0;
    log->GetLineRange(&last, &count);
    std::vector<std::string> lines;
    for (int n = last - count + 1; n <= last; ++n) {
      TString<unsigned short> text;
      int level = 0;
      log->GetLine(text, n, &level);
      if (!text.IsEmpty()) lines.push_back(std::to_string(level) + ":" + Narrow(text));
    }
    return lines;
  }

  struct Releaser {
    void operator()(IPrefs* p) const { p->Release(); }
  };
  testsupport::ScopedHome home;
  ConsoleLog* log = nullptr;
  std::unique_ptr<PreferenceSystem> store;
  std::vector<std::unique_ptr<IPrefs, Releaser>> accessors;
};

}  // namespace prefstest
