// The app object's key scripts: key texts read and written, registration and its refusals, and
// which entry a key press in a toolkit window runs (the windows made through the framework and
// asked to dispatch keys directly; AppKeyInputTests.cpp presses them under X).
#include <X11/keysym.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "platform/x11/KeyTable.h"
#include "testsupport/Bounded.h"
#include "zml/script/builtins/KeyNameTable.h"
#include "zml/script/builtins/tests/AppKeyTestBed.h"

using appkeytest::AppKeyTest;
using appkeytest::ElementObject;
using appkeytest::NewWindow;

namespace {

using Text = TString<unsigned short>;

std::string Prefixes(int32_t modifiers) {
  return std::string(modifiers & kKeyControl ? "ctrl-" : "") + (modifiers & kKeyShift ? "shift-" : "");
}

KeyCombination Parsed(const std::string& text) {
  KeyCombination c{-1, -1};
  EXPECT_TRUE(ParseKeyText(testsupport::Wide(text), &c)) << text;
  return c;
}

// A string literal of a script holding the text.
std::string Lit(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A call of the app's method with the arguments as literals.
std::string App(const std::string& method, const std::vector<std::string>& arguments) {
  std::string call = ":app." + method + "(";
  for (size_t i = 0; i < arguments.size(); ++i) call += (i ? ", " : "") + Lit(arguments[i]);
  return call + ")";
}

std::string Write(const std::string& line) { return ":console.Write(" + Lit(line) + ")"; }

// The virtual-key codes of the test's keys.
constexpr int32_t kF5 = 0x74;
constexpr int32_t kF6 = 0x75;
constexpr int32_t kF7 = 0x76;

}  // namespace

TEST(KeyNameTable, EveryRowRoundTripsWithEveryModifier) {
  const ModuleLookupTable& table = KeyNameTable();
  ASSERT_EQ(77, table.count);
  for (int i = 0; i < table.count; ++i) {
    const ModuleLookupEntry& row = table.entries[i];
    bool firstOfItsCode = true;
    for (int j = 0; j < i; ++j) firstOfItsCode = firstOfItsCode && table.entries[j].value != row.value;
    for (int32_t modifiers = 0; modifiers <= 3; ++modifiers) {
      const std::string text = Prefixes(modifiers) + row.name;
      const KeyCombination read = Parsed(text);
      EXPECT_EQ(row.value, read.key) << text;
      EXPECT_EQ(modifiers, read.modifiers) << text;
      const std::string written = testsupport::Narrow(WriteKeyText(read));
      const KeyCombination again = Parsed(written);
      EXPECT_EQ(read.key, again.key) << text << " written " << written;
      EXPECT_EQ(read.modifiers, again.modifiers) << text << " written " << written;
      // A code two names share is written by its first (PAGEUP as PRIOR).
      if (firstOfItsCode) {
        EXPECT_EQ(text, written);
      }
    }
  }
  EXPECT_EQ("ctrl-shift-F5", testsupport::Narrow(WriteKeyText(Parsed("ctrl-shift-F5"))));
  EXPECT_EQ("shift-PRIOR", testsupport::Narrow(WriteKeyText(Parsed("Shift-PageUp"))));
}

// Each text names the key that the window layer reports for the key symbol, with its modifiers.
TEST(KeyNameTable, TextsNameTheKeysWindowsReport) {
  const struct {
    const char* text;
    unsigned long keysym;
    int32_t modifiers;
  } cases[] = {
      {"ctrl-shift-F5", XK_F5, 3},
      {"SHIFT-ctrl-f5", XK_F5, 3},
      {"Shift-Ctrl-shift-F5", XK_F5, 3},
      {"ctrl-ctrl-q", XK_q, 1},
      {"a", XK_a, 0},
      {"Z", XK_z, 0},
      {"shift-7", XK_7, 2},
      {"BACK", XK_BackSpace, 0},
      {"Tab", XK_Tab, 0},
      {"return", XK_Return, 0},
      {"ESCAPE", XK_Escape, 0},
      {"SPACE", XK_space, 0},
      {"PRIOR", XK_Prior, 0},
      {"pageup", XK_Prior, 0},
      {"PAGEDOWN", XK_Next, 0},
      {"END", XK_End, 0},
      {"HOME", XK_Home, 0},
      {"LEFT", XK_Left, 0},
      {"DOWN", XK_Down, 0},
      {"INSERT", XK_Insert, 0},
      {"DELETE", XK_Delete, 0},
      {"LWIN", XK_Super_L, 0},
      {"APPS", XK_Menu, 0},
      {"CAPITAL", XK_Caps_Lock, 0},
      {"PAUSE", XK_Pause, 0},
      {"NUMPAD0", XK_KP_0, 0},
      {"numpad9", XK_KP_9, 0},
      {"MULTIPLY", XK_KP_Multiply, 0},
      {"DIVIDE", XK_KP_Divide, 0},
      {"F1", XK_F1, 0},
      {"F12", XK_F12, 0},
      {"F24", XK_F24, 0},
      {"NUMLOCK", XK_Num_Lock, 0},
      {"SCROLL", XK_Scroll_Lock, 0},
  };
  for (const auto& c : cases) {
    const KeyCombination read = Parsed(c.text);
    const int32_t reported = platform::x11::VirtualKeyOf(c.keysym);
    EXPECT_NE(0, reported) << c.text;
    EXPECT_EQ(reported, read.key) << c.text;
    EXPECT_EQ(c.modifiers, read.modifiers) << c.text;
  }
}

TEST(KeyNameTable, RefusesTextsThatNameNoKey) {
  for (const char* text : {"", "ctrl-", "shift-ctrl-", "+", "ctrl--", "ctrl-+", "F25", "F0", "ctrl", "ctrlF5",
                           "ctrl- F5", " F5", "F5 ", "ab", "NUMPAD10", "\xC3\xA9", "alt-F5"}) {
    KeyCombination untouched{-7, -7};
    EXPECT_FALSE(ParseKeyText(testsupport::Wide(text), &untouched)) << "'" << text << "'";
    EXPECT_EQ(-7, untouched.key) << text;
  }
  // Codes that no letter, digit or row names have no text.
  EXPECT_TRUE(WriteKeyText(KeyCombination{0xE2, kKeyControl}).IsEmpty());
  EXPECT_TRUE(WriteKeyText(KeyCombination{0x07, 0}).IsEmpty());
}

TEST_F(AppKeyTest, RegisteringAnswersReplacesAndUnregisters) {
  QorPtr<IWindow> window = NewWindow();
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"ctrl-shift-F5", Write("one")})));
  // The same binding however it is spelt: one entry, with the newer script.
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"Shift-CTRL-f5", Write("two")})));
  m_log->Clear();
  window->DispatchKey(kF5, true, 3);
  EXPECT_EQ((std::vector<std::string>{"two"}), Lines());
  EXPECT_EQ("unregistered", Value(App("UnregisterGlobalKeyScript", {"ctrl-shift-F5", ""})));
  EXPECT_EQ("", Value(App("UnregisterGlobalKeyScript", {"ctrl-shift-F5", ""})));
  m_log->Clear();
  window->DispatchKey(kF5, true, 3);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(AppKeyTest, AGlobalScriptRunsInEveryWindowOnItsKeyAlone) {
  QorPtr<IWindow> a = NewWindow();
  QorPtr<IWindow> b = NewWindow();
  std::string handle;
  QorPtr<IScriptObject> context = Attached("holder", &handle);
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"ctrl-F5", ":console.Write(this.Name())", handle})));
  const struct {
    IWindow* window;
    int32_t key;
    bool pressed;  // false: a typed character of that code
    int32_t modifiers;
    bool runs;
  } cases[] = {
      {a.Get(), kF5, true, 1, true},  {b.Get(), kF5, true, 1, true},   {a.Get(), kF5, true, 0, false},
      {a.Get(), kF5, true, 3, false}, {a.Get(), kF5, false, 1, false}, {a.Get(), kF6, true, 1, false},
  };
  for (const auto& c : cases) {
    m_log->Clear();
    c.window->DispatchKey(c.key, c.pressed, c.modifiers);
    EXPECT_EQ(c.runs ? std::vector<std::string>{"holder"} : std::vector<std::string>{}, Lines())
        << c.key << " " << c.pressed << " " << c.modifiers;
  }
  // A key the window list is asked about without a window.
  m_log->Clear();
  appkeytest::WindowList()->DispatchGlobalKey(kF5, true, 1, nullptr);
  EXPECT_EQ((std::vector<std::string>{"holder"}), Lines());
}

TEST_F(AppKeyTest, AWindowScriptRunsOnlyInItsWindowAndTheEarliestEntryWins) {
  QorPtr<IWindow> a = NewWindow();
  QorPtr<IWindow> b = NewWindow();
  QorPtr<ElementObject> inA = ElementObject::Make("inA");
  QorPtr<ElementObject> inB = ElementObject::Make("inB");
  ASSERT_TRUE(inA->Element()->SetWindow(a.Get()));
  ASSERT_TRUE(inB->Element()->SetWindow(b.Get()));
  const std::string windowA = inA->Attach();
  inB->Attach();
  EXPECT_EQ("registered", Value(App("RegisterWindowKeyScript", {"F5", Write("A"), "", windowA})));
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"F5", Write("global")})));
  // Registered first, the global entry runs in window A too.
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"F6", Write("global six")})));
  EXPECT_EQ("registered", Value(App("RegisterWindowKeyScript", {"F6", Write("A six"), "", windowA})));
  // Without a window handle: the window of the calling script's this object.
  std::string answer;
  EXPECT_EQ(kOk, Run(App("RegisterWindowKeyScript", {"F7", Write("B seven")}), &answer, inB->Script()));
  EXPECT_EQ("registered", answer);
  const struct {
    IWindow* window;
    int32_t key;
    const char* line;  // null: nothing runs
  } cases[] = {
      {a.Get(), kF5, "A"},          {b.Get(), kF5, "global"},  {a.Get(), kF6, "global six"},
      {b.Get(), kF6, "global six"}, {b.Get(), kF7, "B seven"}, {a.Get(), kF7, nullptr},
  };
  for (const auto& c : cases) {
    m_log->Clear();
    c.window->DispatchKey(c.key, true, 0);
    EXPECT_EQ(c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}, Lines()) << c.key;
  }
  EXPECT_EQ("unregistered", Value(App("UnregisterWindowKeyScript", {"F5", "", "", windowA})));
  m_log->Clear();
  a->DispatchKey(kF5, true, 0);
  EXPECT_EQ((std::vector<std::string>{"global"}), Lines());
}

TEST_F(AppKeyTest, AKeyScriptThatUnregistersItselfRunsToItsEnd) {
  QorPtr<IWindow> window = NewWindow();
  std::string handle;
  QorPtr<IScriptObject> context = Attached("holder", &handle);
  const std::string script = App("UnregisterGlobalKeyScript", {"F5", ""}) + "; :console.Write(this.Name()); " +
                             App("RegisterGlobalKeyScript", {"F6", Write("six")}) + "; " + Write("end");
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"F5", script, handle})));
  // The entry holds the only reference to its context: removing the entry lets the context go.
  m_engine->UnregisterObject(context.Get());
  context.Reset();
  m_log->Clear();
  window->DispatchKey(kF5, true, 0);
  EXPECT_EQ((std::vector<std::string>{"holder", "end"}), Lines()) << m_log->All();
  m_log->Clear();
  window->DispatchKey(kF5, true, 0);
  window->DispatchKey(kF6, true, 0);
  EXPECT_EQ((std::vector<std::string>{"six"}), Lines());
}

// Keys pressed on one thread while a script on another unregisters their script: once the
// unregistering has returned, the script does not start again.
TEST_F(AppKeyTest, OnceUnregisteredAKeyScriptDoesNotStartAgain) {
  QorPtr<IWindow> window = NewWindow();
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"F5", Write("k")})));
  m_log->Clear();
  std::atomic<bool> unregistered{false};
  std::atomic<size_t> runsWhenUnregistered{0};
  auto presses = std::async(std::launch::async, [&] {
    // Some presses after the unregistering, each of which would have run the script.
    for (int after = 0; after < 200; after += unregistered.load() ? 1 : 0) window->DispatchKey(kF5, true, 0);
  });
  if (testsupport::WaitUntil([&] { return !Lines().empty(); })) {
    EXPECT_EQ("unregistered", Value(App("UnregisterGlobalKeyScript", {"F5", ""})));
    runsWhenUnregistered = Lines().size();
  } else {
    ADD_FAILURE() << "no press ran the script";
  }
  unregistered = true;
  testsupport::FinishOrAbort(presses, "the presses");
  EXPECT_EQ(runsWhenUnregistered.load(), Lines().size());
}

TEST_F(AppKeyTest, AWindowThatGoesTakesItsKeyScriptsWithIt) {
  std::string handle;
  QorPtr<IScriptObject> context = Attached("holder", &handle);
  auto count = [&] {
    context->AddRef();
    return context->Release();
  };
  const int before = count();
  QorPtr<IWindow> gone = NewWindow();
  QorPtr<ElementObject> element = ElementObject::Make("element");
  ASSERT_TRUE(element->Element()->SetWindow(gone.Get()));
  const std::string window = element->Attach();
  EXPECT_EQ("registered", Value(App("RegisterWindowKeyScript", {"F5", Write("F5"), handle, window})));
  EXPECT_EQ("registered", Value(App("RegisterWindowKeyScript", {"ctrl-F5", Write("^F5"), handle, window})));
  EXPECT_EQ("registered", Value(App("RegisterGlobalKeyScript", {"shift-F5", Write("global"), handle})));
  EXPECT_EQ(before + 3, count());
  // The element holds the window; with both gone, the window's end drops its entries.
  element->Script()->Detach(m_engine);
  element.Reset();
  gone.Reset();
  EXPECT_EQ(before + 1, count());
  QorPtr<IWindow> other = NewWindow();
  m_log->Clear();
  other->DispatchKey(kF5, true, 0);
  other->DispatchKey(kF5, true, kKeyControl);
  other->DispatchKey(kF5, true, kKeyShift);
  EXPECT_EQ((std::vector<std::string>{"global"}), Lines());
}

// The runtime's end drops every key script, also one whose context is the app itself (which would
// otherwise keep the app, its hook and its engine alive), and a window that outlives the runtime
// lets its watch go without reaching the table.
TEST_F(AppKeyTest, TheRuntimesEndLeavesTheWindowListAndTheWindows) {
  QorPtr<IWindow> window = NewWindow();
  QorPtr<ElementObject> element = ElementObject::Make("element");
  ASSERT_TRUE(element->Element()->SetWindow(window.Get()));
  EXPECT_EQ("registered", Value(":app.RegisterGlobalKeyScript(\"F5\", " + Lit(Write("old")) + ", :app)"));
  EXPECT_EQ("registered", Value(App("RegisterWindowKeyScript", {"F6", Write("old six"), "", element->Attach()})));
  script_runtime::Stop();
  m_log->Clear();
  window->DispatchKey(kF5, true, 0);
  window->DispatchKey(kF6, true, 0);
  EXPECT_TRUE(Lines().empty());
  element.Reset();
  window.Reset();
}

TEST_F(AppKeyTest, RefusedCallsSayWhy) {
  QorPtr<IWindow> window = NewWindow();
  std::string plain;
  QorPtr<IScriptObject> container = Attached("plain", &plain);
  QorPtr<ElementObject> windowless = ElementObject::Make("windowless");
  const std::string noWindow = windowless->Attach();
  const std::string kBadParameters = ": Invalid Parameters. See Help()\n";
  const struct {
    std::string script;
    std::string line;  // the method's first line; empty: none of its own
  } cases[] = {
      {App("RegisterGlobalKeyScript", {"ctrl-", "x"}),
       "RegisterGlobalKeyScript: The key code specified (ctrl-) is not a valid key code.\n"},
      {App("RegisterWindowKeyScript", {"+", "x"}),
       "RegisterWindowKeyScript: The key code specified (+) is not a valid key code.\n"},
      {App("UnregisterGlobalKeyScript", {"F25", ""}),
       "UnregisterGlobalKeyScript: The key code specified (F25) is not a valid key code.\n"},
      {App("RegisterGlobalKeyScript", {"F5", "x", "#7FFFFFFF"}),
       "RegisterGlobalKeyScript: The context passed (#7FFFFFFF) is not a valid context.\n"},
      {App("RegisterGlobalKeyScript", {"F5", "x", "", noWindow}), "RegisterGlobalKeyScript" + kBadParameters},
      {App("RegisterWindowKeyScript", {"F5", "x", "", plain}),
       "RegisterWindowKeyScript: The window context passed (" + plain + ") is not a valid context.\n"},
      {App("RegisterWindowKeyScript", {"F5", "x"}),
       "RegisterWindowKeyScript: The window context passed () is not a valid context.\n"},
      {App("RegisterGlobalKeyScript", {"F5"}), "RegisterGlobalKeyScript" + kBadParameters},
      {App("UnregisterWindowKeyScript", {"F5", "", "", noWindow}), ""},
  };
  for (const auto& c : cases) {
    m_log->Clear();
    EXPECT_EQ(kErrInvalidParameter, Run(c.script)) << c.script;
    // The lines of the method (the script's error report follows them).
    const std::string method = c.script.substr(5, c.script.find('(') - 5);
    std::vector<std::string> own;
    for (const std::string& l : Lines())
      if (l.rfind(method + ": ", 0) == 0) own.push_back(l);
    if (c.line.empty()) {
      EXPECT_TRUE(own.empty()) << c.script << "\n" << m_log->All();
      continue;
    }
    // A message of the method's own comes before the call's.
    std::vector<std::string> expected{c.line};
    if (c.line != method + kBadParameters) expected.push_back(method + kBadParameters);
    EXPECT_EQ(expected, own) << c.script << "\n" << m_log->All();
  }
  // None of them bound a key.
  m_log->Clear();
  window->DispatchKey(kF5, true, 0);
  EXPECT_TRUE(Lines().empty()) << m_log->All();
}

// Texts from outside the program are neither bound as scripts nor taken as handles; a secret key
// text is not shown in the message.
TEST_F(AppKeyTest, OutsideAndSecretTextsAreHandledAsSuch) {
  QorPtr<IWindow> window = NewWindow();
  std::string handle;
  QorPtr<IScriptObject> context = Attached("holder", &handle);
  const struct {
    const char* script;
    std::string param;
    uint32_t marks;
    const char* line;
  } cases[] = {
      {":app.RegisterGlobalKeyScript(\"F5\", $params[0])", Write("x"), kScriptMarkOutside,
       "RegisterGlobalKeyScript: Text from outside the program cannot be run as a script.\n"},
      {":app.RegisterGlobalKeyScript(\"F5\", \"x\", $params[0])", handle, kScriptMarkOutside,
       "RegisterGlobalKeyScript: Text from outside the program cannot name an object.\n"},
      {":app.RegisterGlobalKeyScript($params[0], \"x\")", "hunter2", kScriptMarkSecret,
       "RegisterGlobalKeyScript: The key code specified ((secret)) is not a valid key code.\n"},
  };
  for (const auto& c : cases) {
    QorPtr<IScriptObject> args = Container("args");
    QorPtr<IScriptObject> params(NewScriptValue());
    params->SetName(W8("params"));
    QorPtr<IScriptObject> v = Value("", c.param);
    AsScriptData(v.Get())->SetMarks(c.marks);
    AsScriptData(params.Get())->AppendElement(v.Get());
    AsContainer(args)->AddChild(params.Get());
    m_log->Clear();
    EXPECT_EQ(kErrInvalidParameter, m_engine->Execute(W8(c.script), nullptr, nullptr, args.Get(), nullptr)) << c.script;
    ASSERT_FALSE(m_log->Entries().empty()) << c.script;
    EXPECT_EQ(c.line, m_log->Entries()[0].text) << c.script;
  }
  m_log->Clear();
  window->DispatchKey(kF5, true, 0);
  EXPECT_TRUE(Lines().empty());
}
