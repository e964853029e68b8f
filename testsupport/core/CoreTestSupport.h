// Shared pieces of the player core's tests: the framework bound to the test's
// own configuration with a fresh home (fresh preferences every test), and the
// console lines a test caused.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/IErrorStrings.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace coretest {

// The console lines written from construction on, with their levels; the
// line still open at the end counts too.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    void* log = nullptr;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &log, nullptr) == 0)
      m_log = static_cast<IConsoleLog*>(log);
    if (m_log) m_log->Write(0, W(u"\n"), false);  // later text starts a line of its own
    int count = 0;
    if (m_log) m_log->GetLineRange(&m_first, &count);
  }
  ~ConsoleCapture() {
    if (m_log) m_log->Release();
  }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // {level, text} of every non-empty line since construction.
  std::vector<std::pair<int, std::string>> Lines() const {
    std::vector<std::pair<int, std::string>> out;
    if (!m_log) return out;
    int last = -1, count = 0;
    m_log->GetLineRange(&last, &count);
    for (int n = m_first; n <= last; ++n) {
      TString<unsigned short> text;
      int level = 0;
      m_log->GetLine(text, n, &level);
      if (!text.IsEmpty()) out.emplace_back(level, testsupport::Narrow(text));
    }
    return out;
  }

 private:
  IConsoleLog* m_log = nullptr;
  int m_first = 0;
};

// Each of texts stands in the error set named setName at its position, under
// the code codeOf(position) of this process, and the set has no more texts
// than the library counts (count).
inline void ExpectErrorSet(const char* setName, const std::vector<std::string>& texts, int count,
                           int (*codeOf)(int)) {
  void* made = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, &made, nullptr));
  IErrorStrings* errors = static_cast<IErrorStrings*>(made);
  EXPECT_EQ(static_cast<int>(texts.size()), count);
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    EXPECT_TRUE(ErrorCodeIs(errors, codeOf(i), i, setName)) << i;
    ErrorEntry* entry = errors->FindEntryByCode(codeOf(i), nullptr);
    EXPECT_EQ(texts[static_cast<size_t>(i)], entry ? entry->text : "(none)") << i;
  }
  errors->Release();
}

// The framework bound to the test's configuration for the length of a test.
class BoundCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  }
  void TearDown() override {
    QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
  }

  testsupport::ScopedHome home;
};

// A stand-in for the core object where only its count is asked for: answers no
// interface and lives on the test's stack, so its count is never its life.
struct UncountedCore final : IQorObject {
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return 2; }
  int Release() override { return 1; }
};

}  // namespace coretest
