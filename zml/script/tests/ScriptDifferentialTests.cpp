// The compiled form against the plain walk, its reference: every script
// runs once by its compiled form and once by the walk, and the answer, the
// value and every console line agree byte for byte.
//
// ZB2_SCRIPT_ROUND=<n> reruns one round of the randomized test alone (its
// script is printed on a mismatch); ZB2_SCRIPT_DUMP=<folder> with
// ZB2_SCRIPT_ROUNDS=<count> writes the generator's scripts for zscript
// instead (scripts/script-diff.sh compares two builds over them).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/ScriptInterpreter.h"
#include "zml/script/ScriptTokenizer.h"
#include "zml/script/tests/ScriptGenerator.h"
#include "zml/script/tests/ScriptTestFixture.h"

namespace {

// The values :t.Hold kept, released by the fixture.
std::vector<QorPtr<IScriptObject>>& Held() {
  static std::vector<QorPtr<IScriptObject>> held;
  return held;
}

void SetAnswer(ScriptCallContext* call, const std::string& text) {
  static_cast<IScriptData*>(call->result->GetKindInterface())->SetText(testsupport::Wide(text));
}

// :t.Echo answers the texts of its arguments and what it was called on;
// :t.Bad refuses its arguments; :t.Hold keeps its answer and names it, so
// the value is neither free nor as made afterwards.
int Echo(ScriptCallContext* call) {
  std::string text = testsupport::Narrow(call->method) + "(";
  IScriptData* params = AsScriptData(call->params);
  for (int i = 0; params && i < params->GetCount(); ++i)
    text += testsupport::ScriptValueText(params->GetElement(i)) + ";";
  SetAnswer(call, text + ")" + (call->thisObject ? "on" : "off"));
  return 0;
}
int Bad(ScriptCallContext*) { return kScriptBadArguments; }

int Hold(ScriptCallContext* call) {
  SetAnswer(call, "held");
  call->result->SetName(testsupport::Wide("kept"));
  call->result->AddRef();
  Held().emplace_back(call->result);
  return 0;
}

uint64_t Fnv(uint64_t h, const std::string& s) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

class ScriptDifferentialTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    QorPtr<IScriptObject> t = Container("t");
    AsContainer(t)->RegisterMethod(W8("Echo"), Text(), false, &Echo, t.Get(), 0, 0);
    AsContainer(t)->RegisterMethod(W8("Bad"), Text(), false, &Bad, t.Get(), 0, 0);
    AsContainer(t)->RegisterMethod(W8("Hold"), Text(), false, &Hold, t.Get(), 0, 0);
    m_engine->RegisterGlobal(t.Get(), Text());
  }
  void TearDown() override {
    SetScriptRunsByWalk(false);
    Held().clear();
    ScriptTest::TearDown();
  }

  // The answer, the value and the console lines of one run of a script.
  std::string Outcome(const std::string& script, bool compiled, uint64_t budget) {
    SetScriptRunsByWalk(!compiled);
    m_engine->SetStepBudget(budget);
    m_log->Clear();
    IScriptObject* result = nullptr;
    const int rc = m_engine->Execute(W8(script), &result, nullptr, nullptr, nullptr);
    std::string out = std::to_string(rc) + " " + (result ? TextOf(result) : "(none)") + "\n" + m_log->All();
    if (result) result->Release();
    m_engine->SetStepBudget(ScriptEngine::kDefaultStepBudget);
    return out;
  }
  // Runs a script both ways, twice each (the second run finds the parsed
  // form and its kept state); false on a mismatch, which is reported.
  bool Agree(const std::string& script, uint64_t budget, uint64_t* checksum) {
    for (int pass = 0; pass < 2; ++pass) {
      const std::string compiled = Outcome(script, true, budget);
      const std::string walk = Outcome(script, false, budget);
      if (checksum) *checksum = Fnv(*checksum, walk);
      if (compiled != walk) {
        ADD_FAILURE() << "script: " << script << "\n--- compiled:\n" << compiled << "\n--- walk:\n" << walk;
        return false;
      }
    }
    return true;
  }
};

// The cases that were delicate to get right, each a script whose outcome
// both ways must agree (the randomized test below meets them only now and
// then).
TEST_F(ScriptDifferentialTest, DelicateCasesAgreeWithTheWalk) {
  const char* scripts[] = {
      // Native answers: reused between statements, never within one, never once kept.
      ":t.Echo(1) | :t.Echo(2)",
      "$a = {:t.Echo(1), :t.Echo(2)}; $a",
      "for ($i in 1 to 3) { $a = {:t.Echo($i)}; $b = :t.Hold($i); :t.Echo($b, $a); } $a | $b",
      "for ($i in 1 to 3) { if (:t.Echo($i)) { :t.Echo(0); } }",
      "$x = :t.Echo(1) + 1; $y = -:t.Echo(2); $x | $y",
      "for ($i in 1 to 3) { :t.Bad($i); }",
      // Calls without arguments of a global's function: failing, its answer kept or used, after a call with some.
      "for ($i in 1 to 3) { $a = :t.Echo($i); :t.Bad(); }",
      "for ($i in 1 to 3) { $a = :t.Hold(); $b = :t.Echo() | $a; :t.Echo(); } $a | $b",
      "$w = 0; while ($w < 3) { :t.Echo($w); $x = :t.Echo(); $w = $w + 1; } $x | $w",
      "$v = {1, 2}; $v.ArraySize() | $v.IsArray() | :math.Power(2, 3)",
      ":nothing.Here(1);",
      "$s = \"\"; for ($i in 1 to 3) { $s |= :t.Echo($i); } $s",
      "while (:t.Echo(1) == 2) { } :t.Echo(3)",
      "$f = \":t.Echo($params[0]);\"; for ($i in 1 to 3) { $f($i); } $f(:t.Echo(9))",
      "return(:t.Echo(5));",
      // Statement entries: where the walk's reading ends elsewhere than the cut says.
      "$a = 1 $b = 2; $a",
      "$a = (1; $b = 2;",
      "if (1) { $a = 1; } else $b = 2;",
      "for ($i in 1 to 3) { $a = $i } $a",
      "$a = {1; 2};",
      "{ $a = 1; }",
      "$a = 1;; ; $b = $a + 1; $b",
      "$f = \"$a = 1; }\"; $f(); $a",
      // Counters set as integers: from integral starts by integral steps only.
      "for ($i in 9007199254740989 to 9007199254740991 step 1) { $a = $i; } $a | $i",
      "for ($i in 9007199254740988 to 9007199254740992 step 3) { $a = $i - 1; } $a | $i",
      "for ($i in 1 to 2 step 0.5) { $a = $i * 2; } $a | $i",
      "for ($i in 3 to -3 step -2) { $a = $i * 2; } $a | $i",
      "for ($i in \"2\" to 4) { $a = $i; } $a | $i",
      // Loop bodies run as entries: unclosed, cut short, left by return.
      "for ($i in 1 to 2) { $a = $i + 1;",
      "$w = 0; while ($w < 3) { $w = $w + 1; $a = $w * 2",
      "foreach ($e in {1, 2, 3}) { $s = $e * 2; $t = $t | $s; } $t",
      "foreach ($e in {1, 2, 3}) { $s = $e * 2; if ($e == 2) { return($s); } }",
      "for ($i in 1 to 3) { $a = $i } }",
      // A counted loop enters its body's level once for all its passes: at the depth limit.
      "$e = \"for ($i in 1 to 2) { $x = $i; $e(); }\"; $e()",
      "$e = \"for ($i in 1 to 2) { :t.Echo($i); } $e();\"; $e()",
      "for ($i in 3 to 1) { $a = 1; } for ($j in 1 to 1) { } $a | $i | $j",
      // Elements read at computed positions into arithmetic on a literal: numbers, texts, arrays, marks.
      "$a = {4, 2.5, \"7\", \"07\", -0, 9007199254740993, \"\"}; $s = \"\"; for ($i in 0 to 6) { $s = $s | "
      "\",\" | ($a[$i + 0] * 2) | \"/\" | ($a[$i % 7] % 3); $a[$i] = $a[($i + 1) % 7] - 1; } $s | $a",
      "$a = {1, {2}}; $i = 1; $x = $a[$i] + 1;",
      "$a = {1, \"x\"}; $i = 1; $x = $a[$i] / 2;",
      "$a = {1, 0}; $i = 1; $x = 5; $x = $a[$i - 1] / 0;",
      // Number programs: where a step is not exact, a variable not a number, a division raises.
      "$s = 0; for ($i in 1 to 4) { $s = $s + $i / 2; } $s",
      "$s = 0; for ($i in 1 to 4) { $s = $s / ($i - 2); } $s",
      "$s = 0; for ($i in 1 to 4) { $s = $s % ($i - 2); } $s",
      "$s = 0; for ($i in 1 to 4) { if ($i == 3) { $s = \"x\"; } $s = $s * 2 + 1; } $s",
      "$s = {1}; $t = 0; for ($i in 1 to 2) { $t = $s + 1; } $t",
      "$s = 9007199254740992; $s = $s + 1; $s = $s * 2; $s",
      "$s = -0; $s = 0 * -1; $s",
      "$x = 0.5; for ($i in 1 to 3) { $s = $x * 2 + $i; $x = $x + 0.5; } $s | $x",
      "$x = \"3\"; $s = $x * 2 - 1; $y = \"1e2\"; $t = $y + 1; $s | $t",
      "$s = 9007199254740991; for ($i in 1 to 3) { $s = $s + 1; $t = $s * 1; } $s | $t",
      "$x = 1; $x.SetReadOnly(1); $x = 2 + 3; $x",
      "$d = \"$d($params[0] + 1);\"; $d(0);",
      "$d = \"$n = $params[0] + 1; $d($n);\"; $d(0);",
      "$d = \"$n = $params[0] + 1; if ($n < 280) { $d($n); } $n = $n * 2 + 1;\"; $d(0); $n",
      "$w = 0; while ($w < 3) { $w = $w + 1; :t.Echo($w); } return($w);",
      "for ($i in 1 to 3) { if ($i == 2) { return($i * 10); } }",
      // Light frames: the callee's scope and arguments made only when it needs them.
      "$g = \"$params[0] = 1;\"; $v = 7; $g($v); $v",
      "$f = \"$t = $params[0] * 2; return($t);\"; $f(3) | \",\" | $t",
      "$a = 5; $f = \"return($a + $params[0]);\"; $f(1)",
      "$a = 5; $f = \"$a = $params[0];\"; $f(9); $a",
      "$f = \"return($g($params[0]) + 1);\"; $g = \"$u = $params[0]; return($u * 3);\"; $f(2) | $u",
      "$f = \":t.Echo($params[0]);\"; $f(2)",
      "$f = \"$x = 1 + ;\"; $f(1, {2, 3})",
      "$f = \"return($g($params[0]));\"; $g = \"return($params[0] / 0);\"; $f(4, \"x\")",
      "$f = \"return($params);\"; $f(1, 2)",
      "$f = \"return($params[0] | $params.ArraySize());\"; $f(1, 2)",
      "$f = \"if (0) { $new = 1; } return(1);\"; $f() | $new",
      "$f = \"return(1);\"; $f($f = \"return(2);\")",
      "$e = \"\"; $e(1) | \"-\"",
      "$f = \"return(this);\"; $f()",
      "$f = \"foreach ($e in $params[0]) { $n = $e; } return($n);\"; $f({4, 5})",
      "$f = \"return($params[0] * 1.5);\"; $f(3) | $f(\"2\") | $f({1})",
      "$f = \"return({$params[0], $params[1]});\"; $r = $f(1, 2); $r",
      "$f = \"return($params[1]);\"; $f(1)",
      "$f = \"$params[0] = $params[0] + 1; return($params[0]);\"; $i = 1; $f($i) | $f($i) | $i",
      // Results of light calls: bare where the copy would be the value of a number.
      "$f = \"$t = $params[0] | \\\"\\\"; return($params[0]);\"; $f(5) | $f(6) + 1 | {$f(7)}",
      "$f = \"return($params[0]);\"; $x = $f(2.5) + $f(\"7\") + $f(3); $a = {$f(1), y: $f(2)}; $x | $a[1] | $a[\"y\"]",
      "$v = 4; $f = \"return($params[0]);\"; $w = $f($v); $w = $w + 1; $v | $w",
      // Dry blocks passed over as read before: the variables they name, their steps and levels.
      "for ($i in 1 to 3) { if ($i > 5) { $new = $i; } if ($i == 2) { $old = 1; } } $new | $old",
      "$a = 1; for ($i in 1 to 3) { if (0) { $a = $b + 1; if ($a) { $c = 2; } } else { $a = $a + 1; } } $a | $b | $c",
      "for ($i in 1 to 3) { if (0) { $x = 1 + ; } }",
      "for ($i in 1 to 3) { if (0) { $x = 1; } else { $y = 2 $z = 3; } }",
      "$d = \"if (0) { $q = ($params[0]); } $d($params[0] + 1);\"; $d(0);",
      "$d = \"if ($params[0] < 280) { if (0) { $q = (((($params[0])))); } $d($params[0] + 1); }\"; $d(0);",
      "$e = \"if ($params[0] > 275) { if (0) { $q = ((((((((((1)))))))))); } return(1); } return($e($params[0] + "
      "1));\"; "
      "$e(0)",
      "$e = \"if (0) { $q = ((((((((((((1)))))))))))); } return($e($params[0] + 1));\"; $e(0)",
      "$e = \"if (0) { $q = ((((((1)))))); } if (0) { $q = {{{{{{{1}}}}}}}; } return($e($params[0] + 1) + 1);\"; $e(0)",
      // A text that sets its own variable while it runs; numbers handed on and kept.
      "$f = \"$f = \\\"return(5);\\\"; return($f() + 1);\"; $f() | $f()",
      "$f = \"return($params[0]);\"; $a = {$f(1), $f(2), x: $f(3)}; $a | $f(4) | $f(5)",
      "$f = \"$arr = {$params[0], $params[0] + 1}; return($params[0]);\"; $f(7); $f(8) | $arr",
      "$f = \"$params[0] |= \\\"x\\\"; return($params[0]);\"; $f(1) | $f(2) | $f(3)",
      "$f = \"$h = \\\"return($params[0] + $q);\\\"; $q = 2; return($h($params[0]));\"; $f(1) | $q",
      // Trees: calls with arguments held as operands, the params made only when needed.
      "$f = \"$params[0] = 5; return($params[0] + 1);\"; $v = 1; $f($v) | $v | $f(2)",
      "$g = \"$params[0] = 9;\"; $f = \"$g($params[0]); return($params[0]);\"; $f(1) | $f($v = 3) | $v",
      "$g = \"$params[0] |= \\\"y\\\";\"; $f = \"$g(($params[0])); return($params[0] | $params[0]);\"; $f(4)",
      "$f = \"return($params[0] + $params[1]);\"; $f(1)",
      "$f = \"return({$params[0], x: $params[0] * 2});\"; $a = $f(3); $a | $a[\"x\"]",
      "$f = \"if ($params[0]) { return(1); } return(0);\"; $f(0) | $f(\"x\") | $f({1}) | $f()",
      "$r = 5; $r.SetReadOnly(1); $f = \"return($params[0] + 1);\"; $f($r) | $f($r, 2)",
      "$f = \"return($params[0] * $params[1] - $params[2]);\"; $f(2, 3, 4) | $f(\"2\", 3.5, \"x\")",
      "$f = \":t.Echo($params[0], $params[1]); return(:t.Echo($params[0]) | $params[1]);\"; $f(2, \"z\")",
      "$f = \"$t = $params[0]; return($t + $params[0]);\"; $f(4) | $t",
      "$f = \"return($params[0] and $g($params[0]) or $params[0] == 3);\"; $g = \"return(0);\"; $f(0) | $f(3)",
      "$f = \"return($params[0] + $new);\"; $f(1)",
      "$f = \"return(this);\"; $o = $f; $f(1) | $o(2)",
      "$f = \"$params[0]++; return($params[0]);\"; $i = 1; $f($i) | $f(7) | $i",
      "$f = \"return($params[0] / $params[1]);\"; $f(1, 0)",
      "$f = \"return(-$params[0] % 3 + !$params[1]);\"; $f(7, 0) | $f(7, {1})",
      "$a = {1, 2}; $f = \"$params[0][0] = 5; return($params[0][1]);\"; $f($a) | $a[0]",
      "$e = \"if ($params[0] > 90) { return($params[0]); } return($e($params[0] + 1) + 1);\"; $e(0)",
      "$e = \"if ($params[0] > 60) { return($params[0]); } return($e($params[0] + 1, $params[0]) + 1);\"; $e(0)",
      "$e = \"return(:t.Echo($params[0]) | $e($params[0] + 1));\"; $e(0)",
      "$f = \"return($params[0] + 1);\"; $s = 0; for ($i in 1 to 5) { $s = $s + $f($i) * $f($s); } $s",
      // Numbers of trees read without values: negated, in parentheses, not integral, past 2^53, -0, divided,
      // compared with texts, an element that is not there.
      "$f = \"if ($params[0] * 3 - 1 < -(2 - $params[1])) { return(-($params[0] + 0.5)); } return(($params[0] - 1) * "
      "(0 - 1));\"; $f(2, 9) | $f(-3, 1) | $f(0.5, \"2\") | $f(1)",
      "$f = \"return($params[0] * $params[0] + 1 | -($params[0] - $params[0]) | -$params[0] * 0);\"; $f(94906267) | "
      "$f(-3)",
      "$g = \"return($params[0]);\"; $f = \"return($g($params[0] / 2) | $g($params[0] % 2) | $g(7 / ($params[0] - "
      "4)));\"; $f(3) | $f(4)",
      "$f = \"return(($params[0] == 2) | ($params[0] + 1 >= \\\"3\\\") | (-$params[0] < !$params[0]));\"; $f(2) | "
      "$f(\"2\")",
      // Conditions and returned values read as numbers: else if, a nested if read dry, near the depth guard.
      "$f = \"if ($params[0] * 2 > 3) { return($params[0] * 0.5); } else if ($params[0] < -1) { return(-$params[0]); } "
      "if (0) { if ($params[0] < 2) { return($q); } } return(($params[0]));\"; $f(2) | $f(-3) | $f(1) | $f(1.5) | $q",
      "$e = \"if ((((((($params[0])))))) < 300) { return($e($params[0] + 1)); } return($params[0]);\"; $e(0)",
      "$e = \"if ($params[0] < 300) { return($e($params[0] + 1) + 0); } return(((((((($params[0]))))))));\"; $e(0)",
      // Frames of one text taking what their callers found: the names made in them, the value called changed.
      "$e = \"if ($params[0] > 3) { return($params[0]); } $k = $e($params[0] + 1); return($k + $e($params[0] + 2));\"; "
      "$e(0) | $k",
      "$e = \"if ($params[0] > 2) { $e = \\\"return(9);\\\"; return(1); } return($e($params[0] + 1) + "
      "$e($params[0] + 1));\"; $e(0) | $e(0)",
      "$e = \"if ($params[0] > 2) { $m = 1; return($e); } return($e($params[0] + 1) | $m);\"; $e(0) | $m",
      // Method sites: found once, found again after the tables change.
      "for ($i in 1 to 3) { :t.Echo($i, $i * 2); } :t.Echo() | :t.Echo(:t.Echo(1))",
      "for ($i in 1 to 3) { $x = :t.Echo($i) + 1; } $x",
      "$x = 1 + :t.Nope(1);",
      "for ($i in 1 to 3) { :t.Bad($i) | 1; }",
      "$x = :t.Echo({1, 2}, this, $undefined) | :t.Hold(1) | :t.Hold(2);",
      // Method sites called without arguments: the run's arguments object and answer used in place, at the depth limit.
      "for ($i in 1 to 3) { :t.Echo(); $a = :t.Hold(); :t.Echo(); } :t.Echo() | $a | :t.Hold() | :t.Echo()",
      "for ($i in 1 to 3) { :t.Bad(); }",
      "$w = 0; while ($w < 3) { $w = $w + 1; :t.Echo(); } foreach ($e in {1, 2}) { :t.Echo(); :t.Echo($e); } :t.Echo()",
      "$e = \":t.Echo(); $e();\"; $e()",
      "$e = \"if ($params[0] < 3) { :t.Echo(); $e($params[0] + 1); }\"; $e(0); :t.Echo() | :t.Echo(:t.Echo())",
      // Names made in the scopes of others ($v.parent.name) while frames hold what they found above.
      "$f = \"$r = $g(); $y = 1; $y.parent.q = 5; return($r | $g());\"; $g = \"return($q);\"; $q = 3; $f(2)",
      "$f = \"if ($params[0] > 0) { $r = $q; $z = $f($params[0] - 1); return($r | $z | $q); } $y = 0; "
      "$y.parent.q = 7; return($q);\"; $q = 0; $f(3)",
      "$f = \"$r = $g($params[0]); return($r | $g($params[0]));\"; $g = \"$x = $w; $params[0].parent.w = $x + 1; "
      "return($w);\"; $v = 1; $w = 0; $f($v) | $w",
      "$f = \"return($params[0].parent.Members());\"; $v = 1; $f($v)",
      "$f = \"$y = 0; $y.parent.params[0] = 5; return($params[0]);\"; $f(3, 4)",
      // A number statement at the depth limit, in a frame.
      "$e = \"$x = (((($params[0])))) + 1; return($e($x));\"; $e(0)",
      // Members of values found again: while the value's text names another object, after the value is gone.
      "$o = \"\"; $o.k = 1; for ($i in 1 to 3) { $x = $o.k; if ($i == 2) { $o = :t; } } $x",
      "$f = \"$t = \\\"\\\"; $t.k = $params[0]; return($t);\"; for ($i in 1 to 3) { $a = {$f($i).k}; } $a[0].parent",
      "$o = \"\"; $o.k = 5; for ($i in 1 to 3) { $o.k = $o.k + $i; $o.Add = \"this.k = this.k * 2;\"; $o.Add(); } $o.k",
      // Number statements: results past the finite, fractions made on the way, a modulo by a fraction.
      "$x = 1e300; for ($i in 1 to 2) { $x = $x * 1e300; } $x",
      "$x = 10; for ($i in 1 to 3) { $x = $x / 3 * 3 - 1 % 7; } $x",
      "$t = 4; $t = 7 % 0.5;",
      "$t = 2; $t = $t * 3",
      "$u = 1; $t = $u + $new * 2; $t | $new",
      // Texts joined as registers: compared, tested, negated, handed on, kept as elements, indexed,
      // appended, assigned over arrays and read-only values, returned, with their marks.
      "$a = \"x\" | 1 | 2.5 | \"\"; $b = ($a | \"y\") == \"x12.5y\"; $a | $b",
      "$t = (\"1\" | \"0\") == 10; $u = (\"a\" | \"b\") < \"ac\"; $v = -(\"1\" | \"2\"); $w = !(\"0\" | \"\"); $t | $u | $v | $w",
      "if (\"0\" | \"\") { $a = 1; } else { $a = 2; } while (\"\" | \"\") { } $a | ((\"1\" | \"\") and 2)",
      "$f = \"return($params[0] | \\\"!\\\");\"; $f(\"a\" | \"b\") | $f(1 | 2) | $f(\"x\" | $f(\"y\"))",
      "$a = {x: \"a\" | \"b\", \"c\" | 1}; $a[\"x\"] | $a[1] | $a.ArraySize() | $a[\"x\"].Name()",
      "(\"a\" | \"b\")[0]",
      "(\"a\" | \"b\").Name()",
      "$s = \"a\"; $s |= \"b\" | \"c\"; $s = $s | $s | $s; $s",
      "return(\"a\" | \"b\");",
      "$s = \"\"; for ($i in 1 to 3) { $s = $s | $i | \",\"; } $s",
      "$a = {1}; $b = $a | \"x\"; $b | $b.ArraySize()",
      ":t.Echo(\"a\" | \"b\") | :t.Hold(\"c\" | 1)",
      "$x = 1; $x.SetReadOnly(1); $x = \"a\" | \"b\"; $x",
      "$a = {1, 2}; $a = \"x\" | \"y\"; $a | $a.IsArray()",
      // Elements assigned to: the right side reading the array, dropping it or its elements, a temporary array.
      "$a = {1, 2, 3}; for ($i in 1 to 5) { $a[$i % 3] = $a[($i + 1) % 3] + 1; } $a[0] | $a[1] | $a[2]",
      "$a = {1, 2}; $a[$a[1] - 1] = $a[0] | \"x\"; $a[1] | $a.ArraySize()",
      "$a = {1, 2}; $a[0] = ($a = 5); $a | $a.IsArray()",
      "$a = {1, 2}; $f = \"$a = 0; return(7);\"; $a[1] = $f(); $a",
      "$a = {{1, 2}, 3}; $a[0][1] = $a[1] * 2; $a[0][1] | $a[0].ArraySize()",
      "$a = {1, 2}; $a[0] = $a; $a[0].ArraySize() | $a[1]",
      "{1, 2}[0] = 3",
      "$a = {1, 2}; $k = 1; $a[$k] = $a[$k] + $k; $a[1]",
      // The math object's methods on numbers as made (their number forms), and where the callback runs: texts,
      // read-only values, results written as texts, the wrong number of arguments, another owner.
      "$s = \"\"; for ($i in 1 to 30) { $s = $s | :math.Truncate($i / 3) | \",\" | :math.Truncate(-$i / 7); } $s",
      "$s = \"\"; for ($i in 1 to 9) { $x = $i / 7; $s = $s | :math.Log(2, $i) | :math.Power($x, $i) | "
      ":math.Truncate($x * 7); } $s",
      ":math.Truncate(1e150 * 1e150) | :math.Truncate(-1e150 * 1e150) | :math.Truncate(1e300 * 1e300)",
      ":math.Log(2, 0) | :math.Log(0, 0) | :math.Power(-8, 1 / 3) | :math.Power(0, -1) | :math.Truncate(-0.5 * 1)",
      "$x = 7 / 2; :math.Truncate($x) | :math.Truncate($x, 1) | :math.Truncate(\"2.5\") | :math.Truncate(3 * 0.9999997)",
      "$r = 5; $r.SetReadOnly(1); :math.Truncate($r / 2) | :math.Truncate($r) | :math.Power($r, 2)",
      ":math.Truncate(); :math.Power(2)",
      "$m = :math; $m.Truncate(7 / 2)",
      ":math.Truncate(7 / 2).Name() | (:math.Truncate(7 / 2) + 1) | :math.Log(2, 8).IsArray()",
      "$f = \"return(:math.Truncate($params[0] / 3) | :math.Power($params[0], 0.5));\"; $f(10) | $f(\"x\")",
      // A run's value borrowed from what the run holds: its variables, an element, its this object, a member, a
      // native's answer, a counter returned from a loop, a variable made after the scope was.
      "$f = \"$q = 5; $q\"; $g = \"$a = {1, 2}; $a[1] = 3\"; $f() | $g()",
      "$o = \"\"; $o.n = 4; $o.f = \"this\"; $o.g = \"this.n\"; $o.f() | $o.g() | $o.n",
      "$f = \":t.Echo($params[0])\"; $g = \"for ($i in 1 to 3) { if ($i == 2) { return($i); } }\"; $f(1) | $g()",
      "$f = \"$params[0]; $w = $params[0] + 1; $w\"; $f(1) | $f(\"a\")",
  };
  for (const char* script : scripts) Agree(script, ScriptEngine::kDefaultStepBudget, nullptr);
  // The budget running out at every statement and ";" of a loop, each a run of its own.
  for (uint64_t budget = 1; budget < 40; ++budget) {
    Agree("$s = 0; for ($i in 1 to 5) { $s = $s + $i; :t.Echo($s); ; } $s", budget, nullptr);
    Agree("$f = \"$k = 0; while (1) { $k = $k + 1; }\"; $f(); $k", budget, nullptr);
    Agree("for ($i in 1 to 9) { if (0) { $a = 1; $b = 2; ; if (1) { $c = 3; } } }", budget, nullptr);
    // 2^53 + 1 is 2^53 again: this loop ends only with its budget.
    Agree("for ($i in 9007199254740990 to 9007199254740992) { $a = $i; }", budget, nullptr);
    Agree("$f = \"$n = $params[0]; if ($n < 2) { return($n); } return($f($n - 1) + $f($n - 2));\"; $f(5)", budget,
          nullptr);
    Agree(
        "$f = \"if ($params[0] < 2) { return($params[0]); } return($f($params[0] - 1) + $f($params[0] - 2));\"; "
        "$f(5) | :t.Echo($f(3))",
        budget, nullptr);
  }
}

// Calls of number functions, both ways: results past what numbers hold,
// callees of other kinds or changed, the depth guard and the budget.
TEST_F(ScriptDifferentialTest, NumberFunctionsAgreeWithTheWalk) {
  const char* scripts[] = {
      "$f = \"if ($params[0] < 2) { return($params[0]); } return($f($params[0] - 1) + $f($params[0] - 2));\"; "
      "$f(0) | $f(1) | $f(12) | $f(-3) | $f(2, 5)",
      "$ev = \"if ($params[0] == 0) { return(1); } return($od($params[0] - 1));\"; $od = \"if ($params[0] == 0) { "
      "return(0); } return($ev($params[0] - 1));\"; $ev(10) | $od(7) | $ev(7)",
      "$s = \"if ($params[0] < 0) { return(-1); } else if ($params[0] == 0) { return(0); } else { if ($params[0] > "
      "100) { return(2); } } return(1);\"; $s(-5) | $s(0) | $s(5) | $s(500)",
      "$g = \"if ($params[1]) { return($g($params[1], $params[0] % $params[1])); } return($params[0]);\"; "
      "$g(1071, 462) | $g(17, 0) | $g(-12, 8) | $g(5, 2147483648)",
      "$h = \"return($params[0] / $params[1] + 1);\"; $h(6, 3) | $h(7, 2) | $h(-6, 4)",
      "$h = \"return($params[0] / $params[1] + 1);\"; $h(1, 0)",
      "$m = \"return($params[0] % $params[1]);\"; $m(7, 0.5)",
      // Modulo operands cut to 32 bits: a divisor that cuts to 0, a dividend past 32 bits.
      "$m = \"return($params[0] % $params[1]);\"; $m(4294967303, 3) | $m(-7, 2147483647) | $m(7, 4294967296)",
      // Calls that give up again and again in one run (results not whole), then one that does not.
      "$h = \"return($params[0] / $params[1]);\"; $s = \"\"; for ($i in 1 to 40) { $s = $s | $h(7, 2); } "
      "$s | $h(8, 2)",
      // Past 2^53 halfway down, -0, arguments that are no exact integers.
      "$p = \"if ($params[0] == 0) { return(1); } return($p($params[0] - 1) * 3);\"; $p(30) | $p(33) | $p(34) | "
      "$p(40)",
      "$z = \"return(-$params[0] * 0);\"; $z(5) | $z(-5) | $z(0)",
      "$f = \"return($params[0] * 2);\"; $f(2.5) | $f(\"3\") | $f(9007199254740993) | $f(-0) | $f($f)",
      "$f = \"return($params[0] + $params[1]);\"; $f(1, 2) | $f(1)",
      // Variables as arguments: counters and results as the numbers they hold, texts, read-only ones, arrays.
      "$f = \"if ($params[0] < 2) { return($params[0]); } return($f($params[0] - 1) + $params[0]);\"; $s = \"\"; for "
      "($i in -1 to 6) { $s = $s | \",\" | $f($i); } $n = 4; $m = \"04\"; $k = $n + 1; $s | $f($n) | $f($m) | $f($k) | "
      "$f($i)",
      "$f = \"return($params[0]);\"; for ($i in 1 to 3) { $a = $f($i); $i.SetReadOnly(1); $b = $f($i); } $a | $b | $i",
      "$f = \"return($params[0] * 2);\"; $c = {1}; $h = 9007199254740993; $x = 0.5 + 0.5; $f($c) | $f($h) | $f($x) | "
      "$f($u)",
      // Callees of other kinds: a text that sets a variable, none, a number, an array, an empty text, itself changed.
      "$f = \"return($g($params[0]) + 1);\"; $g = \"$t = $params[0]; return($t);\"; $f(2) | $t",
      "$f = \"return($nope($params[0]) + 1);\"; $f(1) | $nope",
      "$n = 5; $f = \"return($n(1));\"; $f(1)",
      "$a = {\"return(1);\"}; $f = \"return($a(1));\"; $f(1)",
      "$e = \"\"; $f = \"return($e(1) + 1);\"; $f(1)",
      "$f = \"return($params[0] + 1);\"; $x = $f(1); $f = \"return($params[0] * 10);\"; $x | $f(2)",
      "$f = \"return($g(1) + $g(2));\"; $g = \"return($params[0]);\"; $a = $f(); $g = \"return(5);\"; $a | $f()",
      "$f = \"return($g($params[0]));\"; $f(1); $g = \"return($params[0] + 1);\"; $f(1)",
      // The depth guard: a call in a condition, a call of a call, parentheses, no end.
      "$e = \"if ($e($params[0] + 1) < 0) { return(1); } return(2);\"; $e(0)",
      "$e = \"return($e($e($params[0])));\"; $e(0)",
      "$e = \"if ($params[0] > 0) { return(1); } else if ((($e($params[0] - 1)))) { return(2); } return(3);\"; $e(0)",
      "$e = \"if ($params[0] < 999) { if (1) { return(($e($params[0] + 1)) + 0); } } return($params[0]);\"; $e(0)",
  };
  for (const char* script : scripts) Agree(script, ScriptEngine::kDefaultStepBudget, nullptr);
  // Recursions that end just short of the depth guard's limit or just past it, called from the
  // outermost run and from a frame, with calls at several levels of their expressions; the last
  // frame's own deepest reading at every level near the limit.
  for (int n = 30; n < 75; ++n) {
    const std::string end = std::to_string(n);
    for (int wrap = 0; wrap < 4; ++wrap) {
      const std::string open(static_cast<size_t>(wrap), '('), close(static_cast<size_t>(wrap), ')');
      Agree("$e = \"if ($params[0] > " + end +
                ") { return((((((($params[0] + 1))))))); } return($e($params[0] + 1));\"; "
                "$x = " +
                open + "$e(0)" + close + "; $x",
            ScriptEngine::kDefaultStepBudget, nullptr);
    }
    Agree("$e = \"if ($params[0] > " + end + ") { return($params[0]); } return($e($params[0] + 1) + 1);\"; $e(0)",
          ScriptEngine::kDefaultStepBudget, nullptr);
    Agree("$e = \"if ($params[0] < " + end +
              ") { if (1) { return(((1 + $e($params[0] + 1)))); } } return(0);\"; "
              "$w = \"return(:t.Echo(1) + $e($params[0]));\"; $w(0)",
          ScriptEngine::kDefaultStepBudget, nullptr);
  }
  // Budgets around the number of tokens of the texts called.
  for (uint64_t budget = 1; budget < 50; ++budget) {
    Agree("$f = \"return($params[0] + 1);\"; for ($i in 1 to 3) { $a = $f(2) + $f(3); } $a", budget, nullptr);
    Agree(
        "$f = \"if ($params[0] < 2) { return($params[0]); } return($f($params[0] - 1) + $f($params[0] - 2));\"; "
        "$f(4)",
        budget, nullptr);
  }
}

// Generated scripts of number functions (NumberGenerator), a small budget
// now and then.
TEST_F(ScriptDifferentialTest, GeneratedNumberFunctionsAgreeWithTheWalk) {
  const char* rounds = std::getenv("ZB2_SCRIPT_NUMBERS");
  const uint32_t count = rounds ? static_cast<uint32_t>(std::strtoul(rounds, nullptr, 10)) : 300;
  int failures = 0;
  for (uint32_t round = 0; round < count && failures < 5; ++round) {
    const std::string script = script_generator::NumberGenerator(round).Script();
    if (!Agree(script, round % 9 == 0 ? 10 + round % 60 : ScriptEngine::kDefaultStepBudget, nullptr)) {
      ++failures;
      std::printf("number round %u failed\n", round);
    }
  }
}

// Generated scripts, each from its own seed; a small step budget now and
// then, so budgets run out at every kind of statement.
TEST_F(ScriptDifferentialTest, GeneratedScriptsAgreeWithTheWalk) {
  uint32_t first = 0, last = 1500;
  if (const char* only = std::getenv("ZB2_SCRIPT_ROUND")) {
    first = static_cast<uint32_t>(std::strtoul(only, nullptr, 10));
    last = first + 1;
  }
  if (const char* dump = std::getenv("ZB2_SCRIPT_DUMP")) {
    const char* rounds = std::getenv("ZB2_SCRIPT_ROUNDS");
    last = rounds ? static_cast<uint32_t>(std::strtoul(rounds, nullptr, 10)) : 10000;
    for (uint32_t round = 0; round < last; ++round) {
      std::ofstream(std::string(dump) + "/" + std::to_string(round) + ".zs")
          << script_generator::Generator(round, false).Script();
    }
    return;
  }
  uint64_t checksum = 1469598103934665603ull;
  int failures = 0;
  for (uint32_t round = first; round < last && failures < 5; ++round) {
    const std::string script = script_generator::Generator(round, true).Script();
    const uint64_t budget = round % 5 == 0 ? 20 + round % 200 : 20000;
    if (!Agree(script, budget, &checksum)) {
      ++failures;
      std::printf("round %u failed: ZB2_SCRIPT_ROUND=%u reruns it\n", round, round);
    }
  }
  if (last - first > 1) {
    // Every walk outcome of every round: a change of the interpreter's
    // behaviour or of the generator shows here.
    std::printf("checksum of the walk's outcomes %016llx\n", static_cast<unsigned long long>(checksum));
    EXPECT_EQ(checksum, 0x5e934285ce8c55b7ull);
  }
}

namespace {

std::string ArgumentText(ScriptCallContext* call, int i) {
  IScriptData* params = AsScriptData(call->params);
  return params && i < params->GetCount() ? testsupport::ScriptValueText(params->GetElement(i)) : std::string();
}
// :u.Exec(text) runs text again from the native, with the call's this and
// arguments object (so it sees the caller's variables up its bases).
int Exec(ScriptCallContext* call) {
  IScriptObject* result = nullptr;
  const int rc = call->engine->Execute(testsupport::Wide(ArgumentText(call, 0)), &result, call->thisObject,
                                       call->arguments, nullptr);
  SetAnswer(call, std::to_string(rc) + ":" + (result ? testsupport::ScriptValueText(result) : "none"));
  if (result) result->Release();
  return 0;
}
// :u.Names() lists the names up the arguments object's bases: the scopes of
// the calling run and of every run that called it.
int Names(ScriptCallContext* call) {
  StringArray<unsigned short> names;
  call->arguments->ListChildNames(names, kScriptAnyKind, true);
  std::string text;
  for (int i = 0; i < names.Count(); ++i) text += testsupport::Narrow(names[i]) + ",";
  SetAnswer(call, text);
  return 0;
}
// :u.CallArg(value, ...) calls its first argument with the call's own
// arguments object.
int CallArg(ScriptCallContext* call) {
  IScriptData* params = AsScriptData(call->params);
  if (!params || params->GetCount() < 1) return kScriptBadArguments;
  QorPtr<IScriptObject> target;
  params->GetElement(0)->Dereference(reinterpret_cast<IScriptObject**>(target.Out()));
  IScriptObject* result = nullptr;
  const bool ok = target->Call(&result, call->engine, call->callerThis, call->thisObject, call->arguments);
  SetAnswer(call, std::string(ok ? "ok:" : "failed:") + (result ? testsupport::ScriptValueText(result) : "none"));
  if (result) result->Release();
  return 0;
}
// :u.Keep() keeps its answer; :u.Again() answers an array that holds it.
int Keep(ScriptCallContext* call) {
  SetAnswer(call, "kept" + ArgumentText(call, 0));
  call->result->AddRef();
  Held().emplace_back(call->result);
  return 0;
}
int Again(ScriptCallContext* call) {
  if (!Held().empty()) AsScriptData(call->result)->AppendElement(Held().back().Get());
  return 0;
}
// :u.Wrap(...) answers an array of its arguments themselves.
int Wrap(ScriptCallContext* call) {
  IScriptData* params = AsScriptData(call->params);
  for (int i = 0; params && i < params->GetCount(); ++i)
    AsScriptData(call->result)->AppendElement(params->GetElement(i));
  return 0;
}
int Outside(ScriptCallContext* call) {
  SetAnswer(call, ArgumentText(call, 0));
  AsScriptData(call->result)->SetMarks(kScriptMarkOutside);
  return 0;
}
int Secret(ScriptCallContext* call) {
  SetAnswer(call, ArgumentText(call, 0));
  AsScriptData(call->result)->SetMarks(kScriptMarkSecret);
  return 0;
}
// :u.Marks(v) answers the marks of its first argument.
int Marks(ScriptCallContext* call) {
  IScriptData* params = AsScriptData(call->params);
  IScriptData* first = params && params->GetCount() > 0 ? AsScriptData(params->GetElement(0)) : nullptr;
  SetAnswer(call, std::to_string(first ? first->GetMarks() : 0));
  return 0;
}
// :u.HelpKey() gives its answer an empty help key; :u.HelpKeyArg(v) gives
// one to its first argument.
int HelpKey(ScriptCallContext* call) {
  call->result->SetHelp(TString<unsigned short>(), true);
  return 0;
}
int HelpKeyArg(ScriptCallContext* call) {
  IScriptData* params = AsScriptData(call->params);
  if (params && params->GetCount() > 0) params->GetElement(0)->SetHelp(TString<unsigned short>(), true);
  return 0;
}
// :u.Freeze(v) makes its first argument read-only.
int Freeze(ScriptCallContext* call) {
  IScriptData* params = AsScriptData(call->params);
  if (params && params->GetCount() > 0) params->GetElement(0)->SetReadOnly(true);
  return 0;
}
// :u.Other(text) lets go of the executor and runs text on another thread,
// with the call's this and arguments object, while the calling run waits
// with everything it holds.
int Other(ScriptCallContext* call) {
  const std::string text = ArgumentText(call, 0);
  IScriptObject* result = nullptr;
  int rc = 0;
  const int held = call->engine->SuspendExecutor();
  std::thread other([&] {
    rc = call->engine->Execute(testsupport::Wide(text), &result, call->thisObject, call->arguments, nullptr);
  });
  other.join();
  call->engine->ResumeExecutor(held);
  SetAnswer(call, std::to_string(rc) + ":" + (result ? testsupport::ScriptValueText(result) : "none"));
  if (result) result->Release();
  return 0;
}
// :u.Forget(count, tag) has the engine read count new texts, more than its
// parsed forms keep: every text read before is dropped from them.
int Forget(ScriptCallContext* call) {
  const std::string tag = ArgumentText(call, 1);
  const int count = std::atoi(ArgumentText(call, 0).c_str());
  for (int i = 0; i < count; ++i)
    static_cast<ScriptEngine*>(call->engine)->Parsed(testsupport::Wide(tag + "." + std::to_string(i)));
  return 0;
}

// :u.Mark(how) changes its arguments object, its params or its answer in
// one of the ways a native may; :u.Look() answers what it finds of its own.
int Mark(ScriptCallContext* call) {
  const std::string how = ArgumentText(call, 0);
  IScriptContainer* arguments = AsScriptContainer(call->arguments);
  if (how == "version") call->arguments->SetVersion(7);
  if (how == "tag") call->arguments->SetTag(3);
  if (how == "class") call->arguments->AddClassName(testsupport::Wide("Marked"));
  if (how == "name") call->arguments->SetName(testsupport::Wide("marked"));
  if (how == "base") call->arguments->SetBase(nullptr);
  if (how == "readonly") call->arguments->SetReadOnly(true);
  if (how == "child" || how == "unnamed") {
    QorPtr<IScriptObject> child(NewScriptValue());
    if (how == "child") child->SetName(testsupport::Wide("extra"));
    arguments->AddChild(child.Get());
  }
  if (how == "unlisted") call->arguments->SetChildIndexed(call->params, false);
  if (how == "leave") arguments->RemoveChildObject(call->params);
  if (how == "params.tag") call->params->SetTag(3);
  if (how == "params.help") call->params->SetHelp(TString<unsigned short>(), true);
  if (how == "params.name") call->params->SetName(testsupport::Wide("other"));
  if (how == "params.readonly") call->params->SetReadOnly(true);
  if (how == "params.parent") call->params->SetParent(nullptr);
  if (how == "params.text") AsScriptData(call->params)->SetText(testsupport::Wide("left"));
  if (how == "params.marks") AsScriptData(call->params)->SetMarks(kScriptMarkOutside);
  if (how == "answer.tag") call->result->SetTag(3);
  if (how == "answer.name") call->result->SetName(testsupport::Wide("named"));
  if (how == "answer.base") call->result->SetBase(nullptr);
  if (how == "answer.readonly") call->result->SetReadOnly(true);
  return 0;
}
// :u.Scribble() writes a text and marks into its params, as a native called
// without arguments may.
int Scribble(ScriptCallContext* call) {
  AsScriptData(call->params)->SetText(testsupport::Wide("left"));
  AsScriptData(call->params)->SetMarks(kScriptMarkOutside);
  return 0;
}
std::string Looks(IScriptObject* o) {
  TString<unsigned short> name, kind, help;
  o->GetName(name);
  o->GetClassName(kind);
  o->Help(help, true);
  StringArray<unsigned short> children, all;
  o->ListChildNames(children, kScriptAnyKind, false);
  o->ListChildNames(all, kScriptAnyKind, true);
  IScriptObject* parent = nullptr;
  o->GetParent(&parent);
  if (parent) parent->Release();
  return testsupport::Narrow(name) + "/" + testsupport::Narrow(kind) + "/" + testsupport::Narrow(help) + "/" +
         std::to_string(o->GetVersion()) + "/" + std::to_string(o->GetTag()) + "/" + (o->IsReadOnly() ? "r" : "w") +
         "/" + std::to_string(children.Count()) + "/" + std::to_string(all.Count()) + "/" + (parent ? "p" : "-");
}
int Look(ScriptCallContext* call) {
  IScriptData* params = AsScriptData(call->params);
  TString<unsigned short> text;
  params->GetText(text);
  const std::string seen = Looks(call->arguments) + " " + Looks(call->params) + " " + Looks(call->result) + " " +
                           testsupport::Narrow(text) + "/" + std::to_string(params->GetMarks());
  SetAnswer(call, seen);
  return 0;
}

}  // namespace

// Natives that look at what the compiled form hands them or keeps: the
// arguments object and its bases, the answer value, runs made again from a
// native.
class ScriptNativeDifferentialTest : public ScriptDifferentialTest {
 protected:
  void SetUp() override {
    ScriptDifferentialTest::SetUp();
    QorPtr<IScriptObject> u = Container("u");
    const struct {
      const char* name;
      ScriptMethodCallback callback;
    } methods[] = {{"Exec", &Exec},       {"Names", &Names},
                   {"CallArg", &CallArg}, {"Keep", &Keep},
                   {"Again", &Again},     {"Wrap", &Wrap},
                   {"Outside", &Outside}, {"Secret", &Secret}, {"Marks", &Marks},
                   {"HelpKey", &HelpKey}, {"HelpKeyArg", &HelpKeyArg},
                   {"Other", &Other},     {"Forget", &Forget},
                   {"Mark", &Mark},       {"Look", &Look},
                   {"Freeze", &Freeze},   {"Scribble", &Scribble}};
    for (const auto& m : methods) AsContainer(u)->RegisterMethod(W8(m.name), Text(), false, m.callback, u.Get(), 0, 0);
    m_engine->RegisterGlobal(u.Get(), Text());
  }
};

// What natives see of light frames and of the values the compiled form hands
// them or keeps.
TEST_F(ScriptNativeDifferentialTest, DelicateNativeCasesAgreeWithTheWalk) {
  const char* scripts[] = {
      // The bases of a frame's run, made when a native is called from it (or from a frame it called).
      "$f = \"$y = 1; return(:u.Names());\"; $a = 1; $f(2)",
      "$f = \"return($g($params[0]));\"; $g = \"return(:u.Names());\"; $x = 1; $f(1)",
      // A run from a native over the caller's bases sets the caller's variable and makes its own.
      "$f = \"$y = :u.Exec(\\\"$x = 9; $z = 1; return($z);\\\"); return($y);\"; $x = 7; $f(5) | $x | $z",
      // A value a native calls with its own arguments object finds the caller's variables up its bases.
      "$f = \"$m = 1; return(:u.CallArg($g, 4));\"; $g = \"return($m | $params[1]);\"; $f()",
      // A kept answer is not the next one; answers and variables as elements of another answer.
      "$a = :u.Keep(1); :t.Echo(2); $b = :u.Again(); $a | $b[0]",
      "$x = 5; $w = :u.Wrap($x, :t.Echo(1)); $x = 6; {:u.Wrap($x), :u.Wrap(7)} | $w",
      "for ($i in 1 to 3) { :u.Keep(); :u.Names(); } $k = :u.Keep(); :u.Again()[0] | :u.Wrap() | $k",
      // A loop's counter made read-only in its body.
      "for ($i in 1 to 3) { $a = $a | $i; :u.Freeze($i); } $a | $i",
      "$n = 0; for ($i in 1 to 3 step 0.5) { $n = $n + 1; if ($n == 2) { :u.Freeze($i); } $a = $a | $i; } $a | $i",
      // The record natives are called with, shared by a run and its frames: the bad arguments' report names the
      // function called last, at any depth and after a native ran a text of its own.
      "$f = \"if ($params[0] > 0) { :math.Truncate(1.5); return($f($params[0] - 1) | :math.Power(2, 3)); } "
      "return(:math.Power(1));\"; $f(2)",
      "$f = \"return(:u.Exec(\\\":math.Truncate(1); return(:math.Power(2, 2));\\\") | :math.Power(1));\"; $f()",
      // Outside text is not run, also when handed on as an argument or an element.
      "$f = \"return($params[0]());\"; $f(:u.Outside(\"return(1);\"))",
      "$v = :u.Outside(\"return(1);\"); $w = {$v}; $w[0]()",
      "$f = \"return($params[0] + 1);\"; for ($i in 1 to 2) { $v = :u.Secret($i); $w = $v + 0; $a = $f($v) | $f($w); } "
      "$a",
      // Marks of joined texts, kept through a join held as a register, handed on, assigned and copied.
      "$s = :u.Secret(\"pw\"); $a = \"x\" | $s; $b = $a | \"y\"; :u.Marks($a) | :u.Marks($b) | :u.Marks(\"a\" | \"b\")",
      "$s = :u.Outside(\"pw\"); $f = \"return(:u.Marks($params[0]) | :u.Marks($params[0] | 1));\"; $f($s | \"z\")",
      "$s = :u.Secret(\"pw\"); $t = \"a\"; $t = $t | $s; $u = $t; :u.Marks($u) | (($s | \"\") == \"pw\")",
      "$a = {3, :u.Secret(4)}; for ($i in 0 to 1) { $x = $a[$i] + 1; $y = :u.Marks($x) | :u.Marks($a[$i]); } $x | $y",
      "$o = :u.Outside(\"$q = 1;\"); $r = \"\" | $o | \"\"; $r(); $e = {$o | \"\"}; $e[0](); :u.Marks($e[0]) | $q",
      // Nor when it is a number function, called or calling.
      "$g = :u.Outside(\"return($params[0] + 1);\"); $f = \"return($g($params[0]));\"; $f(1) | $g(2)",
      // Secret arguments stay out of the traces of nested frames and of the missing-member line.
      "$f = \"return($g($params[0]));\"; $g = \"return(1 + );\"; $f(:u.Secret(\"s3cr3t\"), 2)",
      "$f = \"return($params[0][$params[1]]);\"; $f({1}, :u.Secret(\"x\"))",
      // Another thread runs while a frame waits in a native: it sets and makes the variables of the frame and of
      // its caller, changes a loop's counter, runs a recursion whose every level hands work to another thread.
      "$f = \"$y = 1; $r = :u.Other(\\\"$y = 2; $x = 3; $z = 6; return($y);\\\"); return($r | $y | $x | $z | "
      "$params[0]);\"; $x = 0; $f(5) | $x | $z",
      "$f = \"for ($i in 1 to 3) { $s = $s | :u.Other(\\\"$i = $i + 1; return($i);\\\"); } if (0) { $w = 1; } "
      "return($s | $i | $w);\"; $f()",
      "$f = \"for ($i in 1 to 2) { :u.Names(); $k = :u.Other(\\\":u.Names(); return(:u.Keep());\\\"); } return($k | "
      ":u.Again());\"; $f()",
      "$f = \"return(:u.Other(\\\"return($h(3));\\\"));\"; $h = \"if ($params[0] > 0) { return($h($params[0] - 1) "
      "| :u.Other(\\\"return($f);\\\")); } return(\\\"e\\\");\"; $f()",
  };
  for (const char* script : scripts) Agree(script, ScriptEngine::kDefaultStepBudget, nullptr);
}

// A native's answer value and the values of numbers handed to a script
// value are used again, when nothing but their text, elements and marks
// changed. Their help is not looked at: a value given an empty help key
// answers Help() with "No help available", where a new one answers "".
// Fails while values are taken again so.
TEST_F(ScriptNativeDifferentialTest, ValuesUsedAgainAreAsNewAsNewOnes) {
  const char* scripts[] = {
      ":u.HelpKey(); :t.Echo(1).Help()",
      ":u.HelpKey(); {:math.Power(2, 3)}[0].Help()",
      "$f = \":u.HelpKeyArg($params[0]);\"; $f(5); $g = \"return($params[0].Help());\"; $g(6)",
  };
  for (const char* script : scripts) Agree(script, ScriptEngine::kDefaultStepBudget, nullptr);
}

// The arguments object, params and answer value of a call are as new to
// the native whatever a native before did to those of its own call: each
// way of changing them, in a statement, in an expression and in a loop,
// both ways. Fails while any is used again changed (the version of an
// arguments object was not looked at).
TEST_F(ScriptNativeDifferentialTest, EveryCallsObjectsAreNewToItsNative) {
  // Each script marks with $M, a native call that changes nothing for "none".
  const char* scripts[] = {
      "$M; :u.Look()",
      "$m = $M; $l = :u.Look(); $l",
      "for ($i in 1 to 2) { $M; $l = :u.Look(); } $l",
      "for ($i in 1 to 2) { $M; :u.Look(); } :u.Look()",
      "$f = \"$M; return(:u.Look());\"; $f()",
  };
  const char* hows[] = {
      "version",       "tag",        "class",       "name",        "base",           "readonly",    "child",
      "unnamed",       "unlisted",   "leave",       "params.tag",  "params.help",    "params.name", "params.readonly",
      "params.parent", "params.text", "params.marks", "answer.tag", "answer.name", "answer.base",
      "answer.readonly"};
  const auto with = [](std::string script, const std::string& how) {
    const bool quoted = script[0] == '$' && script[1] == 'f';
    const std::string mark = quoted ? ":u.Mark(\\\"" + how + "\\\")" : ":u.Mark(\"" + how + "\")";
    return script.replace(script.find("$M"), 2, mark);
  };
  for (const char* script : scripts) {
    const std::string fresh = Outcome(with(script, "none"), false, ScriptEngine::kDefaultStepBudget);
    EXPECT_EQ(fresh.rfind("0 ", 0), 0u) << fresh;
    for (const char* how : hows) {
      for (bool compiled : {true, false}) {
        EXPECT_EQ(Outcome(with(script, how), compiled, ScriptEngine::kDefaultStepBudget), fresh)
            << how << (compiled ? " compiled: " : " walk: ") << with(script, how);
      }
    }
  }
  // Calls without arguments, one after the other: the params' text and marks
  // one native left are not the next one's.
  const char* bare[] = {":u.Scribble(); :u.Look()", "for ($i in 1 to 3) { :u.Scribble(); $l = :u.Look(); } $l",
                        "$f = \":u.Scribble(); return(:u.Look());\"; $f() | $f()"};
  for (std::string script : bare) {
    std::string plain = script;
    for (size_t at; (at = plain.find(":u.Scribble(); ")) != std::string::npos;) plain.erase(at, 15);
    const std::string fresh = Outcome(plain, false, ScriptEngine::kDefaultStepBudget);
    for (bool compiled : {true, false})
      EXPECT_EQ(Outcome(script, compiled, ScriptEngine::kDefaultStepBudget), fresh) << script;
  }
}

// Nothing a run knows of a text outlives the text's tokens. A text called
// after eight others is not kept by the run: once the engine's parsed forms
// start over, its tokens are freed and a text read later may get their
// address; what was known of an A's untaken block must not stand for a B's
// (the B went on from where the A's block ended, skipping $a = n, or its
// syntax error went unreported). Sixteen As and eight Bs of each kind, of
// about as many tokens (so that their tokens take blocks of the same size),
// make it likely that Bs get the addresses of As. One run each way (the
// parsed forms start over once in each). Fails while anything kept by the
// address of tokens outlives them (where freed memory is not handed out
// again at once, as under the sanitizers, it may pass).
TEST_F(ScriptNativeDifferentialTest, DrySummariesOfFreedTextsStandForNoOther) {
  const std::string script =
      "for ($i in 1 to 8) { $g = \"return(\" | $i | \");\"; $g(); }"
      " for ($i in 1 to 16) { $A = \"$a; if (0) { $a = 1; } \" | $i | \";\"; $A(); } :u.Forget(4200, 1);"
      " $r = \"\"; for ($i in 1 to 8) { $B = \"$a; if (0) { } $a = \" | $i | \"; $a\"; $r = $r | $B(); }"
      " :console.Echo($r); for ($i in 1 to 8) { $B = \"$a; if (0) { $a = ;; } \" | $i | \";\"; $B(); } \"read\"";
  const std::string compiled = Outcome(script, true, ScriptEngine::kDefaultStepBudget);
  const std::string walk = Outcome(script, false, ScriptEngine::kDefaultStepBudget);
  EXPECT_NE(walk.find("\n12345678\n"), std::string::npos) << walk;
  EXPECT_NE(walk.find("I don't know what to do with this token! - ;"), std::string::npos) << walk;
  EXPECT_EQ(compiled, walk);
}

// Scripts of script values calling one another (FrameGenerator), both ways.
// ZB2_SCRIPT_FRAMES=<rounds> runs more than CI's (from ZB2_SCRIPT_FIRST=<round>,
// 0 by default); with ZB2_SCRIPT_DUMP=<folder> the scripts are written for
// zscript instead (scripts/script-diff.sh).
TEST_F(ScriptNativeDifferentialTest, FrameScriptsAgreeWithTheWalk) {
  const char* rounds = std::getenv("ZB2_SCRIPT_FRAMES");
  const uint32_t count = rounds ? static_cast<uint32_t>(std::strtoul(rounds, nullptr, 10)) : 300;
  const char* from = std::getenv("ZB2_SCRIPT_FIRST");
  const uint32_t first = from ? static_cast<uint32_t>(std::strtoul(from, nullptr, 10)) : 0;
  if (const char* dump = std::getenv("ZB2_SCRIPT_DUMP")) {
    for (uint32_t round = first; round < first + count; ++round) {
      std::ofstream(std::string(dump) + "/" + std::to_string(round - first) + ".zs")
          << script_generator::FrameGenerator(round, false).Script();
    }
    return;
  }
  int failures = 0;
  for (uint32_t round = first; round < first + count && failures < 5; ++round) {
    const std::string script = script_generator::FrameGenerator(round, true).Script();
    if (!Agree(script, round % 7 == 0 ? 50 + round % 300 : 200000, nullptr)) {
      ++failures;
      std::printf("frame round %u failed\n", round);
    }
  }
}
