/*
 * Installs a global googletest environment during static initialization and serves the error
 * registry which that environment holds between its set-up and tear-down.
 */
#include "ioworks/tests/FrameworkEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "zb_test_paths.h"

namespace iotest {
namespace {

class FrameworkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, m_registry.Out(), nullptr));
  }
  void TearDown() override {
    // The reference is given back before Detach, because the registry comes from the library that
    // Detach unbinds.
    m_registry.Reset();
    QorClient::Detach();
  }
  IErrorStrings* Registry() const { return m_registry.Get(); }

 private:
  QorPtr<IErrorStrings> m_registry;
};

// googletest takes ownership and deletes the environment, so this pointer only borrows it.
FrameworkEnvironment* const g_environment =
    static_cast<FrameworkEnvironment*>(::testing::AddGlobalTestEnvironment(new FrameworkEnvironment));

}  // namespace

IErrorStrings* FrameworkRegistry() { return g_environment->Registry(); }

}  // namespace iotest
