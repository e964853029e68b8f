// The fixture of the tests that play through real libraries into the paced
// file sink: the framework bound on a test configuration, the audio system
// made by class ID, ZB2_AUDIO_SINK pointing at a file of the test's own, and
// the listener of the test's chain (registered by Listen, unregistered before
// the chain goes).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "zb_test_paths.h"

namespace audiotest {

class SinkPlaybackTest : public ::testing::Test {
 protected:
  // The test's qorlib.conf registers the libraries it plays through.
  void SetUp() override {
    sink = dir / "played.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink).c_str(), 1);
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system),
                                           nullptr));
  }
  void TearDown() override {
    if (chain) {
      chain->SetState(kStateStopped);
      ReleaseChain();
    }
    if (system) system->Release();
    QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
    unsetenv("ZB2_AUDIO_SINK");
  }

  // Registers the listener with the chain.
  void Listen() { ASSERT_EQ(kOk, chain->RegisterCallback(listener.Get(), kListenerContext)); }
  // Unregisters the listener (when it was registered) and drops the chain.
  void ReleaseChain() {
    chain->UnregisterCallback(listener.Get(), kListenerContext);
    chain->Release();
    chain = nullptr;
  }

  static constexpr intptr_t kListenerContext = 1;
  testsupport::ScopedHome home;
  testsupport::ScopedTempDir dir;
  std::string sink;
  IAudioSystem* system = nullptr;
  IAudioChain* chain = nullptr;
  QorPtr<testsupport::RecordingListener> listener = testsupport::RecordingListener::Make();
};

}  // namespace audiotest
