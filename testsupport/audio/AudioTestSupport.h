// Shared pieces of the audio system's tests: the framework bound to a private
// configuration (ioworks, zb2_audiosys and the scripted test modules), a call
// log, scripted modules by role, and a listener that records notifications.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "audio/system/contract/IAudioSystem.h"
#include "testsupport/audio/IScriptedModule.h"
#include "framework/foundation/QorClient.h"
#include "platform/Thread.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "zb_test_paths.h"

namespace audiotest {

class CallLog : public ICallLog {
 public:
  void Record(const char* entry) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(entry);
    m_changed.notify_all();
  }
  // The entries whose call name (after the module's "name.") starts with one
  // of the given prefixes, in order.
  std::vector<std::string> Calls(const std::vector<const char*>& prefixes) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> out;
    for (const std::string& e : m_entries) {
      std::string call = e.substr(e.find('.') + 1);
      for (const char* p : prefixes)
        if (call.rfind(p, 0) == 0) {
          out.push_back(e);
          break;
        }
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.clear();
  }
  void WaitFor(const std::string& entry) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] {
      for (const std::string& e : m_entries)
        if (e == entry) return true;
      return false;
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_entries;
};

// The listener of the audio tests: counted, owned by the test.
using Listener = testsupport::RecordingListener;

// Binds the framework to the test configuration for the length of a test, with
// a private configuration folder (fresh preferences every test).
class BoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    RegisterMediaSystemErrors()->Release();
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system),
                                           nullptr));
  }
  void TearDown() override {
    if (system) system->Release();
    system = nullptr;
    QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
  }
  // Rebinds, as a new run of the program would (the preferences are saved and
  // read again).
  void Rebind() {
    TearDown();
    SetUp();
  }
  // A chain without candidates.
  IAudioChain* EmptyChain() {
    IAudioChain* chain = system->CreateChain(false);
    chain->ClearCandidates();
    return chain;
  }
  // A scripted module of the class, counted once for the caller.
  IAudioModule* Make(const Guid& clsid, const std::string& script) {
    IAudioModule* m = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(clsid, IID_AudioModule, reinterpret_cast<void**>(&m), nullptr));
    EXPECT_EQ(0, Script(m)->Configure(script.c_str(), &log));
    return m;
  }
  static IScriptedModule* Script(IAudioModule* m) {
    void* face = nullptr;
    m->QueryInterface(IID_ScriptedModule, &face, false, nullptr);
    return static_cast<IScriptedModule*>(face);
  }
  static std::string NameOf(IAudioModule* m) {
    IModuleProperties* p = nullptr;
    if (m->QueryInterface(IID_ModuleProperties, reinterpret_cast<void**>(&p), false, nullptr) < 0) return "?";
    TString<unsigned short> name;
    p->GetString(W(u"modulename"), &name);
    return testsupport::Narrow(name);
  }
  // The names of the chain's modules, reader first.
  static std::vector<std::string> Line(IAudioChain* chain) {
    std::vector<std::string> names;
    IAudioModule* m = nullptr;
    while (chain->GetNextModule(&m) == 0) names.push_back(NameOf(m));
    return names;
  }
  static int Ms(int index) { return MediaSystemError(index); }

  testsupport::ScopedHome home;
  CallLog log;
  IAudioSystem* system = nullptr;
};

// A bound test with one chain of the audio system for its modules, released
// before the framework is unbound.
class BoundChainTest : public BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    if (HasFatalFailure()) return;
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
  }
  void TearDown() override {
    if (chain) chain->Release();
    chain = nullptr;
    BoundTest::TearDown();
  }

  IAudioChain* chain = nullptr;
};

}  // namespace audiotest
