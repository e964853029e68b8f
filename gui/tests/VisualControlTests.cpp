// The visual control's groups over the real visual handler with the project's plug-ins (the test
// pattern and the shipped spectrum): windows of one group switch together, the group's visual and
// post effects are kept in the settings when its last window leaves and a new window of the group
// starts with them, operations on a group without windows work on (and write) its settings, the
// listeners are told of joins and leaves, and the script object "visuals" with its container
// "posteffects" answers scripts run by the markup module's engine.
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
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/core/PropertyPlayer.h"
#include "testsupport/gui/GroupWindow.h"
#include "visual/IVisualHandler.h"
#include "zb_test_paths.h"
#include "testsupport/zml/ScriptObjects.h"
#include "testsupport/zml/ScriptValueText.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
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

// The script object "visuals" registered as :visuals with the markup module's engine; scripts run
// on an attached object "skin" (so a callback registered by a script has an object to run on).
class VisualScriptTest : public VisualControlTest {
 protected:
  void SetUp() override {
    VisualControlTest::SetUp();
    m_engine = testsupport::MakeScriptPart<IScriptEngine>(CLSID_ScriptEngine);
    ASSERT_TRUE(m_engine);
    ASSERT_EQ(kOk, m_control->QueryInterface(IID_ScriptObject, m_visuals.Out(), true, nullptr));
    ASSERT_TRUE(m_engine->RegisterGlobal(m_visuals.Get(), Text()));
    m_skin = testsupport::NewScriptObject("skin");
    ASSERT_TRUE(m_skin && m_skin->Attach(nullptr));
  }
  void TearDown() override {
    if (m_skin) m_skin->Detach(nullptr);
    m_skin.Reset();
    if (m_engine) m_engine->UnregisterGlobal(Wide("visuals"));
    m_visuals.Reset();
    m_engine.Reset();
    VisualControlTest::TearDown();
  }

  struct Ran {
    int answer = 0;
    std::string value;
    std::string errors;  // the error lines the script logged, one per line
  };
  Ran Run(const std::string& script) {
    coretest::ConsoleCapture console;
    Ran ran;
    IScriptObject* result = nullptr;
    ran.answer = m_engine->Execute(Wide(script), &result, m_skin.Get(), nullptr, nullptr);
    ran.value = result ? testsupport::ScriptValueText(result) : "(none)";
    if (result) result->Release();
    for (const auto& [level, text] : console.Lines())
      if (level == 7) ran.errors += text + "\n";
    return ran;
  }
  // The value of a script that must run without an error.
  std::string Value(const std::string& script) {
    const Ran ran = Run(script);
    EXPECT_EQ(kOk, ran.answer) << script << "\n" << ran.errors;
    EXPECT_EQ("", ran.errors) << script;
    return ran.value;
  }
  std::string SkinChild(const char* name) {
    IScriptObject* child = nullptr;
    if (!m_skin->FindChild(Wide(name), &child) || !child) return "(none)";
    const std::string text = testsupport::ScriptValueText(child);
    child->Release();
    return text;
  }
  std::string IdList() {
    std::string list = "{";
    for (uint32_t id = m_handler->GetNextModuleId(0); id; id = m_handler->GetNextModuleId(id))
      list += (list.size() > 1 ? "," : "") + std::to_string(id);
    return list + "}";
  }

  QorPtr<IScriptEngine> m_engine;
  QorPtr<IScriptObject> m_visuals;
  QorPtr<IScriptObject> m_skin;
};

TEST_F(VisualScriptTest, ScriptsListDescribeLoadAndUnloadVisuals) {
  const std::string first = std::to_string(m_ids[0]), second = std::to_string(m_ids[1]);
  EXPECT_EQ(IdList(), Value(":visuals.GetVisualList()"));
  const std::string described = Value(":visuals.GetVisualInfo(" + second + ")");
  EXPECT_EQ("{id:" + second + ",name:", described.substr(0, 10 + second.size())) << described;
  EXPECT_NE(std::string::npos, described.find(",version:")) << described;
  const std::string all = Value(":visuals.GetVisualInfoList()");
  EXPECT_EQ(0u, all.find("{{id:" + first + ",")) << all;
  EXPECT_NE(std::string::npos, all.find(described)) << all;

  // Refusals: bad arguments (-3) and unknown modules or libraries (-4).
  const struct {
    const char* script;
    const char* error;
  } refused[] = {
      {":visuals.GetVisualList(1)", "GetVisualList: Invalid Parameters. See Help()"},
      {":visuals.GetVisualInfoList(1)", "GetVisualInfoList: Invalid Parameters. See Help()"},
      {":visuals.GetPostEffectList(1)", "GetPostEffectList: Invalid Parameters. See Help()"},
      {":visuals.GetVisualInfo(65535)", "GetVisualInfo: Invalid ID"},
      {":visuals.UnloadVisual(\"65535\")", "UnloadVisual: Invalid ID"},
      {":visuals.UnloadVisual(\"/nowhere/none.zvp\")", "UnloadVisual: Invalid ID"},
      {":visuals.LoadVisual()", "LoadVisual: Invalid Parameters. See Help()"},
  };
  for (const auto& r : refused) {
    const Ran ran = Run(r.script);
    EXPECT_NE(kOk, ran.answer) << r.script;
    EXPECT_NE(std::string::npos, ran.errors.find(r.error)) << r.script << "\n" << ran.errors;
  }

  // A module a window shows is only marked: it goes with the window's instance.
  const int32_t count = m_handler->GetModuleCount();
  {
    GroupWindow window(m_handler, &m_player);
    window.SetVisual(m_ids[0]);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", m_ids[0]);
    EXPECT_EQ("", Value(std::string(":visuals.UnloadVisual(\"") + hex + "\")"));
    EXPECT_EQ(count, m_handler->GetModuleCount());
  }
  EXPECT_EQ(count - 1, m_handler->GetModuleCount());
  // The pattern's library loaded again by a pattern and unloaded by its path; a module nobody
  // shows goes at once.
  const std::string folder = std::string(ZB_PATTERN_SO).substr(0, std::string(ZB_PATTERN_SO).rfind('/'));
  EXPECT_EQ("", Value(":visuals.LoadVisual(\"" + folder + "/PATTERN.*\")"));
  EXPECT_EQ(count, m_handler->GetModuleCount());
  EXPECT_EQ("", Value(std::string(":visuals.UnloadVisual(\"") + ZB_PATTERN_SO + "\")"));
  const int32_t left = m_handler->GetModuleCount();  // the spectrum's
  EXPECT_LT(left, count);
  EXPECT_EQ("", Value(":visuals.UnloadVisual(\"" + std::to_string(m_ids.back()) + "\")"));
  EXPECT_EQ(left - 1, m_handler->GetModuleCount());
}

TEST_F(VisualScriptTest, PostEffectsAreListedAndTheirSettingsAreKeptPerGroup) {
  const std::string factory = CLSID_VisualHandler.ToStringA().Chars();
  const std::string list = Value(":visuals.GetPostEffectList()");
  EXPECT_NE(std::string::npos,
            list.find("{name:Zimbrel1VisPostEffect,description:Zimbrel1-style visual post-effects,factoryID:" +
                      factory + "}"))
      << list;
  const std::string effect = ":visuals.posteffects.Zimbrel1VisPostEffect.";
  const std::string fadeByDefault = Value(effect + "Get(\"side\", \"fade\")");
  // Each value is set in the form it parses as (a real, else a flag) and read back in its own form.
  const struct {
    const char* setting;
    const char* value;
    const char* read;
  } settings[] = {
      {"fade", "0.25", "0.250000"},
      {"zoom", "-0.5", "-0.500000"},
      {"Zoom", "0x1", "1.000000"},
      {"blur", "1", "1"},
      {"smoke", "0", "0"},
  };
  for (const auto& s : settings) {
    EXPECT_EQ("set", Value(effect + "Set(\"main\", \"" + s.setting + "\", \"" + s.value + "\")")) << s.setting;
    EXPECT_EQ(s.read, Value(effect + "Get(\"main\", \"" + s.setting + "\")")) << s.setting;
  }
  EXPECT_EQ("Zimbrel1VisPostEffect", Value(effect + "Get(\"main\", \"modulename\")"));
  // Each group has its own section: another group reads its defaults.
  EXPECT_EQ(fadeByDefault, Value(effect + "Get(\"side\", \"fade\")"));
  EXPECT_EQ("0.250000", Value(effect + "Get(\"main\", \"fade\")"));
  QorPtr<IPrefs> prefs;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr));
  ASSERT_EQ(kOk, prefs->OpenSection(W(u"visuals/groups/main/Zimbrel1VisPostEffect"), false));
  double fade = 0;
  ASSERT_EQ(kOk, prefs->GetDouble(W(u"Fade"), fade));
  EXPECT_DOUBLE_EQ(0.25, fade);

  const struct {
    const char* script;
    const char* error;
  } refused[] = {
      {"Get(\"main\", \"nothing\")", "Get: The specified setting was not found."},
      {"Set(\"main\", \"nothing\", \"1\")", "Set: The specified setting was not found."},
      {"Set(\"main\", \"fade\", \"lots\")", "Set: The specified setting was not found."},
      {"Set(\"main\", \"fade\", \"5\")", "Set: The specified setting was not found."},
      {"Get(\"main\")", "Get: Invalid Parameters. See Help()"},
      {"SendFilterMessage(\"main\")", "SendFilterMessage: Invalid Parameters. See Help()"},
  };
  for (const auto& r : refused) {
    const Ran ran = Run(effect + r.script);
    EXPECT_NE(kOk, ran.answer) << r.script;
    EXPECT_NE(std::string::npos, ran.errors.find(r.error)) << r.script << "\n" << ran.errors;
  }
  EXPECT_EQ("0.250000", Value(effect + "Get(\"main\", \"fade\")")) << "a refused value is not kept";

  // The filter message reaches the effects of the group's windows; a group without windows
  // answers nothing and fails nothing.
  EXPECT_EQ("", Value(effect + "SendFilterMessage(\"main\", \"reloadzb1vissettings\")"));
  GroupWindow window(m_handler, &m_player);
  m_control->AddWindow(&window, W(u"main"));
  EXPECT_EQ("sent", Value(effect + "SendFilterMessage(\"main\", \"reloadzb1vissettings\")"));
  EXPECT_EQ(std::vector<int32_t>{0}, window.messages);
  m_control->RemoveWindow(&window, W(u"main"));
}

TEST_F(VisualScriptTest, GroupChangeCallbacksRunForTheirGroupsUntilUnregisteredOrGone) {
  const std::string visuals = ":visuals.";
  EXPECT_EQ("registered", Value(visuals + "RegisterGroupChangeCallback(\"\", \"any = $params;\")"));
  EXPECT_EQ("registered", Value(visuals + "RegisterGroupChangeCallback(\"main\", \"mine = $params;\")"));
  EXPECT_EQ("registered", Value(visuals + "RegisterGroupChangeCallback(\"MAIN\", \"spelt = 1;\")"));
  // A callback may call the control back: it switches the group it is told of.
  EXPECT_EQ("registered",
            Value(visuals + "RegisterGroupChangeCallback(\"main\", \":visuals.GroupNextVisual(\\\"main\\\");\")"));
  // One on an object that goes away is dropped at the next change without running.
  QorPtr<IScriptObject> other = testsupport::NewScriptObject("other");
  ASSERT_TRUE(other->Attach(nullptr));
  Text handle;
  other->GetValue(handle);
  EXPECT_EQ("registered", Value(visuals + "RegisterGroupChangeCallback(\"\", \"gone = 1;\", \"" +
                                testsupport::Narrow(handle) + "\")"));
  other->Detach(nullptr);
  other.Reset();
  EXPECT_EQ(5, m_control->Callbacks().Count());
  Value("any = 0; mine = 0; spelt = 0; gone = 0");

  GroupWindow window(m_handler, &m_player), side(m_handler, &m_player);
  m_control->AddWindow(&window, W(u"main"));
  EXPECT_EQ("{main,{name:main,what:add}}", SkinChild("mine"));
  EXPECT_EQ("{main,{name:main,what:add}}", SkinChild("any"));
  EXPECT_EQ("0", SkinChild("spelt")) << "the filter is compared with regard to case";
  EXPECT_EQ("0", SkinChild("gone"));
  EXPECT_EQ(4, m_control->Callbacks().Count());
  EXPECT_EQ(m_ids[1], window.GetCurrentVisual()) << "the callback switched the group";

  m_control->AddWindow(&side, W(u"side"));
  EXPECT_EQ("{side,{name:side,what:add}}", SkinChild("any"));
  EXPECT_EQ("{main,{name:main,what:add}}", SkinChild("mine"));
  m_control->RemoveWindow(&window, W(u"main"));
  EXPECT_EQ("{main,{name:main,what:remove}}", SkinChild("mine"));

  // Unregistering names the filter without regard to case and the object (default: the caller).
  EXPECT_EQ("unregistered", Value(visuals + "UnregisterGroupChangeCallback(\"\")"));
  EXPECT_EQ("unregistered", Value(visuals + "UnregisterGroupChangeCallback(\"Main\")"));
  EXPECT_EQ(0, m_control->Callbacks().Count());
  EXPECT_NE(std::string::npos, Run(visuals + "RegisterGroupChangeCallback(\"main\")").errors.find("Invalid Parameters"));
  m_control->RemoveWindow(&side, W(u"side"));
  EXPECT_EQ("{main,{name:main,what:remove}}", SkinChild("any")) << "unregistered: not run";
}

}  // namespace
