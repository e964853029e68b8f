// The built-in globals: console, math, system with its timer, language.
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Time.h"
#include "zml/script/tests/ScriptTestFixture.h"

namespace {

// Runs short scripts against the engine and checks what the global objects console, math, system
// and language answer, log and refuse. Most tests take one path: a script text goes through Run or
// Value from the fixture, and the return code, the value's text or the entries collected in m_log
// are compared, so the log is cleared before a step that inspects it. The timer tests add an
// attached container whose "count" a timer's script changes, and they read it back after real
// sleeps, so their bounds leave room for scheduling. An object is detached at the end of its test.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Sums user and kernel time of the whole process, so work done on a background thread counts
  // too, not just the calling thread's.
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

class ScriptBuiltinTest : public ScriptTest {
 protected:
  // An attached container named name with a counter "count" at 0, and its handle.
  QorPtr<IScriptObject> Counter(const std::string& name, std::string* handle) {
    QorPtr<IScriptObject> o = Container(name);
    AsContainer(o)->AddChild(Value("count", "0").Get());
    o->Attach(nullptr);
    Text h;
    o->GetValue(h);
    *handle = N(h);
    return o;
  }
  // Runs the script "count" with o as its this object, so the number is read through the engine,
  // as a timer's script reads it. std::stoi throws if the answer is not a number.
  int CountOf(IScriptObject* o) {
    std::string v;
    Run("count", &v, o);
    return std::stoi(v);
  }
  static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TEST_F(ScriptBuiltinTest, ConsoleWritesAtItsLevels) {
  // Without a level the entry is written at 3, and level names match in any letter case. Echo ends
  // its text with a newline but adds no second one: "a\n" stays as it is.
  struct Case {
    const char* script;
    int level;
    const char* text;
  } cases[] = {
      {":console.Write(\"x\")", 3, "x"},
      {":console.Write(\"x\", \"WARNING\")", 6, "x"},
      {":console.Write(\"x\", \"Debug\")", 1, "x"},
      {":console.Echo(\"\")", 3, "\n"},
      {":console.Echo(\"a\")", 3, "a\n"},
      {":console.Echo(\"a\\n\", \"error\")", 7, "a\n"},
  };
  for (const Case& c : cases) {
    m_log->Clear();
    EXPECT_EQ(Run(c.script), kOk) << c.script << m_log->All();
    // Stops the test here, since the checks below index the first entry.
    ASSERT_EQ(m_log->Entries().size(), 1u) << c.script;
    EXPECT_EQ(m_log->Entries()[0].level, c.level) << c.script;
    EXPECT_EQ(m_log->Entries()[0].text, c.text) << c.script;
  }
  m_log->Clear();
  EXPECT_EQ(Run(":console.Write(\"x\", \"loud\")"), kErrInvalidParameter);
  ASSERT_FALSE(m_log->Entries().empty());
  EXPECT_EQ(m_log->Entries()[0].text, "Write: Invalid Parameters. See Help()\n");

  // The switch takes texts as well as numbers; each answer is checked together with the state the
  // log really ends up in.
  const struct {
    const char* argument;
    const char* answer;
    bool on;
  } toggles[] = {{"\"true\"", "enabled", true},
                 {"\"false\"", "disabled", false},
                 {"1", "enabled", true},
                 {"\"0\"", "disabled", false}};
  for (const auto& t : toggles) {
    EXPECT_EQ(Value(std::string(":console.EnableDiskLogging(") + t.argument + ")"), t.answer) << t.argument;
    EXPECT_EQ(m_log->FileLogging(), t.on) << t.argument;
  }
  m_log->Clear();
  EXPECT_EQ(Run(":console.EnableDiskLogging(\"\")"), kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "EnableDiskLogging: Invalid Parameters. See Help()\n");
}

TEST_F(ScriptBuiltinTest, ConsoleNeverWritesASecret) {
  QorPtr<IScriptObject> args = Container("args");
  QorPtr<IScriptObject> params(NewScriptValue());
  params->SetName(W8("params"));
  QorPtr<IScriptObject> secret = Value("", "hunter2");
  AsScriptData(secret.Get())->SetMarks(kScriptMarkSecret);
  // The secret is the first element of an array named "params" inside the arguments object, which
  // is where $params[0] finds it.
  AsScriptData(params.Get())->AppendElement(secret.Get());
  AsContainer(args)->AddChild(params.Get());
  m_log->Clear();
  // Write gets the marked value itself, Echo gets the result of a join, so the mark has to survive
  // joining. Only Echo adds a newline, hence one at the end.
  EXPECT_EQ(m_engine->Execute(W8(":console.Write($params[0]); :console.Echo(\"\" | $params[0]);"), nullptr, nullptr,
                              args.Get(), nullptr),
            kOk);
  EXPECT_EQ(m_log->All(), "(secret)(secret)\n");
}

TEST_F(ScriptBuiltinTest, MathResults) {
  // Log takes its base first: Log(2, 1024) is 10. Truncate takes an optional number of decimals,
  // and whole results stop at the ends of a signed 32-bit integer, so 1e20 gives 2147483647.
  struct Case {
    const char* script;
    const char* value;
  } cases[] = {
      {":math.Truncate(3.99)", "3"},
      {":math.Truncate(-3.99)", "-3"},
      {":math.Truncate(3.14159, 2)", "3.14"},
      {":math.Truncate(3.14159, 0)", "3"},
      {":math.Power(2, 10)", "1024"},
      {":math.Log(2, 1024)", "10"},
      {":math.Power(2, 0.5)", "1.41421"},
      {":math.Truncate(1e20)", "2147483647"},
      {":math.Truncate(-1e20)", "-2147483648"},
      {":math.Log(2, -1)", "NaN"},
      {":math.Power(0, -1)", "Infinity"},
      {":math.Log(10, 0)", "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.script), c.value) << c.script;
  m_log->Clear();
  EXPECT_EQ(Run(":math.Truncate(:math.Log(2, -1))"), kErrInvalidParameter);  // "NaN" is no number
  // A made number truncates as its writing reads: 2.9999991 is written "3".
  EXPECT_EQ(Value("$q = 3 * 0.9999997; :math.Truncate($q) | \",\" | :math.Truncate(0 - $q)"), "3,-3");
  // Made numbers near and away from integers, of every size up to the
  // 32-bit ends: each truncates as its text does.
  EXPECT_EQ(Value("$bad = 0; $n = 0;"
                  " for ($a in 1 to 400) { $m = $a * $a * $a * 37 + $a / 7; $m = $m * $m / 97;"
                  " foreach ($f in {0.9999997, 1.0000003, 0.99999, 1.00001, 0.3333333, 1.0000000001}) {"
                  " $q = $m * $f; $n = $n + 1;"
                  " if (:math.Truncate($q) != :math.Truncate(\"\" | $q)) { $bad = $bad + 1; }"
                  " if (:math.Truncate(0 - $q) != :math.Truncate(\"\" | (0 - $q))) { $bad = $bad + 1; } } }"
                  " $bad | \"/\" | $n"),
            "0/2400");
  m_log->Clear();
  EXPECT_EQ(Run(":math.Power(2)"), kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "Power: Invalid Parameters. See Help()\n");
}

TEST_F(ScriptBuiltinTest, MathSystemAndLanguageTakeNoMembers) {
  for (const char* global : {"math", "system", "language"}) {
    const std::string script = std::string(":") + global + ".x = 1";
    EXPECT_EQ(ErrorOf(script), "No child object found named <x> or object is read-only") << global;
    IScriptObject* o = nullptr;
    ASSERT_TRUE(m_engine->FindGlobal(W8(global), &o));
    QorPtr<IScriptObject> held(o);
    // Adding a child from C++ must be refused as well, not only the assignment from a script.
    EXPECT_FALSE(AsScriptContainer(o)->AddChild(Value("y", "1").Get())) << global;
    EXPECT_TRUE(o->IsReadOnly());
  }
  EXPECT_EQ(Value(":system.timer.ObjectType()"), "Script Timer Object");
  // The three type names are joined without separators.
  EXPECT_EQ(Value(":system.ObjectType() | :language.ObjectType() | :console.ObjectType()"),
            "Script System ObjectTranslation ObjectConsole");
  EXPECT_EQ(Value(":console.Write.Help()"), "Writes a line.");
}

TEST_F(ScriptBuiltinTest, LanguageTranslatesThroughTheModulesTranslator) {
  EXPECT_EQ(Value(":language.Translate(\"greeting\", \"zml\")"), "Hello");
  m_log->Clear();
  std::string v;
  EXPECT_EQ(Run("$r = :language.Translate(\"greeting\");", &v), kErrInvalidParameter);
  const auto entries = m_log->Entries();
  // Only the first two lines are fixed: the reason from the language object, then the general
  // report of the failed call. More may follow.
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "language: No translations exist for that module.\n");
  EXPECT_EQ(entries[0].level, 7);
  EXPECT_EQ(entries[1].text, "Translate: Invalid Parameters. See Help()\n");
  EXPECT_EQ(Value("$r"), "");
}

TEST_F(ScriptBuiltinTest, TimerRunsItsScriptAtItsIntervalUntilUnset) {
  std::string handle;
  QorPtr<IScriptObject> o = Counter("ticker", &handle);
  EXPECT_EQ(Value(":system.timer.SetTimer(\"t\", 500, \"count = count + 1; last = $params[0];\", \"" + handle + "\")"),
            "");
  Sleep(3000);
  const int runs = CountOf(o.Get());
  // 3000 ms at an interval of 500 ms makes 6 runs; one more or less is allowed.
  EXPECT_GE(runs, 5);
  EXPECT_LE(runs, 7);
  std::string last;
  Run("last", &last, o.Get());
  // A timer's script receives the timer's name as its first argument.
  EXPECT_EQ(last, "t");
  EXPECT_EQ(Run(":system.timer.UnsetTimer(\"t\", \"" + handle + "\")"), kOk);
  const int after = CountOf(o.Get());
  // Longer than one interval, so a timer that was still set would change the count.
  Sleep(700);
  EXPECT_EQ(CountOf(o.Get()), after);
  o->Detach(nullptr);
}

// A timer that fires every millisecond meets its UnsetTimer often: a run the
// timer thread had already taken must not start once UnsetTimer has returned.
TEST_F(ScriptBuiltinTest, NoTimerScriptStartsAfterItsUnsetReturned) {
  std::string handle;
  QorPtr<IScriptObject> o = Counter("busy", &handle);
  for (int round = 0; round < 20; ++round) {
    Value(":system.timer.SetTimer(\"fast\", 1, \"count = count + 1;\", \"" + handle + "\")");
    Sleep(15);
    ASSERT_EQ(Run(":system.timer.UnsetTimer(\"fast\", \"" + handle + "\")"), kOk);
    // Read only after UnsetTimer has returned; the count carries over between rounds, so each
    // round compares with its own value.
    const int after = CountOf(o.Get());
    Sleep(10);
    ASSERT_EQ(CountOf(o.Get()), after) << "round " << round;
  }
  o->Detach(nullptr);
}

TEST_F(ScriptBuiltinTest, TimersOfOneNameRunOnlyTheirOwnScripts) {
  std::string ha, hb;
  QorPtr<IScriptObject> a = Counter("a", &ha), b = Counter("b", &hb);
  Value(":system.timer.SetTimer(\"same\", 60, \"count = count + 1;\", \"" + ha + "\")");
  Value(":system.timer.SetTimer(\"same\", 400, \"count = count + 100;\", \"" + hb + "\")");
  Sleep(1000);
  // About 16 runs are due for a and 2 for b. The steps 1 and 100 keep the scripts apart: one run
  // of b's script would lift ca to 100 or more, and one of a's would leave cb off a multiple of
  // 100.
  const int ca = CountOf(a.Get()), cb = CountOf(b.Get());
  EXPECT_GE(ca, 8);
  EXPECT_EQ(ca % 100, ca);  // a never ran b's script
  EXPECT_EQ(cb % 100, 0);   // b never ran a's script
  EXPECT_GE(cb, 100);
  EXPECT_LE(cb, 300);
  // Setting the same name and handle again replaces the timer.
  Value(":system.timer.SetTimer(\"same\", 60, \"count = 1000;\", \"" + ha + "\")");
  Sleep(300);
  // If the replaced timer still ran, its additions would move the count off 1000.
  EXPECT_EQ(CountOf(a.Get()), 1000);
  // A name in other letter case matches nothing.
  Value(":system.timer.UnsetTimer(\"SAME\", \"" + ha + "\")");
  // With the count at 0, only a timer that still fires can bring back 1000.
  Run("count = 0;", nullptr, a.Get());
  Sleep(200);
  EXPECT_EQ(CountOf(a.Get()), 1000);
  // Detaching the object ends its timer.
  b->Detach(nullptr);
  Run("count = 0;", nullptr, b.Get());
  // Covers two of b's intervals of 400 ms.
  Sleep(900);
  EXPECT_EQ(CountOf(b.Get()), 0);
  Value(":system.timer.UnsetTimer(\"same\", \"" + ha + "\")");
  a->Detach(nullptr);
}

TEST_F(ScriptBuiltinTest, TimersWithoutIntervalOrObjectRunNothingAndMayUnsetThemselves) {
  std::string handle;
  QorPtr<IScriptObject> o = Counter("o", &handle);
  Value(":system.timer.SetTimer(\"zero\", 0, \"count = count + 1;\", \"" + handle + "\")");
  Value(":system.timer.SetTimer(\"nobody\", 50, \"count = count + 1;\")");
  // This script unsets its own timer from within its run, so UnsetTimer must not wait for that run
  // to end. The quotes are escaped twice because the call stands in a script text inside a script.
  Value(":system.timer.SetTimer(\"once\", 50, \"count = count + 1; :system.timer.UnsetTimer(\\\"once\\\", \\\"" +
        handle + "\\\");\", \"" + handle + "\")");
  Sleep(400);
  // The single run is that of "once"; had it stayed set, about 8 runs would fit into 400 ms.
  EXPECT_EQ(CountOf(o.Get()), 1);
  o->Detach(nullptr);
  m_log->Clear();
  EXPECT_EQ(Run(":system.timer.SetTimer(\"t\")"), kErrInvalidParameter);
  EXPECT_EQ(m_log->Entries().at(0).text, "SetTimer: Invalid Parameters. See Help()\n");
}

TEST_F(ScriptBuiltinTest, AnIdleTimerThreadTakesNoProcessorTime) {
  const double before = ProcessCpuSeconds();
  Sleep(1000);
  // Allows 5 percent of one processor over the second, which a polling loop without waits would
  // far exceed.
  EXPECT_LT(ProcessCpuSeconds() - before, 0.05);
}

TEST_F(ScriptBuiltinTest, RunsOnSeveralThreadsTakeTurns) {
  Value(":user.n = 0;");
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([this] {
      // The increment reads and then writes :user.n, so runs that interleaved could lose some. 3
      // threads times 20 runs times 10 passes make 600.
      for (int i = 0; i < 20; ++i) Run("for ($i in 1 to 10) { :user.n = :user.n + 1; $v = {1, 2} | {3}; }");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(Value(":user.n"), "600");
}
