// The fixture of the players' and playlists' script object suites: a core,
// a stand-in for `:zimbrel` with the two containers hung under it as the
// player context hangs them, and a "skin" object that scripts run on (so
// callbacks registered without a handle run on it) with a native method
// Record(...) that keeps what its callback scripts saw: the texts of its
// arguments (as ScriptValueText writes them) and the thread it ran on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/scriptobjects/IScriptRegistryContainer.h"
#include "platform/Thread.h"
#include "testsupport/Bounded.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/ScriptRootDouble.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptFunctionBinding.h"

namespace scriptobjecttest {

using testsupport::Wide;
using Text = TString<unsigned short>;

// One call of Record: its arguments and the thread it ran on.
struct Recorded {
  std::vector<std::string> arguments;
  uint32_t thread = 0;
};

class Recorder {
 public:
  static Recorder& Instance() {
    static Recorder recorder;
    return recorder;
  }
  static int Method(ScriptCallContext* context) {
    Recorded call;
    call.thread = platform::CurrentThreadId();
    auto* params =
        context->params ? static_cast<IScriptData*>(context->params->QueryScriptInterface(IID_ScriptData)) : nullptr;
    for (int i = 0; params && i < params->GetCount(); ++i)
      call.arguments.push_back(testsupport::ScriptValueText(params->GetElement(i)));
    Instance().Add(call);
    return 0;
  }
  void Add(const Recorded& call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }
  std::vector<Recorded> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  // The calls' arguments joined with "|" for each call.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const Recorded& call : Calls()) {
      std::string line;
      for (size_t i = 0; i < call.arguments.size(); ++i) line += (i ? "|" : "") + call.arguments[i];
      lines.push_back(line);
    }
    return lines;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
  }
  // Waits until at least count calls were made.
  bool WaitFor(size_t count) {
    return testsupport::WaitUntil([&] { return Count() >= count; });
  }

 private:
  std::mutex m_lock;
  std::vector<Recorded> m_calls;
};

// Whether a text holds a part, telling both when it does not.
inline ::testing::AssertionResult Mentions(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" lacks \"" << part << "\"";
}

class ScriptObjectTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    Recorder::Instance().Clear();
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr));
    core = QorPtr<IMediaCore>(static_cast<IMediaCore*>(made));
    root = std::make_unique<coretest::ScriptRootDouble>();
    ASSERT_TRUE(root->Ready());
    made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr));
    skin = QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
    skin->SetName(Wide("skin"));
    ASSERT_TRUE(skin->Attach(nullptr));
    static_cast<IScriptContainer*>(skin->QueryScriptInterface(IID_ScriptContainer))
        ->RegisterMethod(Wide("Record"), Wide("record"), false, &Recorder::Method, skin.Get(), 0, 0);
  }
  void TearDown() override {
    // What the player context does at its stop: the core goes down (every
    // child leaves with its entry), then the containers leave `:zimbrel`.
    if (core) core->Shutdown();
    for (QorPtr<IScriptRegistryContainer>& container : hung) root->TakeDown(ScriptOf(container.Get()));
    hung.clear();
    if (skin) skin->Detach(nullptr);
    skin.Reset();
    root.reset();
    core.Reset();
    BoundCoreTest::TearDown();
  }

  static IScriptObject* ScriptOf(IQorObject* object) { return coretest::ScriptRootDouble::ScriptOf(object); }

  // A container of the kind from the core's class object.
  static QorPtr<IScriptRegistryContainer> MakeContainer(const Guid& kind) {
    void* made = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, kind, &made, nullptr));
    return QorPtr<IScriptRegistryContainer>(static_cast<IScriptRegistryContainer*>(made));
  }
  // What the player context does at its start: the container made, given
  // the core, attached and hung under `:zimbrel`.
  IScriptRegistryContainer* Hang(const Guid& kind) {
    QorPtr<IScriptRegistryContainer> container = MakeContainer(kind);
    if (!container) return nullptr;
    EXPECT_EQ(kOk, container->Init(core.Get()));
    EXPECT_TRUE(root->Hang(ScriptOf(container.Get())));
    hung.push_back(container);
    return container.Get();
  }
  void HangBoth() {
    Hang(KIND_PlayersScriptContainer);
    Hang(KIND_PlaylistsScriptContainer);
  }

  // Scripts run on the skin.
  coretest::ScriptRan Run(const std::string& script) { return root->Run(script, skin.Get()); }
  std::string Value(const std::string& script) { return root->Value(script, skin.Get()); }
  // The error lines a script that must fail reports, one a line.
  std::string Failure(const std::string& script) {
    const coretest::ScriptRan ran = Run(script);
    EXPECT_NE(kOk, ran.answer) << script;
    return ran.errors.empty() ? "(no error)" : ran.AllErrors();
  }

  // A script that answers value, or (value null) fails with a report that
  // holds error.
  void ExpectAnswer(const std::string& script, const char* value, const char* error) {
    if (value)
      EXPECT_EQ(value, Value(script));
    else
      EXPECT_TRUE(Mentions(Failure(script), error));
  }

  IPlaylistManager& Playlists() { return *core->GetPlaylistManager(); }
  IPlayerManager& Players() { return *core->GetPlayerManager(); }
  QorPtr<IPlaylist> Playlist(const char* name) {
    IPlaylist* found = nullptr;
    EXPECT_EQ(kOk, Playlists().Find(Wide(name), &found)) << name;
    return QorPtr<IPlaylist>(found);
  }
  QorPtr<IPlayer> Player(const char* name) {
    IPlayer* found = nullptr;
    EXPECT_EQ(kOk, Players().Find(Wide(name), &found)) << name;
    return QorPtr<IPlayer>(found);
  }

  QorPtr<IMediaCore> core;
  std::unique_ptr<coretest::ScriptRootDouble> root;
  QorPtr<IScriptObject> skin;
  std::vector<QorPtr<IScriptRegistryContainer>> hung;
};

}  // namespace scriptobjecttest
