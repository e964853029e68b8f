// The interpreter: tokens, statements, expressions and primaries, each as a
// table of scripts with the value they give or the message they raise.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/ScriptErrorReport.h"
#include "zml/script/ScriptInterpreter.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptTokenizer.h"
#include "zml/script/tests/ScriptTestFixture.h"

namespace {

// A script and the text its result must equal. The text "(none)" stands for a script that leaves
// no result object at all, as the empty script does, while "" stands for a result that is there
// but reads as empty, as after "return;".
struct ValueCase {
  const char* script;
  const char* value;
};

// A script that must fail and the message it raises. The message is compared whole, so wording and
// punctuation have to match the interpreter's to the letter.
struct ErrorCase {
  const char* script;
  const char* message;
};

// Replaces the child name of a container by a new value "2" of that name.
void ReplaceChild(IScriptObject* container, const char* name) {
  // The result is used without a check, so the object handed in must be a container. The new value
  // gets its name before it is added, and the old child goes first, so two children of one name
  // never stand side by side.
  IScriptContainer* holder = AsScriptContainer(container);
  holder->RemoveChild(testsupport::Wide(name));
  QorPtr<IScriptObject> v(NewScriptValue());
  v->SetName(testsupport::Wide(name));
  // The cast is unchecked; it holds because NewScriptValue makes a data value, whose kind
  // interface is the data one.
  static_cast<IScriptData*>(v->GetKindInterface())->SetText(testsupport::Wide("2"));
  holder->AddChild(v.Get());
}

}  // namespace

class ScriptInterpreterTest : public ScriptTest {
 protected:
  // The cases run in table order on the one engine of the test, so what a script writes to a
  // global such as :user is still there for later cases. A mismatch is reported with its script
  // and the remaining cases still run.
  void ExpectValues(const ValueCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(Value(cases[i].script), cases[i].value) << cases[i].script;
  }
  void ExpectErrors(const ErrorCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(ErrorOf(cases[i].script), cases[i].message) << cases[i].script;
  }
};

// Each script is turned into one line of tokens and compared with the table. Text that can't be
// read raises nothing here: it becomes a token whose text is the message, followed by the end
// token. Keywords depend on case, so "If" has the same type as the plain name "ifx" while "if" has
// its own, and a name or quoted text followed by a colon gets the label type even with blanks
// between.
TEST(ScriptTokenizer, TokensTextsAndPositions) {
  struct Case {
    const char* script;
    const char* tokens;  // type:text per token, the end included
  } cases[] = {
      {"\"a\\rb\"", "0:a\nb 7:"},
      {"\"\\q\" \"x\\\"y\"", "0:q 0:x\"y 7:"},
      {"#0000002A", "0:#0000002A 7:"},
      {"#2A", "57:Improper UID symbol '#2A' 7:"},
      {"#0000002A1", "57:Improper UID symbol '#0000002A1' 7:"},
      {"If ifx if", "5:If 5:ifx 46:if 7:"},
      {"name : x", "21:name 5:x 7:"},
      {"\"s\": \"s\" :", "21:s 0:s 17:: 7:"},
      {".5 a.5", "0:.5 5:a 0:.5 7:"},
      {"12abc 1.2.3 0x1F 12e5 12g", "0:12abc 0:1.2.3 0:0x1F 0:12e5 0:12 5:g 7:"},
      {"$1a $", "6:1a 57:$ must be followed by a number or letter 7:"},
      {"a // c\nb /* x */ c", "5:a 5:b 5:c 7:"},
      {"/*/ x", "57:Unterminated comment. 7:"},
      {"~", "57:Unrecognized symbol '~' 7:"},
      {":: : == != <= >= ++ += -- -= *= /= %= |= |",
       "2: 17:: 22:== 23:!= 27:<= 25:>= 38:++ 40:+= 39:-- 41:-= 42:*= 43:/= 44:%= 45:|= 33:| 7:"},
      {"true false gt gte lt lte and or xor", "0:true 0:false 24:gt 25:gte 26:lt 27:lte 28:and 29:or 30:xor 7:"},
      {"\"abc", "57:Unterminated \"literal\" - \"\"abc\" 7:"},
  };
  for (const Case& c : cases) {
    auto list = TokenizeScript(testsupport::Wide(c.script));
    std::string got;
    for (const ScriptToken& t : list->tokens) {
      // The space goes before each token but the first, so the expected lines end in "7:" with
      // nothing after it.
      if (!got.empty()) got += " ";
      // The table holds the numeric values of the token types, so inserting or reordering members
      // of that enum makes these cases fail even if the tokenizer works as before.
      got += std::to_string(static_cast<int>(t.type)) + ":" + testsupport::Narrow(t.text);
    }
    EXPECT_EQ(got, c.tokens) << c.script;
  }
  // A name's end lies after the blanks that follow it.
  auto list = TokenizeScript(testsupport::Wide("ab  ;"));
  // In "ab  ;" the letters take positions 0 and 1 and the blanks 2 and 3, so the name ends at 4,
  // where the semicolon begins, and not at 2. The semicolon then ends at 5, the length of the
  // text.
  EXPECT_EQ(list->tokens[0].end, 4);
  EXPECT_EQ(list->tokens[1].end, 5);
}

TEST_F(ScriptInterpreterTest, Statements) {
  // The result is that of the last statement run. Conditions after a taken branch are not
  // evaluated: with $y = 1 the "else if ($y = 5)" leaves $y at 1. A for loop includes its end
  // value, so 0 to 1 step 0.5 makes three passes, and 3 to 1 without a step makes none rather than
  // counting down. A stray closing brace at the top level ends the script without an error, so "$a
  // = 1; } $a = 2;" gives 1.
  const ValueCase cases[] = {
      {"$a = 1;; $b = 2", "2"},
      {"if (1) { $a = 1 } $a", "1"},
      {"if (0) { $x = 1; } else { $x = 2; } $x", "2"},
      {"if (0) { while (1) { } } 5", "5"},
      {"if (0) { $n = 5; for ($i in 0 to $n) { } } 6", "6"},
      {"$y = 1; if (1) { } else if ($y = 5) { } $y", "1"},
      {"if (0) { $r = 1; } else if (1) { $r = 2; } else { $r = 3; } $r", "2"},
      {"$i = 0; while ($i < 3) { $i++; } $i", "3"},
      {"$s = \"\"; for ($i in 1 to 3) { $s |= $i; } $s", "123"},
      {"$s = \"\"; for ($i in 0 to 1 step 0.5) { $s |= $i | \",\"; } $s", "0,0.5,1,"},
      {"$s = \"\"; for ($i in 3 to 1 step -1) { $s |= $i; } $s", "321"},
      {"$n = 0; for ($i in 3 to 1) { $n++; } $n", "0"},
      {"$s = \"\"; foreach ($e in {1, 2}) { $s |= $e; } $s", "12"},
      {"return(5);", "5"},
      {"return;", ""},
      {"$x = 1; if (1) { while (1) { return($x + 1); } } $x = 9;", "2"},
      {"for ($i in 1 to 10) { if ($i == 4) { return($i); } }", "4"},
      {"$a = 1; } $a = 2;", "1"},
      {"", "(none)"},
  };
  ExpectValues(cases, std::size(cases));
  std::string untouched;
  // An empty script counts as a success, even though the table above shows that it yields no
  // result.
  EXPECT_EQ(Run("", &untouched), kOk);
}

TEST_F(ScriptInterpreterTest, StatementErrors) {
  // Blocks that are not run are still read, so "if (0) { $x = ; }" fails like a taken branch
  // would. Which message a broken token brings depends on who skips it: the same unterminated text
  // gives one message in the body of "while (0)" and another in an "else if (0)" block.
  const ErrorCase cases[] = {
      {"$a = 1 $b = 2", "Semicolons must seperate statements."},
      {"$a = 1 ~", "Semicolons must seperate statements."},
      {"if (0) { $x = ; }", "I don't know what to do with this token! - ;"},
      {"if (1) { } else { } else { }", "I don't know what to do with this token! - else"},
      {"$i = \"\"; while ($i < 3) { $i++; }", "Can only add numeric values."},
      {"for ($i in \"a\" to 3) { }", "For loop start must evaluate to a numeric result."},
      {"for ($i in 1 3) { }", "Missing 'to' keyword in for loop."},
      {"for ($i in 1 to 3 step 0) { }", "For loop step must not be zero."},
      {"for ($i in 1 to \"x\") { }", "For loop end must evaluate to a numeric result."},
      {"foreach ($e in 5) { }", "ForEach only applies to arrays."},
      {"foreach (5 in 5) { }", "Missing local variable in foreach statement."},
      {"return 5;", "Missing semicolon after return statement."},
      {"return(5 ;", "Missing close parenthesis in return statement."},
      {"{ }", "I don't know what to do with this token! - }"},
      {"if 1 { }", "Missing parenthesis after if."},
      {"if (1 { }", "Unmatched parenthesis in if statement."},
      {"if (1) $a = 1;", "If blocks require curly braces."},
      {"if (0) { } else if 1 { }", "Missing parenthesis after else if."},
      {"if (0) { } else $a;", "Else blocks require curly braces."},
      {"while (1) $a;", "While blocks require curly braces."},
      {"if (1) { $a = 1;", "Missing } in block!"},
      {"while (0) { \"x }", "Some kind of bad token or something."},
      {"if (0) { } else if (0) { \"x }",
       "I don't know what to do with this token! - Unterminated \"literal\" - \"\"x }\""},
      {"while (0) { ", "Missing } in block!"},
  };
  ExpectErrors(cases, std::size(cases));
}

TEST_F(ScriptInterpreterTest, EffectsBeforeAnErrorStay) {
  // The first two statements have run by the time the third fails, and nothing is rolled back, so
  // the global reads 2 afterwards.
  EXPECT_EQ(ErrorOf(":user.n = 1; :user.n = 2; $x = ;"), "I don't know what to do with this token! - ;");
  EXPECT_EQ(Value(":user.n"), "2");
  // In a loop read from the kept tokens, every pass before the failing one acted.
  EXPECT_EQ(ErrorOf(":user.i = 0; while (1) { :user.i++; if (:user.i == 3) { $x = 1 / 0; } }"), "Divide by zero.");
  // The counter is raised before the test in the same pass, so the third pass leaves 3 behind
  // before it divides by zero; undoing the failing pass would leave 2.
  EXPECT_EQ(Value(":user.i"), "3");
}

TEST_F(ScriptInterpreterTest, ExpressionsOnNumbersTextsAndArrays) {
  // Modulo works on whole parts and takes the sign of the left side: 7.9 % 2 is 7 % 2 = 1 and -7 %
  // 3 is -1. The result 1 for 1e20 % 7 equals 2147483647 % 7, where exact arithmetic would give 2.
  // Comparison is by number if both sides read as numbers, else by text: "10" > "9", yet "10" <
  // "9a". Integers are written in full up to 9007199254740992 and beyond that in the short form
  // with six digits.
  const ValueCase cases[] = {
      {"1 + 2", "3"},
      {"1 / 3", "0.333333"},
      {"7 % 3", "1"},
      {"-7 % 3", "-1"},
      {"7.9 % 2", "1"},
      {"(-2147483648) % (-1)", "0"},
      {"(0.00001) * 1", "1e-005"},
      {"1e300 * 1e300", "Infinity"},
      {"1e20 % 7", "1"},
      {"\"a\" | 1", "a1"},
      {"\"1\" | \"2\"", "12"},
      {"{1, 2} + {10, 20}", "{11,22}"},
      {"{a: 1} | {b: 2}", "{a:1,b:2}"},
      {"-2 * 3", "-6"},
      {"2 * (-3)", "-6"},
      {"!5", "0"},
      {"!0", "1"},
      {"!!5", "5"},
      {"\"0x10\" == 16", "1"},
      {"\"abc\" < \"abd\"", "1"},
      {"\"B\" < \"a\"", "1"},
      {"\"10\" < \"9a\"", "1"},
      {"\"10\" > \"9\"", "1"},
      {"\"1.0\" == \"1\"", "1"},
      {"{1, 2} == {1, 2}", "1"},
      {"{1, 2} < {1, 3}", "0"},
      {"2 gte 2 and 1 lt 2", "1"},
      {"0 and $x = 5; $x", ""},
      {"1 or $x = 5", "1"},
      {"$x = 0; 1 xor $x = 5", "0"},
      {"1 xor $x = 5; $x", "5"},
      {"!\"false\" | !\"#NULL\" | !\"False\" | !\" 0\" | !\"0 \"", "11010"},
      {"1234567 + 0", "1234567"},
      {"9007199254740992 + 0", "9007199254740992"},
      {"9007199254740994 + 0", "9.0072e+015"},
      {"-0 * 1", "0"},
      {"0.1 + 0.2", "0.3"},
      {"\"0xFF\" + 0", "255"},
      {"1.5 + 1", "2.5"},
  };
  ExpectValues(cases, std::size(cases));
}

TEST_F(ScriptInterpreterTest, ExpressionErrors) {
  // The left operand picks the message: "{1, 2} + 1" complains about mixing arrays and scalars, "1
  // + {1}" about a value that is not numeric. Five modulo 0.5 is a division by zero because the
  // right side is cut to 0. A sign may not follow an operator directly, so "2 * -3" fails where "2
  // * (-3)" gives -6. The two endless loops double their text on every pass and stop only at the
  // length limit.
  const ErrorCase cases[] = {
      {"1 / 0", "Divide by zero."},
      {"5 % 0.5", "Mod by zero."},
      {"\"a\" + 1", "Can only add numeric values."},
      {"{1, 2} + 1", "Cannot add arrays and scalars"},
      {"1 + {1}", "Can only add numeric values."},
      {"{1} - {1, 2}", "Can only subtract arrays of the same size."},
      {"{a: 1} | {a: 2}", "Array concatenation will make two members named a"},
      {"\"x\" | {1}", "Cannot concatenate arrays and scalars"},
      {"2 * -3", "I don't know what to do with this token! - -"},
      {"- {1}", "Cannot invert arrays"},
      {"-\"a\"", "Can only invert the sign of numeric values!"},
      {"!{1}", "Cannot negate arrays"},
      {":app + 1", "Can only add data values."},
      {":app * 1", "Can only multiply data values."},
      {"$s = \"x\"; while (1) { $s = $s | $s; }", "Text too long."},
      {"$s = \"x\"; while (1) { $s |= $s; }", "Text too long."},
  };
  ExpectErrors(cases, std::size(cases));
}

TEST_F(ScriptInterpreterTest, Primaries) {
  // Assignment copies, so $t keeps "a" when $s grows to "ab", but call arguments are shared: $g
  // writes to $params[0] and the caller's $v becomes 1. A called script also sees its caller's
  // variables, so the inner "$n = $params" replaces the outer $n by an array whose element bears
  // the argument's name, "{n:3}". Member lookup ignores case, as {a: 1}["A"] shows, and an unset
  // variable reads as empty.
  const ValueCase cases[] = {
      {"$x", ""},
      {"$x = 5; $x", "5"},
      {"$a = $b = 3; $a | $b", "33"},
      {":app.Name() | ::app.Name()", "appapp"},
      {"{1, 2}[1]", "2"},
      {"{a: 1}[\"a\"]", "1"},
      {"{a: 1}[\"A\"]", "1"},
      {"$a = {1, 2}; $a[0] = 3; $a", "{3,2}"},
      {"$i = 1; $j = $i++; $i | $j", "21"},
      {"$i = 1; $j = ++$i; $i | $j", "22"},
      {"$i = 5; $i--; $i", "4"},
      {"$s = \"a\"; $s |= \"b\"; $s", "ab"},
      {"$s = \"ab\"; $s |= $s; $s |= 1; $s", "abab1"},
      {"$s = \"a\"; $t = $s; $s |= \"b\"; $t | $s", "aab"},
      {"$a = {1}; $a |= {2}; $a", "{1,2}"},
      {"$e = \"\"; $e |= {x: 1}; $e", "{x:1}"},
      {"$n = 2; $n *= 3; $n += 1; $n", "7"},
      {"$f = \"return($params[0] + 1);\"; $f(4)", "5"},
      {"$g = \"$params[0] = 1;\"; $v = 7; $g($v); $v", "1"},
      // A value assigned a copy of an array that holds it takes the array as it stood.
      {"$a = {1, 2}; $a[1] = $a; $a", "{1,{1,2}}"},
      {"$a = {{7}}; $a[0][0] = $a; $a", "{{{{7}}}}"},
      {"$f = \"$n = $params;\"; $n = 3; $f($n); $n", "{n:3}"},
      {"$a = 1; $e = {x: $a}; $a | $e[\"x\"]", "11"},
      // An array literal holds a variable it names itself, which takes the element's name; the
      // shared "1" and "0" and objects are copied, so they keep theirs.
      {"$v = 1; $f = \"$params[0][0] = 7;\"; $f({$v}); $v", "7"},
      {"$v = 1; $a = {x: $v}; $v.Name() | $v", "x1"},
      {"$a = {5}; $f = \"$params[0][0][0] = 6;\"; $f({$a}); $a", "{6}"},
      {"{y: 1 == 1, z: 2 == 2}", "{y:1,z:1}"},
      {"$a = {m: :math}; :math.Name()", "math"},
      {"$t = {1 == 1, 1 == 1}; $t", "{1,1}"},
      {"{1, \"two\", x: 3, \"y z\": 4}", "{1,two,x:3,y z:4}"},
      {"$v = \"\"; $v.IsArray()", "false"},
      {"{1}.ArraySize()", "1"},
      {"$u = :app; $u.Name()", "app"},
  };
  ExpectValues(cases, std::size(cases));
}

TEST_F(ScriptInterpreterTest, PrimaryErrors) {
  // An element of a literal array can't be assigned, while the same index on a variable can.
  // Neither an empty array literal nor a trailing comma is accepted. ":app.5" ends in the
  // semicolon message because ".5" is read as a number, which leaves two values side by side with
  // no dot between them.
  const ErrorCase cases[] = {
      {":nosuch", "No global object named <nosuch> exists."},
      {":5", "The :: symbol may only be followed by a valid object name."},
      {"x", "Child referenced without context."},
      {"this", "Cannot get this without a object context."},
      {"parent", "Parent of what?"},
      {"(1", "Mismatched parenthesis."},
      {"$a = \"t\"; $a[0]", "Unable to index non-array. Contents are:\nt"},
      {"{1, 2}[5]", "Invalid index. Array is:\n{\n  1,\n  2}"},
      {"{1, 2}[{0}]", "Unable to use array to index array."},
      {"{1, 2}[0] = 3", "lValue required for assignment."},
      {"++5", "Unable to preincrement non lValue"},
      {"5++", "Unable to postincrement non lValue"},
      {"$n = 1; $n += \"x\";", "Can only add numeric values."},
      {"$s = \"a\"; $s |= {1};", "Cannot concatenate arrays and scalars"},
      {"$f = 1; $f(1 2)", "Mismatched parentheses, or missing comma between parameters."},
      {"{}", "I don't know what to do with this token! - }"},
      {"{1, 2,}", "I don't know what to do with this token! - }"},
      {"{1 2}", "Arrays elements must be separated with commas and end with curly braces."},
      {":app.nosuch", "No child object found named <nosuch>"},
      {":math.x = 1", "No child object found named <x> or object is read-only"},
      {":app.\"x\"", "Child names must be valid identifiers."},
      {":app.5", "Semicolons must seperate statements."},
      {":app()", "Function call app failed"},
      {"1 = 2", "lValue required for assignment."},
      {"1 += 2", "lValue required for += operation"},
  };
  ExpectErrors(cases, std::size(cases));
}

TEST_F(ScriptInterpreterTest, NamesAreFoundUpTheParents) {
  QorPtr<IScriptObject> window = Container("main");
  QorPtr<IScriptObject> button = Container("button");
  // With two arguments Value makes a named value object; with one, as in the tables, it runs a
  // script and gives the text of its result.
  AsContainer(window)->AddChild(Value("Close", "closing").Get());
  AsContainer(window)->AddChild(button.Get());
  std::string v;
  // The script runs with button as its object. The button has no child "Close", so the search goes
  // on to its parent main and finds the value there.
  EXPECT_EQ(Run("Close", &v, button.Get()), kOk) << m_log->All();
  EXPECT_EQ(v, "closing");
  EXPECT_EQ(Run("main.Name()", &v, button.Get()), kOk) << m_log->All();
  EXPECT_EQ(v, "main");
  EXPECT_EQ(Run("parent.Name()", &v, button.Get()), kOk);
  EXPECT_EQ(v, "main");
  // Assigning to a bare name that is found nowhere creates a child of the object the script runs
  // on; the lookup in window below confirms that the child is real and not a variable of the run.
  EXPECT_EQ(Run("x = 1; x", &v, window.Get()), kOk);
  EXPECT_EQ(v, "1");
  IScriptObject* made = nullptr;
  EXPECT_TRUE(window->FindChild(W8("x"), &made));
  // FindChild hands out a reference of its own, which has to be given back here.
  made->Release();
  // The log gathers entries over several runs. It is emptied so that the searches below see only
  // what this script reported.
  m_log->Clear();
  EXPECT_EQ(Run("this = 5", nullptr, window.Get()), kErrInvalidParameter);
  EXPECT_NE(m_log->All().find("main: Unable to assign data to complex objects.\n"), std::string::npos);
  EXPECT_NE(m_log->All().find("\tError in assignment."), std::string::npos);
  // Without an object to run on, an unknown name gives this message. With window as the object the
  // same script fails below with another one, since there the search had somewhere to look.
  EXPECT_EQ(ErrorOf("nothing"), "Child referenced without context.");
  m_log->Clear();
  EXPECT_EQ(Run("nothing", nullptr, window.Get()), kErrInvalidParameter);
  EXPECT_NE(m_log->All().find("No object named <nothing> was found, and we can't create one."), std::string::npos);
}

// Kept forms: numbers kept beside texts, parsed forms, variables and lookups
// kept between reads; each must answer what reading afresh answers.

TEST_F(ScriptInterpreterTest, NumbersMadeByOperationsReadAsTheirTexts) {
  // A computed number must behave as if it had been stored as its text. So 1 / 3 is read back as
  // 0.333333, and times 3 gives 0.999999. Likewise 1234567.4 * 1 reads as 1234570, so adding 0.6
  // gives 1234570.6, written 1.23457e+006; adding to the unrounded number would give 1234568, an
  // integer written in full. In the array case the product must not land in $a or $b, which
  // variables still hold: 1, 2, 10 and 40 join to "121040".
  const ValueCase cases[] = {
      {"$a = 2 + 3; $a |= \"1\"; $a + 0", "51"},
      {"$a = 1 / 3; $a * 3", "0.999999"},
      {"$a = 4 - 4; ($a == \"0\") | ($a == \"0.0\") | ($a == \"-0\")", "111"},
      {"$a = 2 * 5; ($a == \"1e1\") | ($a < \"9\") | ($a < \"9a\")", "101"},
      {"$a = 0 * (-1); $a | \"\"", "0"},
      {"$x = \"007\"; ($x + 0) | $x", "7007"},
      {"$x = \"5\"; $y = $x + 1; $x |= \"0\"; ($x + 0) | $y", "506"},
      {"$s = \"\"; for ($i in 1 to 3) { $s = $s | $i; } $s | $i", "1233"},
      {"$a = 3 * 1; $b = $a; $b |= \"x\"; $a | $b", "33x"},
      {"$a = 2 * 3; $b = {$a, 1}; $a |= \"0\"; $b[0] + $b[1]", "7"},
      {"$a = 1 - 1; !$a", "1"},
      {"$a = 1 * 1; $a++; $a--; ++$a", "2"},
      // Intermediate results take later results in place; operands that
      // something else holds never do.
      {"$a = {1, 2}; $b = {10, 20}; $c = $a + $b; $c = $a * $b; $a[0] | $a[1] | $b[0] | $c[1]", "121040"},
      {"$x = 5; $y = -$x; $z = -(-$x); $x | $y | $z", "5-55"},
      {"$a = 2; $b = ($a + 1) * ($a + 1) - 1; $b | $a", "82"},
      {"$a = 1; $b = $a++; $b | $a", "12"},
      {"$f = \"return($params[0] * 2);\"; $n = 3; $f($n) + $f($n + 1) | $n", "143"},
      // Numbers not yet made into values: literals keep their own writing.
      {"$a = 0x10; $b = 2.0; $c = 007; $a | $b | $c | (1 + 0x10)", "0x102.000717"},
      {"(2) | (3) | (-(-0)) | !(2 - 2)", "2301"},
      {"{1, 2 * 2, (3)}", "{1,4,3}"},
      {"(5 == \"5.0\") | (5 < \"abc\") | (10 < \"9a\") | (10 > \"9\")", "1111"},
      {"$x = {1}; (1 == $x) | (2 * 3 == 6)", "01"},
      {":user.n = 3 * 3; :user.n | \"\"", "9"},
      {"$i = 0; while ($i < 3) { $i = $i + 1; } $i", "3"},
      // Numbers that are no exact integers are kept as made: they write as "%g" and read back as that writing.
      {"$a = 1234567.4 * 1; $b = $a + 0.6; $a | \",\" | $b | \",\" | ($a == 1234570)", "1.23457e+006,1.23457e+006,1"},
      {"$a = 2 / 3; $b = $a * 3; ($a == \"0.666667\") | $b | ($b == 2)", "121"},
      {"$a = 1 / 3; $b = $a; $b |= \"x\"; $a | \",\" | $b | \",\" | ($a + $a)", "0.333333,0.333333x,0.666666"},
      {"$a = 1e308 * 10; $b = (0 - 1e308) * 10; $a | $b | ($a == \"Infinity\")", "Infinity-Infinity1"},
      {"$a = 0.1 + 0.2; ($a == 0.3) | !($a - 0.3) | {$a}[0]", "110.3"},
  };
  ExpectValues(cases, std::size(cases));
  // An overflowed result is written as "Infinity", which does not read as a number, so arithmetic
  // on it fails although comparing it with that text succeeds.
  EXPECT_EQ(ErrorOf("$a = 1e308 * 10; $a + 1"), "Can only add numeric values.");
}

// The reading of a number's "%g" writing, without writing it: random values of
// every magnitude and the halves the formatter rounds itself.
TEST(ScriptNumbers, TheGeneralReadingIsWhatTheWritingReadsBack) {
  // The list starts with values at the edge of six digits: 123456.5 lies halfway between two
  // writings, and 999999.5 carries into a new digit. The literal 9007199254740993.0 has no double
  // of its own and becomes 9007199254740992. The last two are the smallest positive double and the
  // smallest one of normal precision.
  std::vector<double> values = {123456.5, 1234565, 0.1234565, 999999.5, 9999995, 1e-5, 0.000123456789, 1e22,
                                1.5e27, 3e-18, -2.5, 9007199254740993.0, 1e300, 5e-324, 2.2250738585072014e-308};
  // A fixed start makes every run test the same numbers, so a failure can be repeated. It must not
  // be zero: shifting and combining by exclusive or would then give zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The shift keeps the upper 53 bits, as many as a double holds exactly, and the division by 2
    // to the 53rd brings them into the range from 0 up to but not including 1.
    const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
    // The low six bits give an exponent from -32 to 31, so the values spread over many magnitudes
    // instead of crowding near one.
    const int exponent = static_cast<int>(state % 64) - 32;
    values.push_back((state & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
  }
  for (double x : values) {
    const TString<unsigned short> written = FormatScriptGeneral(x);
    double read = 0;
    // Three things must agree: the written form reads as a number to its last character, the
    // shortcut gives that same number without writing, and writing the number read gives the same
    // text again. For 1234567.4 these are "1.23457e+006", 1234570 and once more "1.23457e+006".
    ASSERT_TRUE(ScriptNumberInFull(written, &read)) << x;
    ASSERT_EQ(ScriptGeneralReading(x), read) << testsupport::Narrow(written);
    ASSERT_EQ(FormatScriptGeneral(read), written) << x;
  }
}

// Exact integers are told by two additions: the same answers as the
// conversion to a 64-bit integer and back, at the bounds and between.
// Also: the math object's numbers read from made values without their texts
// are what the texts read as.
TEST(ScriptNumbers, ExactIntegersAndTheReadingsOfMadeNumbers) {
  // The bounds are 2 to the 52nd and 2 to the 53rd. Just below the first a double can still hold a
  // half, so p52 - 0.5 is the largest case with a fraction; from there on all doubles are whole.
  // The second is the last value accepted: p53 + 2 is whole too, but must be refused.
  const double p52 = 4503599627370496.0, p53 = 9007199254740992.0;
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 1, -1, p52 - 0.5, p52 - 1, p52, p52 + 1, p52 + 2,
                                p53 - 1, p53, -p53, p53 + 2, -p53 - 2, 1e300, 5e-324, -5e-324, 1e-300,
                                std::nan(""), INFINITY, -INFINITY, 123456.75, 33333.333333333336};
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < 100000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double x = 0;
    // Copying raw bits reaches every sort of double, such as NaN, infinities and the very small
    // ones below normal precision. Copying bytes is the defined way to reinterpret them, unlike
    // reading through a cast pointer.
    std::memcpy(&x, &state, sizeof x);
    values.push_back(x);
    // The shift by 0 to 39 bits varies the size and the divisor from 1 to 4 leaves whole numbers,
    // halves, thirds and quarters, which raw bit patterns would seldom give.
    values.push_back(static_cast<double>(static_cast<int64_t>(state >> (state % 40))) / ((state & 3) + 1));
  }
  for (double x : values) {
    // The range test has to come first. Converting NaN or a value beyond 64 bits to an integer is
    // undefined, and NaN fails the comparison, so the conversion is not reached. Negative zero
    // passes, since it equals 0.
    const bool reference = std::fabs(x) <= p53 && x == static_cast<double>(static_cast<int64_t>(x));
    ASSERT_EQ(IsExactScriptInteger(x), reference) << x;
    // NaN and the infinities are not written as numbers, so there is nothing to read back.
    if (!std::isfinite(x)) continue;
    double read = 0;
    ASSERT_GT(ReadTextDouble(FormatScriptNumber(x), &read), 0) << x;
    // An exact integer reads back as itself; other values read back as their six-digit writing, so
    // 123456.75 comes back as 123457. Adding 0.0 turns negative zero into plain zero, which is
    // what the text "0" reads as.
    ASSERT_EQ(reference ? x + 0.0 : ScriptGeneralReading(x), read) << x;
  }
}

TEST_F(ScriptInterpreterTest, KeptFormsFollowChangedTextsAndRebindings) {
  // A script text that changes between calls, also in its own buffer, runs
  // as it now reads.
  EXPECT_EQ(Value("$t = \":user.k = 1;\"; $t(); $t |= \" :user.k = :user.k + 5;\"; $t(); :user.k"), "6");
  // The first call is evaluated while $t still returns 1. A parsed form wrongly kept for $t after
  // the new assignment would give "11".
  EXPECT_EQ(Value("$t = \"return(1);\"; $a = $t(); $t = \"return(2);\"; $a | $t()"), "12");
  // Recursion through a long chain of scopes finds its own name each time.
  EXPECT_EQ(Value("$f = \"if ($params[0] < 2) { return($params[0]); } return($f($params[0] - 1) + "
                  "$f($params[0] - 2));\"; $f(12)"),
            "144");
  // A name found up the chain of scopes is found anew once the object that
  // held it holds another.
  QorPtr<IScriptObject> outer = Container("outer");
  AsContainer(outer)->AddChild(Value("v", "1").Get());
  QorPtr<IScriptObject> tool = Container("tool");
  AsContainer(tool)->RegisterMethod(
      W8("Rebind"), Text(), false,
      [](ScriptCallContext* call) {
        // The context is the plain integer passed at registration, here the address of outer. An
        // integer holds no reference, so outer has to live as long as this method can be called.
        ReplaceChild(reinterpret_cast<IScriptObject*>(call->context), "v");
        return 0;
      },
      tool.Get(), reinterpret_cast<intptr_t>(outer.Get()), 0);
  m_engine->RegisterGlobal(tool.Get(), Text());
  IScriptObject* result = nullptr;
  ASSERT_EQ(m_engine->Execute(W8("$g = \"return($v);\"; $f = \"$a = $g() | $v; :tool.Rebind(); "
                                 "return($a | $g() | $v);\"; $f()"),
                              &result, nullptr, outer.Get(), nullptr),
            kOk)
      << m_log->All();
  // Both reads give 1 before the rebinding, so $a is "11". Afterwards $g() and $v must both see
  // the new value, which adds "2" twice. A lookup kept from before would show up as a 1 in the
  // last two places.
  EXPECT_EQ(TextOf(result), "1122");
  result->Release();
  m_engine->UnregisterGlobal(W8("tool"));

  // A global and its member read again in a loop are found anew once
  // replaced or gone.
  static int swaps = 0;
  // The counter is static because a function without captures can't reach a local variable. It
  // keeps its value between runs of the test in one process, hence the reset.
  swaps = 0;
  QorPtr<IScriptObject> t = Container("t");
  AsContainer(t)->AddChild(Value("val", "1").Get());
  AsContainer(t)->RegisterMethod(
      W8("Swap"), Text(), false,
      [](ScriptCallContext* call) {
        // The first call replaces val by "2" and the second takes the global away. The local
        // pointer t still holds the object then, so it outlives its own removal while the method
        // is running. A result other than 0 would make the call fail.
        if (++swaps == 2) return call->engine->UnregisterGlobal(testsupport::Wide("t")) ? 0 : 1;
        ReplaceChild(call->target, "val");
        return 0;
      },
      t.Get(), 0, 0);
  m_engine->RegisterGlobal(t.Get(), Text());
  EXPECT_EQ(ErrorOf(":user.r = \"\"; for ($i in 1 to 3) { :user.r = :user.r | :t.val; :t.Swap(); }"),
            "No global object named <t> exists.");
  // Pass one appends 1 and pass two the replaced value 2. Pass three fails while looking up :t,
  // before its assignment, so the text stays "12".
  EXPECT_EQ(Value(":user.r"), "12");
}

TEST_F(ScriptInterpreterTest, AnOperandOutlivesItsHolderLettingGoOfItInTheSameStatement) {
  // The left operand was read before the native replaced the value it names
  // (in the arguments up the scopes, and as a global's member): it still
  // reads as it did, as the value the operation started with.
  QorPtr<IScriptObject> outer = Container("outer");
  AsContainer(outer)->AddChild(Value("v", "1").Get());
  QorPtr<IScriptObject> tool = Container("tool");
  AsContainer(tool)->AddChild(Value("val", "1").Get());
  // Rebind replaces $v of the arguments, RebindVal the member val.
  const char* names[] = {"Rebind", "RebindVal"};
  // The selector given at registration comes back in the call, so a single function body can serve
  // both names and tell them apart.
  for (int32_t selector = 0; selector < 2; ++selector) {
    AsContainer(tool)->RegisterMethod(
        W8(names[selector]), Text(), false,
        [](ScriptCallContext* call) {
          if (call->selector == 0)
            ReplaceChild(reinterpret_cast<IScriptObject*>(call->context), "v");
          else
            ReplaceChild(call->target, "val");
          return 0;
        },
        tool.Get(), reinterpret_cast<intptr_t>(outer.Get()), selector);
  }
  m_engine->RegisterGlobal(tool.Get(), Text());
  IScriptObject* result = nullptr;
  // In a loop the run's slots hold what each token found the pass before.
  ASSERT_EQ(m_engine->Execute(W8("$a = \"\"; for ($i in 1 to 3) { $v; $x = $v | (:tool.Rebind() | $v); "
                                 "$a = $a | $x | \",\"; } $a"),
                              &result, nullptr, outer.Get(), nullptr),
            kOk)
      << m_log->All();
  // In the first pass the left $v was read as 1 before Rebind ran and the right one after it as 2,
  // which gives "12". From then on the value is 2 before and after each replacement, hence "22"
  // twice. Reading the left side late would give "22" in the first pass as well.
  EXPECT_EQ(TextOf(result), "12,22,22,");
  result->Release();
  m_engine->UnregisterGlobal(W8("tool"));
}

// Only agreement between the two ways of running is checked; the right values are the business of
// the other tables. Several scripts change course after passes that went well: "$a / ($i - 3)"
// divides by zero in the third pass, and $x turns from a number into "abc" there, so a form chosen
// for numbers has to cope with text later.
TEST_F(ScriptInterpreterTest, LoopedExpressionsGiveWhatTheWalkGives) {
  // Each script runs compiled and walked: values, answers and reports agree
  // byte for byte, errors met on a later pass of a loop included.
  const char* scripts[] = {
      "$s = 0; for ($i in 1 to 6) { $s = $s + $i * 2 - ($i % 3); $t = -$s / 4; $u = !($t < -3) + 1; } "
      "$s | \",\" | $t | \",\" | $u",
      "$a = 5; for ($i in 1 to 4) { $b = $a / ($i - 3); } $b",
      "$a = 5; for ($i in 1 to 4) { $b = $a % ($i - 2.5); } $b",
      "$x = 1; for ($i in 1 to 3) { if ($i == 2) { $x = \"7\"; } $y = $x * 3 + $i; } $y",
      "$x = 1; for ($i in 1 to 3) { if ($i == 3) { $x = \"abc\"; } $y = $x * 3 + $i; } $y",
      "$a = {1, 2, 3}; for ($i in 0 to 2) { $s = $a[0] + $a[2] * $i; $a[1] = $s; } $s | $a",
      "$a = {1, {2}, 3}; for ($i in 0 to 2) { $s = $a[$i > 1] + 1; $t = $a[1] + 1; } $s",
      "$a = {1, 2}; for ($i in 0 to 3) { $s = $a[2] - 1; } $s",
      "$a = 3; for ($i in 0 to 3) { $s = $a[0] - 1; } $s",
      "$i = 0; while (($i + 1) * 2 <= 9) { $i = $i + 1.5; $j = (($i)) == 3; } $i | $j",
      "for ($i in 1 to 3) { $q = 1 < 2 < 3; $r = $i >= 2 == 1; $w = -!$i; $v = !-$i; $z = - -$i; } "
      "$q | $r | $w | $v | $z",
      "for ($i in 1 to 3) { $z = $undefined + 1; $undefined = $i; } $z",
      "$a = 2; for ($i in 1 to 3) { $a = $a * $a; $b = $a - 9007199254740993 + 1; $c = $a / 3; } $a | $b | $c",
      "for ($i in 1 to 2) { $a = ($i = 5) + 1; } $a | $i",
      "$s = 0; for ($i in 1 to 3) { $s = $s + $i; $s = $s - 0.5; } ($s * 2)",
      "$s = 0; for ($i in 1 to 3) { $s = $s + $i; } return($s * 2 + 1);",
      "for ($i in 1 to 3) { $a = 1 + 2 $b = 3; }",
      "for ($i in 1 to 3) { $a = $i * 2; $b = $a + (1 * ; }",
      "for ($i in 1 to 4) { $r = $i > 2 and $new1 > 0; $q = $i < 2 or $new2; $x = $i - 3 xor 0 and !$q; "
      "$n += $i * 2; $t |= $i; $m -= 1; $d /= 2; $p *= 3; $o %= 7; } "
      "$r | $q | $x | \",\" | $n | $t | $m | $d | $p | $o | \",\" | $new1 | $new2",
      // The side not run still makes its variables, which a called script then finds (each
      // variable made leaves the slots to find theirs again: the lone reads find them).
      "$r = 0; $i = 0; for ($k in 1 to 3) { $r; $i; $r = $i > 5 and $new > 0; } $g = \"$new = 5;\"; $g(); $new",
      "$a = 3; for ($i in 1 to 3) { if ($i == 3) { $a = \"x\"; } $a += 1; } $a",
      "$a = 3; for ($i in 1 to 3) { $a /= $i - 2; } $a",
      "$a = {1, 2}; for ($i in 1 to 3) { $b = $i > 1 and $a; $c = $a or 0; $a += $i; } $a | $b | $c",
      "$s = \"ab\"; for ($i in 1 to 3) { $s |= $s; $s |= $i > 1; } $s",
      "$f = \"$n = $params[0]; if ($n < 2) { return($n); } return($f($n - 1) + $f($n - 2));\"; "
      "$r = $f(12); for ($i in 1 to 2) { $r = $r + $i; } $r",
  };
  for (const char* script : scripts) {
    std::string outcomes[2];
    for (int walk = 0; walk < 2; ++walk) {
      // The first outcome comes from the compiled run, the second from the walk. The log is
      // emptied before each, so an outcome holds only its own reports.
      SetScriptRunsByWalk(walk == 1);
      m_log->Clear();
      IScriptObject* result = nullptr;
      const int rc = m_engine->Execute(W8(script), &result, nullptr, nullptr, nullptr);
      // Return code, result and log are joined into one text, so a difference in any of them fails
      // the comparison. A failed run may leave no result, which is why the pointer is tested here
      // and before the release.
      outcomes[walk] = std::to_string(rc) + " " + (result ? TextOf(result) : "(none)") + "\n" + m_log->All();
      if (result) result->Release();
    }
    // The switch is set by a free function and not through the engine of this test, so leaving it
    // on could make later tests run by the walk.
    SetScriptRunsByWalk(false);
    EXPECT_EQ(outcomes[0], outcomes[1]) << script;
  }
}

TEST_F(ScriptInterpreterTest, CallsInARunEachGetTheirOwnArguments) {
  // A native that keeps what it was called with: every call of the loop
  // handed it arguments and params of their own.
  static std::vector<QorPtr<IScriptObject>> kept;
  // The list is static so that the function below can reach it without captures, and may still
  // hold entries if an earlier run of the test stopped halfway.
  kept.clear();
  QorPtr<IScriptObject> tool = Container("tool");
  // Keep keeps its params, KeepArguments its arguments object.
  const char* names[] = {"Keep", "KeepArguments"};
  for (int32_t selector = 0; selector < 2; ++selector) {
    AsContainer(tool)->RegisterMethod(
        W8(names[selector]), Text(), false,
        [](ScriptCallContext* call) {
          IScriptObject* what = call->selector == 0 ? call->params : call->arguments;
          // The call only lends its objects. The added reference is the one the smart pointer in
          // the list takes over and gives back when the list is cleared.
          what->AddRef();
          kept.emplace_back(what);
          return 0;
        },
        tool.Get(), 0, selector);
  }
  m_engine->RegisterGlobal(tool.Get(), Text());
  // The loop variable keeps the value of the last pass, so $i reads 3 afterwards and not 4.
  EXPECT_EQ(Value("for ($i in 1 to 3) { :tool.Keep($i + 0, \"x\"); :tool.Name(); } $i"), "3") << m_log->All();
  EXPECT_EQ(Value("for ($i in 4 to 5) { :tool.KeepArguments($i * 1); }"), "");
  // Three calls of Keep and two of KeepArguments make five. The test must stop here if the count
  // is off, as the lines below index the list directly.
  ASSERT_EQ(kept.size(), 5u);
  // Had the loop reused one params array, all three entries would show the last pass, "{3,x}",
  // instead of "{1,x}", "{2,x}" and "{3,x}".
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TextOf(kept[static_cast<size_t>(i)].Get()), "{" + std::to_string(i + 1) + ",x}");
  for (int i = 3; i < 5; ++i) {
    IScriptObject* params = nullptr;
    ASSERT_TRUE(kept[static_cast<size_t>(i)]->GetChild(W8("params"), &params, false));
    EXPECT_EQ(TextOf(params), "{" + std::to_string(i + 1) + "}");
    params->Release();
  }
  // The static list would otherwise hold the script objects beyond the end of this test.
  kept.clear();
  m_engine->UnregisterGlobal(W8("tool"));
  // A callee that gives its params a child leaves them to itself.
  EXPECT_EQ(Value("$g = \"$params.mark = 1; return($params[0]);\"; $h = \"return($params.DoesChildExist(\\\"mark\\\"));\"; "
                  "$g(1) | $h() | $g(2) | $h()"),
            "1020");
}

TEST_F(ScriptInterpreterTest, ErrorsInKeptUntakenBranchesAreRaisedEachRun) {
  const std::string script = ":user.e = 1; if (:user.e == 2) { $x = ; } else { :user.e = 3; }";
  // The second round runs the same text again, when a parsed form may already be kept; the report
  // has to be the same to the letter, marker included.
  for (int run = 0; run < 2; ++run) {
    m_log->Clear();
    EXPECT_EQ(Run(script), kErrInvalidParameter);
    EXPECT_EQ(m_log->All(),
              "Error in script: \n:user.e = 1; if (:user.e == 2) { $x = ;<--- (!!!!) } else { :user.e = 3; }\n"
              "\tI don't know what to do with this token! - ;\nError occured in:unnamed script()\n")
        << "run " << run;
    // The assignment before the if has run, while the else block has not: the error is raised on
    // passing the untaken block that comes first. A 3 here would mean that the error was missed.
    EXPECT_EQ(Value(":user.e"), "1");
  }
}

// The error report ----------------------------------------------------------

TEST_F(ScriptInterpreterTest, TheReportOfAnEventScriptIsExact) {
  QorPtr<IScriptObject> window = Container("main");
  window->Attach(nullptr);
  QorPtr<IScriptObject> onClick = Value("OnClick", "$a = ; $b = 1;");
  AsContainer(window)->AddChild(onClick.Get());
  Text handle;
  // The handle is asked from the window at run time and built into the expected text below, since
  // it is not a fixed value.
  window->GetValue(handle);
  m_log->Clear();
  EXPECT_EQ(Run("$a = ; $b = 1;", nullptr, window.Get(), onClick.Get()), kErrInvalidParameter);
  // The excerpt, the message and the place are one entry, not three, so a reader of the log gets
  // them together. The test stops here on another count because the next lines take entry 0.
  ASSERT_EQ(m_log->Entries().size(), 1u);
  EXPECT_EQ(m_log->Entries()[0].level, 7);
  EXPECT_EQ(m_log->Entries()[0].text,
            "Error in script: \n$a = ;<--- (!!!!) $b = 1;\n\tI don't know what to do with this "
            "token! - ;\nError occured in:main.OnClick() -- " +
                N(handle) + "\n");
  window->Detach(nullptr);
}

TEST_F(ScriptInterpreterTest, ReportsOfNestedCallsArgumentsAndExcerpts) {
  m_log->Clear();
  EXPECT_EQ(Run("$b = \"$q = ;\"; $b(1, \"x\");"), kErrInvalidParameter);
  const auto entries = m_log->Entries();
  // The failing inner script reports first and its caller adds a line after it. The inner place
  // names the variable that was called along with its arguments, "b(1,x)".
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text,
            "Error in script: \n$q = ;\n\tI don't know what to do with this token! - ;\n"
            "Error occured in:b(1,x) -- #NULL\n");
  EXPECT_EQ(entries[1].text, "Called from : unnamed script()\n");

  // Position 100 lies past the end of the text, so no marker is put in. The lines are indented
  // anew in steps of three spaces, and the tab of the source does not survive.
  EXPECT_EQ(N(ScriptErrorExcerpt(W8("a\n{\n\tb\n}\nc"), 100)), "a\n   {\n      b\n      }\n   c");
  // The position counts the characters that stand before the marker, here just the "a".
  EXPECT_EQ(N(ScriptErrorExcerpt(W8("abc"), 1)), "a<--- (!!!!)bc");
  EXPECT_EQ(ErrorOf("$x = "), "I don't know what to do with this token! - ");
  EXPECT_EQ(m_log->All().find("<---"), std::string::npos);  // an error at the end shows no marker
}

TEST_F(ScriptInterpreterTest, SecretValuesStayOutOfReports) {
  // The arguments object is built by hand, with a child named params, so that one element can
  // carry the secret mark; the scripts below then see it as $params[0].
  QorPtr<IScriptObject> args = Container("args");
  QorPtr<IScriptObject> params(NewScriptValue());
  params->SetName(W8("params"));
  QorPtr<IScriptObject> secret = Value("", "hunter2");
  AsScriptData(secret.Get())->SetMarks(kScriptMarkSecret);
  AsScriptData(params.Get())->AppendElement(secret.Get());
  AsContainer(args)->AddChild(params.Get());
  m_log->Clear();
  EXPECT_EQ(m_engine->Execute(W8("$x = ;"), nullptr, nullptr, args.Get(), nullptr), kErrInvalidParameter);
  EXPECT_EQ(m_log->All().find("hunter2"), std::string::npos);
  EXPECT_NE(m_log->All().find("unnamed script((secret))"), std::string::npos);
  // A secret used as an index is not named by the missing-member line.
  m_log->Clear();
  EXPECT_EQ(m_engine->Execute(W8("$a = {x: 1}; $a[$params[0]];"), nullptr, nullptr, args.Get(), nullptr),
            kErrInvalidParameter);
  EXPECT_EQ(m_log->All().find("hunter2"), std::string::npos);
  // The first entry is the line of the failed lookup itself. It quotes the index it was given, so
  // it needs the same masking as the argument list.
  EXPECT_EQ(m_log->Entries().at(0).text, "a: No array value named <(secret)>.\n");
}

// Guards ---------------------------------------------------------------------

TEST_F(ScriptInterpreterTest, GuardsEndRunawayScriptsAndTheThreadRunsAgain) {
  EXPECT_EQ(ErrorOf("$f = \"$f();\"; $f();"), "Script recursed too deep");
  // A plain script must work right after the failure, which shows that the depth was counted back
  // down as the nested calls were left.
  EXPECT_EQ(Value("1 + 1"), "2");
  // Nesting inside one script counts towards the depth too, not only calls. Each open parenthesis
  // would otherwise use more of the native stack. In the next case the braces are never closed,
  // yet the depth is reported first.
  EXPECT_EQ(ErrorOf(std::string(100000, '(') + "1" + std::string(100000, ')')), "Script recursed too deep");
  EXPECT_EQ(ErrorOf(std::string(100000, '{') + "1"), "Script recursed too deep");
  EXPECT_EQ(Value("1 + 2"), "3");
  // A small budget makes the endless loop end quickly. The loop with an empty body must be charged
  // as well, and a step of 0.0000001 from 0 to 1 would take about ten million passes, far beyond
  // 10000.
  m_engine->SetStepBudget(10000);
  EXPECT_EQ(ErrorOf("while (1) { }"), "Script exceeded its step budget.");
  EXPECT_EQ(ErrorOf("for ($i in 0 to 1 step 0.0000001) { }"), "Script exceeded its step budget.");
  // This follows two scripts that used up their budget, so it passes only if each run starts with
  // a full one; its hundred passes fit easily.
  EXPECT_EQ(Value("$n = 0; while ($n < 100) { $n++; } $n"), "100");
  m_engine->SetStepBudget(ScriptEngine::kDefaultStepBudget);
}

TEST_F(ScriptInterpreterTest, BaseObjectMethods) {
  QorPtr<IScriptObject> box = Container("box");
  QorPtr<IScriptObject> one = Container("one"), two = Container("two");
  AsContainer(box)->AddChild(one.Get());
  AsContainer(box)->AddChild(two.Get());
  AsContainer(box)->AddChild(Value("m", "1").Get());
  AsContainer(box)->RegisterMethod(
      W8("Fn"), Text(), false, [](ScriptCallContext*) { return 0; }, box.Get(), 0, 0);
  m_engine->RegisterGlobal(box.Get(), Text());
  // Methods, containers and values are listed apart: Fn under Funcs, one and two under Children, m
  // under Members. Built-in methods count as children when asked for by name, so "Name" exists
  // although box was given no such child.
  const ValueCase cases[] = {
      {":box.Funcs()", "{Fn}"},
      {":box.Children()", "{one,two}"},
      {":box.Members()", "{m}"},
      {":box.DoesChildExist(\"Name\")", "1"},
      {":box.DoesChildExist(\"zz\")", "0"},
      {":box.Version()", "0"},
      {":math.Version()", "10000"},
      {":box.ObjectType()", ""},
      {":math.ObjectType()", "Script Math Object"},
      {":box.Fn.Version()", "0"},
      {":app.Name.Version()", "10000"},
      {"$v = :app; $v.Name()", "app"},
      {"\"x\".IsScalar() | {1}.IsArray() | {1}.IsScalar()", "truetruefalse"},
      {"{1, 2}.IsValidIndex(\"1\") | {1}.IsValidIndex(\"3\")", "truefalse"},
      {"$n = 0; :box.BroadcastScript(\":user.count = :user.count + 1;\"); :user.count", "3"},
  };
  // The broadcast case adds to this counter, so it has to be set to 0 before the table runs.
  Value(":user.count = 0;");
  ExpectValues(cases, std::size(cases));
  EXPECT_EQ(Value(":user.count"), "3");  // the box and its two containers
  const ValueCase funcs[] = {{"$d = 1; $d.Funcs().ArraySize() > 10", "1"}};
  ExpectValues(funcs, std::size(funcs));
  const ErrorCase errors[] = {
      {"\"x\".ArraySize()", "Function call ArraySize failed"},
      {":box.DoesChildExist()", "Function call DoesChildExist failed"},
  };
  ExpectErrors(errors, std::size(errors));
  m_log->Clear();
  Run("\"x\".ArraySize()");
  // The method logs its own reason before the interpreter reports the failed call, which is the
  // message the table above expects for the same script.
  EXPECT_EQ(m_log->Entries().at(0).text, "ArraySize: This function can only operate on an array.\n");
  m_engine->UnregisterGlobal(W8("box"));
}
