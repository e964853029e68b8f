// The visual control's groups over the real visual handler with the project's plug-ins (the test
// pattern and the shipped spectrum): windows of one group switch together, the group's visual and
// post effects are kept in the settings when its last window leaves and a new window of the group
// starts with them, operations on a group without windows work on (and write) its settings, the
// listeners are told of joins and leaves, and the script object "visuals" is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "gui/visual/VisualControl.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/PropertyPlayer.h"
#include "testsupport/gui/GroupWindow.h"
#include "visual/IVisualHandler.h"
#include "zb_test_paths.h"
#include "zml/script/IScriptObject.h"

namespace {

using testsupport::GroupWindow;
using Text = TString<unsigned short>;

Text Wide(const std::string& text) {
  Text wide;
  wide.AssignA(text.c_str());
  return wide;
}

// {B0E2D4C5-1111-4A2B-9C3D-5E6F708192A3}: no class of the registry.
constexpr Guid kNoEffect = {0xB0E2D4C5, 0x1111, 0x4A2B, {0x9C, 0x3D, 0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3}};

struct Listener : IVisualGroupListener {
  void OnGroupChanged(const unsigned short* group, bool added) override {
    seen.push_back(testsupport::Narrow(Text(group)) + (added ? " add" : " remove"));
  }
  std::vector<std::string> seen;
};

class VisualControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = new testsupport::ScopedTempDir();
    // Component visuals register themselves into the registry the framework reads: a copy of
    // this program's, so the build's stays as it was made.
    ASSERT_TRUE(platform::MakePrivateFolders((s_root->dir + "/conf").c_str()));
    testsupport::WriteFileBytes(s_root->dir + "/conf/qorlib.conf",
                                testsupport::ReadFileBytes(testsupport::TestLibraryConfig()));
    Env("QOR_LIBRARY_PATH", s_root->dir + "/conf/qorlib.conf");
    Env("QOR_SHARED_PATH", ZB_QOR_SO);
    Env("XDG_DATA_HOME", s_root->dir + "/data");
    Env("XDG_CONFIG_HOME", s_root->dir + "/config");
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    QorClient::Detach();
    for (testsupport::ScopedEnv* e : s_env) delete e;
    s_env.clear();
    delete s_root;
  }
  static void Env(const char* name, const std::string& value) {
    s_env.push_back(new testsupport::ScopedEnv(name, value.c_str()));
  }

  void SetUp() override {
    m_player.SetInt("instanceid", 5);
    m_player.SetReal("heardbytes", 0);
    m_control = new gui::VisualControl;
    m_control->AddRef();
    ASSERT_TRUE(m_control->Init());
    m_handler = m_control->Handler();
    for (const char* path : {ZB_PATTERN_SO, ZB_SPECTRUM_SO}) ASSERT_LE(0, m_handler->LoadModules(Wide(path).Chars()));
    for (uint32_t id = m_handler->GetNextModuleId(0); id; id = m_handler->GetNextModuleId(id)) m_ids.push_back(id);
    ASSERT_LE(2u, m_ids.size());
  }
  void TearDown() override {
    m_control->Release();
    EXPECT_EQ(kOk, m_handler->UnloadModules(true));
    EXPECT_EQ(0, m_player.refs.load()) << "every instance let the player go";
  }

  // The display name of a module as a window of the player shows it.
  std::string NameOf(uint32_t id) {
    IVisualInstance* instance = nullptr;
    if (m_handler->CreateInstanceById(id, &instance) != kOk) return "";
    instance->Attach(&m_player, kVisualRendering);
    Text name;
    instance->GetName(&name);
    instance->Release();
    return testsupport::Narrow(name);
  }

  // The saved settings of a group, read through a fresh accessor.
  static std::string SavedName(const char* group) {
    QorPtr<IPrefs> prefs = Section(group);
    Text name;
    if (!prefs || prefs->GetStringW(W(u"VisualName"), name) != kOk) return "<none>";
    return testsupport::Narrow(name);
  }
  static std::vector<Guid> SavedEffects(const char* group) {
    QorPtr<IPrefs> prefs = Section(group);
    TArray<Guid> list;
    std::vector<Guid> out;
    if (prefs && prefs->GetGuidList(W(u"PostEffects"), list) == kOk) out.assign(list.begin(), list.end());
    return out;
  }
  static QorPtr<IPrefs> Section(const char* group) {
    QorPtr<IPrefs> prefs;
    const Text path = Wide(std::string("zimbrel/gui/visualcontrol/") + group);
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr) != kOk ||
        prefs->OpenSection(path.Chars(), true) != kOk)
      prefs.Reset();
    return prefs;
  }

  static testsupport::ScopedTempDir* s_root;
  static std::vector<testsupport::ScopedEnv*> s_env;
  testsupport::PropertyPlayer m_player;
  gui::VisualControl* m_control = nullptr;
  IVisualHandler* m_handler = nullptr;
  std::vector<uint32_t> m_ids;
};

testsupport::ScopedTempDir* VisualControlTest::s_root = nullptr;
std::vector<testsupport::ScopedEnv*> VisualControlTest::s_env;

TEST_F(VisualControlTest, WindowsOfAGroupSwitchTogetherAndANewWindowStartsWithWhatTheLastOneLeft) {
  GroupWindow first(m_handler, &m_player), second(m_handler, &m_player);
  m_control->AddWindow(&first, W(u"main"));
  m_control->AddWindow(&second, W(u"MAIN"));  // the same group: names ignore case
  StringArray<unsigned short> names;
  ASSERT_EQ(kOk, m_control->GetGroupNames(&names));
  ASSERT_EQ(1, names.Count());
  EXPECT_EQ(m_ids[0], first.GetCurrentVisual()) << "a new group starts on the first module";
  EXPECT_EQ(m_ids[0], second.GetCurrentVisual());

  // Next walks the modules for every window of the group and wraps from the last to the first;
  // previous wraps from the first to the last.
  for (size_t step = 1; step <= m_ids.size(); ++step) {
    ASSERT_EQ(kOk, m_control->GroupNextVisual(W(u"main")));
    EXPECT_EQ(m_ids[step % m_ids.size()], first.GetCurrentVisual()) << step;
    EXPECT_EQ(first.GetCurrentVisual(), second.GetCurrentVisual()) << step;
  }
  ASSERT_EQ(kOk, m_control->GroupPrevVisual(W(u"main")));
  EXPECT_EQ(m_ids.back(), second.GetCurrentVisual());
  ASSERT_EQ(kOk, m_control->GroupSetVisual(W(u"main"), m_ids[1]));
  EXPECT_EQ(m_ids[1], first.GetCurrentVisual());
  ASSERT_EQ(kOk, m_control->GroupSetVisual(W(u"main"), 0xFFFF));  // no such module: nothing changes
  EXPECT_EQ(m_ids[1], second.GetCurrentVisual());

  // One effect object for the whole group.
  ASSERT_EQ(kOk, m_control->GroupEnablePostEffect(W(u"main"), CLSID_VisualHandler, true));
  ASSERT_NE(nullptr, first.Effect(CLSID_VisualHandler));
  EXPECT_EQ(first.Effect(CLSID_VisualHandler), second.Effect(CLSID_VisualHandler));
  EXPECT_TRUE(m_control->GroupIsPostEffectEnabled(W(u"Main"), CLSID_VisualHandler));
  EXPECT_NE(kOk, m_control->GroupEnablePostEffect(W(u"main"), kNoEffect, true));
  EXPECT_EQ(1u, first.EffectCount());

  m_control->RemoveWindow(&first, W(u"main"));
  EXPECT_EQ("<none>", SavedName("main")) << "saved only when the last window leaves";
  m_control->RemoveWindow(&second, W(u"main"));
  names.RemoveAll();
  m_control->GetGroupNames(&names);
  EXPECT_EQ(0, names.Count());
  EXPECT_EQ(0u, first.EffectCount()) << "a window that leaves lets the group's effects go";
  const std::string shown = NameOf(m_ids[1]);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown, SavedName("main"));
  EXPECT_EQ(std::vector<Guid>{CLSID_VisualHandler}, SavedEffects("main"));

  // The store writes what the group left into the settings file.
  ASSERT_EQ(kOk, Section("main")->Save());
  const std::string settings = s_root->dir + "/config/Team Zimbrel/gui_visual_control_tests/settings.xml";
  const std::string file = testsupport::ReadFileBytes(settings);
  EXPECT_NE(std::string::npos, file.find("VisualName")) << settings;
  EXPECT_NE(std::string::npos, file.find(shown)) << file;

  // A new window of the group starts with the saved visual and effect.
  GroupWindow third(m_handler, &m_player);
  m_control->AddWindow(&third, W(u"main"));
  EXPECT_EQ(m_ids[1], third.GetCurrentVisual());
  EXPECT_NE(nullptr, third.Effect(CLSID_VisualHandler));
  m_control->RemoveWindow(&third, W(u"main"));
}

TEST_F(VisualControlTest, OperationsOnAGroupWithoutWindowsWorkOnItsSettings) {
  ASSERT_EQ(kOk, m_control->GroupEnablePostEffect(W(u"side"), CLSID_VisualHandler, true));
  EXPECT_EQ(std::vector<Guid>{CLSID_VisualHandler}, SavedEffects("side"));
  EXPECT_TRUE(m_control->GroupIsPostEffectEnabled(W(u"side"), CLSID_VisualHandler));
  EXPECT_FALSE(m_control->GroupIsPostEffectEnabled(W(u"never used"), CLSID_VisualHandler));
  StringArray<unsigned short> names;
  m_control->GetGroupNames(&names);
  EXPECT_EQ(0, names.Count()) << "the group made for the call is gone again";
  // An effect that cannot be made answers its error and is not listed.
  EXPECT_NE(kOk, m_control->GroupEnablePostEffect(W(u"side"), kNoEffect, true));
  EXPECT_EQ(std::vector<Guid>{CLSID_VisualHandler}, SavedEffects("side"));
  ASSERT_EQ(kOk, m_control->GroupEnablePostEffect(W(u"side"), CLSID_VisualHandler, false));
  EXPECT_TRUE(SavedEffects("side").empty());
  // A window joining later gets the saved state; a filter message needs a live group.
  EXPECT_EQ(kErrNotFound, m_control->SendFilterMessage(W(u"side"), W(u"reloadzb1vissettings"), 0));
  GroupWindow window(m_handler, &m_player);
  window.SetVisual(m_ids[1]);
  m_control->AddWindow(&window, W(u"side"));
  EXPECT_EQ(m_ids[1], window.GetCurrentVisual()) << "a new group takes the first window's visual";
  EXPECT_EQ(kOk, m_control->SendFilterMessage(W(u"side"), W(u"reloadzb1vissettings"), 7));
  EXPECT_EQ(std::vector<int32_t>{7}, window.messages);
  m_control->RemoveWindow(&window, W(u"side"));
}

TEST_F(VisualControlTest, ListenersAreToldOfJoinsAndLeaves) {
  Listener listener;
  ASSERT_EQ(kOk, m_control->SetGroupListener(&listener, true));
  EXPECT_EQ(kErrAlreadyExists, m_control->SetGroupListener(&listener, true));
  GroupWindow window(m_handler, &m_player), stranger(m_handler, &m_player);
  m_control->AddWindow(&window, W(u"g"));
  m_control->RemoveWindow(&stranger, W(u"g"));  // not a member: only told
  m_control->GroupNextVisual(W(u"g"));          // no window joins or leaves
  m_control->RemoveWindow(&window, W(u"g"));
  m_control->RemoveWindow(&window, W(u"g"));  // the group is gone: nothing
  EXPECT_EQ((std::vector<std::string>{"g add", "g remove", "g remove"}), listener.seen);
  EXPECT_EQ(kOk, m_control->SetGroupListener(&listener, false));
  EXPECT_EQ(kErrNotFound, m_control->SetGroupListener(&listener, false));
}

TEST_F(VisualControlTest, TheControlCarriesTheScriptObjectVisuals) {
  QorPtr<IScriptObject> script;
  ASSERT_EQ(kOk, m_control->QueryInterface(IID_ScriptObject, script.Out(), true, nullptr));
  Text name;
  script->GetName(name);
  EXPECT_EQ("visuals", testsupport::Narrow(name));
  void* face = nullptr;
  EXPECT_EQ(kOk, script->QueryInterface(IID_VisualControl, &face, false, nullptr));
}

}  // namespace
