// ScriptGenerator: random script texts from a seed, for the tests that run
// the same script by its compiled form and by the plain walk and compare
// what they give.
//
// A script mixes what the compiled form treats apart: loops with arithmetic,
// script values calling each other and themselves (bounded, near the depth
// guard and unbounded into it) with arguments of every kind (variables,
// elements, literals, arrays), which they read, write, pass on and keep,
// native calls (the built-in objects', and with natives the test registers
// under :t, its own, also from inside script values), untaken branches that make
// variables, arrays, texts, increments, returns inside blocks and loops,
// and errors of every kind at every point. The generator reads only its own
// 32-bit state, so a seed gives the same text on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace script_generator {

// The generators' choices: a xorshift over their own 32-bit state.
class Choices {
 protected:
  explicit Choices(uint32_t state) : m_state(state) {}
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }
  // A script value's text as a literal: its body's own quotes escaped.
  static std::string Quoted(const std::string& body) {
    std::string q = "\"";
    for (char c : body) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  }

 private:
  uint32_t m_state;
};

class Generator : Choices {
 public:
  // natives: the script may call :t.Echo, :t.Bad and :t.Hold, which the
  // in-process test registers (zscript knows only the built-in objects).
  Generator(uint32_t seed, bool natives) : Choices(seed * 2654435761u + 0x9E3779B9u), m_natives(natives) {}

  std::string Script() {
    // Variables set first, mostly: a script of unset ones fails at once.
    std::string s = Below(5) ? "$a = 1; $b = 2; $c = {1, 2, 3}; $s = \"x\"; $n = 0; $x = 3; $i = 0; " : "";
    if (Below(3)) s += "$r = " + Quoted(kSum) + "; ";
    if (Below(4)) s += Definition("$f") + " ";
    if (Below(2)) s += Definition("$g") + " ";
    if (Below(2)) s += "$p = " + Quoted(ParamsStatement() + " " + ParamsStatement()) + "; ";
    const int n = 2 + Below(6);
    for (int i = 0; i < n; ++i) s += Statement(0) + " ";
    if (Below(3) == 0) s += Expression(0);
    return s;
  }

 private:
  // Mostly the variables that hold numbers: a script whose first operation
  // fails tells little.
  std::string Variable() {
    static const char* const kNames[] = {"$a", "$b", "$n", "$i", "$x", "$a", "$b", "$n", "$x", "$c", "$s", "$params"};
    return Pick(kNames);
  }
  std::string Array() { return Below(4) ? "$c" : Variable(); }
  static constexpr const char* kSum = "if ($params[0] < 1) { return(0); } return($params[0] + $r($params[0] - 1));";
  std::string Number() {
    static const char* const kNumbers[] = {"0",  "1", "2", "3", "7", "10", "2.5", "-1", "0.1", "9007199254740993",
                                           "1e3"};
    return Pick(kNumbers);
  }
  std::string Text() {
    static const char* const kTexts[] = {"\"x\"", "\"7\"", "\"7\"", "\"1.50\"", "\"\"", "\"#00000001\""};
    return Pick(kTexts);
  }

  std::string Call(int depth) {
    static const char* const kCallees[] = {"$f", "$g", "$r", "$r", "$r", "$d", "$e", "$p"};
    std::string s = std::string(Pick(kCallees)) + "(";
    const int n = Below(5) ? 1 + Below(2) : 0;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + Argument(depth + 1);
    return s + ")";
  }
  // An argument: a variable (the callee's $params[k] is the variable
  // itself), an element, a literal, an array, a number or an expression.
  std::string Argument(int depth) {
    switch (Below(8)) {
      case 0:
        return Variable();
      case 1:
        return Array() + "[" + std::to_string(Below(3)) + "]";
      case 2:
        return Text();
      case 3:
        return "{" + Number() + ", " + Variable() + "}";
      case 4:
        return Number();
      default:
        return Expression(depth);
    }
  }
  // What a script value does with its arguments: reads them as numbers,
  // passes them on, writes into them, keeps them in arrays.
  std::string ParamsStatement() {
    const std::string k = "$params[" + std::to_string(Below(3)) + "]";
    switch (Below(12)) {
      case 0:
        return k + " = " + Number() + ";";
      case 1:
        return k + " += 1;";
      case 2:
        return k + "++;";
      case 3:
        return "$f(" + k + ");";
      case 4:
        return "$p(" + k + ", (" + k + "));";
      case 5:
        return "$q = {" + k + ", 1};";
      case 6:
        return "return(" + k + ");";
      case 7:
        return "return(" + k + " * 2 - " + k + ");";
      case 8:
        return "if (" + k + " < 3) { return(" + k + " + 1); }";
      case 9:
        return "$q = " + k + " | " + k + ";";
      case 10:
        return m_natives ? ":t.Echo(" + k + ");" : ":math.Power(" + k + ", 2);";
      default:
        return "$n = " + k + " + $n;";
    }
  }
  std::string Native(int depth) {
    int k = Below(m_natives ? 12 : 9);
    if (k == 5 && Below(3)) k = 0;  // a missing object now and then
    if (k >= (m_natives ? 9 : 6)) k = Below(5) == 0 ? 2 : 0;
    const std::string arg = Expression(depth + 1);
    switch (k) {
      case 0:
        return ":math.Power(" + arg + ", 2)";
      case 1:
        return ":math.Truncate(" + arg + ")";
      case 2:
        return Array() + ".ArraySize()";
      case 3:
        return Variable() + ".IsArray()";
      case 4:
        return ":console.Write(" + arg + ")";
      case 5:
        return ":nothing.Here(" + arg + ")";
      case 6:
        return ":t.Echo(" + arg + ", " + Variable() + ")";
      case 7:
        return ":t.Bad(" + arg + ")";
      default:
        return ":t.Hold(" + arg + ")";
    }
  }
  std::string Primary(int depth) {
    if (depth > 3) return Below(2) ? Number() : Variable();
    switch (Below(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return Number();
      case 4:
        return Text();
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
        return Variable();
      case 10:
        return Array() + "[" + std::to_string(Below(3)) + "]";
      case 11:
        return "(" + Expression(depth + 1) + ")";
      case 12:
        return "{" + Expression(depth + 1) + ", x: " + Expression(depth + 1) + "}";
      case 13:
      case 14:
      case 15:
        return Call(depth);
      case 16:
      case 17:
        return Native(depth);
      case 18:
        return Variable() + (Below(2) ? "++" : "--");
      default:
        return Below(2) ? "-" + Primary(depth + 1) : "!" + Primary(depth + 1);
    }
  }
  std::string Expression(int depth) {
    static const char* const kOperators[] = {" + ", " + ", " - ",  " - ",  " * ",  " * ",   " / ",  " % ",  " | ",
                                             " < ", " < ", " >= ", " == ", " != ", " and ", " or ", " xor "};
    std::string s = Primary(depth);
    const int n = depth > 2 ? 0 : Below(3);
    for (int i = 0; i < n; ++i) s += Pick(kOperators) + Primary(depth + 1);
    return s;
  }
  std::string Block(int depth) {
    std::string s = "{ ";
    const int n = Below(3) + (depth > 1 ? 0 : 1);
    for (int i = 0; i < n; ++i) s += Statement(depth + 1) + " ";
    return s + "}";
  }
  // A statement with its ending; now and then a fault of syntax or of
  // meaning, which either run reports alike.
  std::string Statement(int depth) {
    if (depth > 2) return Variable() + " = " + Expression(2) + ";";
    switch (Below(28)) {
      case 0:
      case 1:
      case 2:
        return Variable() + " = " + Expression(depth) + ";";
      case 3: {
        static const char* const kOps[] = {" += ", " -= ", " *= ", " |= ", " /= ", " %= "};
        return Variable() + Pick(kOps) + Expression(depth) + ";";
      }
      case 4:
        return Variable() + "++;";
      case 5:
      case 6: {
        std::string s = "if (" + Expression(depth) + ") " + Block(depth);
        if (Below(2)) s += " else if (" + Expression(depth) + ") " + Block(depth);
        if (Below(2)) s += " else " + Block(depth);
        return s;
      }
      case 7:
      case 8: {
        static const char* const kBounds[] = {"0", "1", "2", "3", "-1", "2.5", "$n", "\"x\""};
        static const char* const kSteps[] = {"1", "2", "-1", "0.5", "0", "$i"};
        std::string s = std::string("for (") + Variable() + " in " + Pick(kBounds) + " to " + Pick(kBounds);
        if (Below(3) == 0) s += std::string(" step ") + Pick(kSteps);
        return s + ") " + Block(depth);
      }
      case 9:
        return "$w = 0; while ($w < " + std::to_string(Below(4)) + ") { $w = $w + 1; " + Statement(depth + 1) + " }";
      case 10:
        return "foreach (" + Variable() + " in " + Array() + ") " + Block(depth);
      case 11:
        return Below(2) ? "return(" + Expression(depth) + ");" : "return;";
      case 12:
      case 13:
        return Call(depth) + ";";
      case 14:
        return Native(depth) + ";";
      case 15:
      case 16:
        return depth == 0 ? Definition(Below(2) ? "$f" : "$g") : Variable() + " = " + Expression(depth) + ";";
      case 17: {
        if (Below(2)) return Variable() + " = " + Expression(depth) + ";";
        static const char* const kFaults[] = {"$a = 1 + ;",
                                              "$a = 1 $b = 2;",
                                              "$a = (1;",
                                              "$a[0] = 1;",
                                              "$b = $a[9];",
                                              "for ($i in 1 to 2 step 0) { }",
                                              "if ($a) $b = 1;",
                                              "$a = $a.Nope;",
                                              "$q = :nope;",
                                              "$a = {1, 2} + 1;",
                                              "foreach ($e in 3) { }",
                                              "$a = @;",
                                              "x = 1;"};
        // A loop without end meets the step budget, which the in-process
        // test keeps small.
        if (m_natives && Below(4) == 0) return "while (1) { $z = $z + 1; }";
        return Pick(kFaults);
      }
      case 18:
        return "$r = " + Quoted(kSum) + ";";
      case 19:
        return "$d = " + Quoted(Below(2) ? "$d($params[0]);" : "$k = $k + 1; return($d());") + ";";
      case 22:
        // Recursion as deep as the depth guard allows, or just past it.
        return "$e = " +
               Quoted("if ($params[0] > " + std::to_string(60 + Below(40)) + ") { return($params[0]); } return($e(" +
                      (Below(2) ? "$params[0] + 1" : "$params[0] + 1, $params[0]") + ") + 1);") +
               ";";
      case 23: {
        std::string body;
        const int n = 1 + Below(3);
        for (int i = 0; i < n; ++i) body += ParamsStatement() + " ";
        return "$p = " + Quoted(body) + ";";
      }
      case 20:
        return Native(depth) + ";";
      default:
        return Variable() + " = " + Variable() + " + " + Number() + ";";
    }
  }
  // A script value: a body of a few statements over $params, which may call
  // the others (and itself).
  std::string Definition(const char* name) {
    std::string body;
    const int n = 1 + Below(3);
    for (int i = 0; i < n; ++i) body += Statement(2) + " ";
    if (Below(2)) body = "if ($params[0] < 2) { return($params[0]); } " + body;
    return std::string(name) + " = " + Quoted(body) + ";";
  }

  bool m_natives;
};

// Scripts of script values calling one another in light frames: arguments
// passed as variables and changed through $params, names made at several
// depths and in the scopes of others ($v.parent.name = ...), untaken
// blocks that name them, texts that change while they run, texts made at
// run time (more of them than a run keeps), and native answers among them.
// Every value's first argument is its depth, so calls end. natives: the
// natives of the in-process tests (:t and :u) take part.
class FrameGenerator : Choices {
 public:
  FrameGenerator(uint32_t seed, bool natives) : Choices(seed * 2246822519u + 0x85EBCA77u), m_natives(natives) {}

  std::string Script() {
    std::string s;
    for (const char* name : {"$a", "$b", "$q", "$u", "$w"})
      if (Below(6)) s += std::string(name) + " = " + std::to_string(Below(4)) + "; ";
    for (const char* name : {"$f", "$g", "$h"}) s += std::string(name) + " = " + Quoted(Body()) + "; ";
    const int n = 3 + Below(5);
    for (int i = 0; i < n; ++i) s += Top() + " ";
    return s + "$a | \",\" | $b | \",\" | $q | \",\" | $u | \",\" | $w";
  }

 private:
  std::string Name() {
    static const char* const kNames[] = {"$a", "$b", "$q", "$u", "$w", "$a", "$q"};
    return Pick(kNames);
  }
  std::string Callee() {
    static const char* const kCallees[] = {"$f", "$g", "$h"};
    return Pick(kCallees);
  }
  // Inside a value: one of its arguments beyond the depth.
  std::string Param() { return "$params[" + std::to_string(1 + Below(2)) + "]"; }
  std::string Operand(bool inside) {
    switch (Below(inside ? 9 : 7)) {
      case 0:
      case 1:
        return std::to_string(Below(10));
      case 2:
        return Below(4) ? "\"0x1F\"" : "\"x\"";
      case 3:
      case 4:
        return Name();
      case 5:
        return m_natives && Below(2) ? ":t.Echo(" + Name() + ")" : ":math.Power(2, " + std::to_string(Below(4)) + ")";
      case 6:
        return "{" + Name() + ", k: " + std::to_string(Below(3)) + "}[" + std::to_string(Below(2)) + "]";
      default:
        return Param();
    }
  }
  std::string Expression(bool inside) {
    static const char* const kOperators[] = {" + ", " - ", " * ", " | ", " | ", " | ", " == ", " and ", " or "};
    std::string s = Operand(inside);
    if (Below(2)) s += Pick(kOperators) + Operand(inside);
    return s;
  }
  // A call: the depth first, then variables (passed as themselves), the
  // value's own arguments, expressions.
  std::string Call(bool inside) {
    std::string s = Callee() + "(" + (inside ? "$params[0] + 1" : "0");
    const int n = Below(32) ? 2 : Below(2);
    for (int i = 0; i < n; ++i) {
      const int k = Below(4);
      s += ", " + (k == 0 ? Name() : k == 1 && inside ? Param() : Expression(inside));
    }
    return s + ")";
  }
  std::string Statement(bool inside, int depth) {
    switch (Below(inside ? 19 : 15)) {
      case 0:
      case 1:
        return Name() + " = " + Expression(inside) + ";";
      case 2:
      case 3:
        return Name() + " = " + Call(inside) + ";";
      case 4:
        return Call(inside) + ";";
      case 5:
        return "if (0) { " + Name() + " = " + Expression(inside) + "; " + (Below(2) ? Call(inside) + "; " : "") + "}";
      case 6: {
        if (depth > 1) return Name() + " = 1;";
        std::string s = "if (" + Expression(inside) + ") { " + Statement(inside, depth + 1) + " }";
        if (Below(2)) s += " else if (" + Expression(inside) + ") { " + Statement(inside, depth + 1) + " }";
        if (Below(2)) s += " else { " + Statement(inside, depth + 1) + " }";
        return s;
      }
      case 7:
        if (depth > 1) return Name() + "++;";
        return "for (" + Name() + " in 1 to " + std::to_string(1 + Below(3)) + ") { " + Statement(inside, depth + 1) +
               " }";
      case 8:
        return Name() + ".parent." + (Name().substr(1)) + " = " + Expression(inside) + ";";
      case 9:
        return "$r = {" + Expression(inside) + ", " + Call(inside) + "};";
      case 10:
        return Callee() + " |= " + Quoted(" " + Name() + " = " + std::to_string(Below(5)) + ";") + ";";
      case 11:
        return "for ($i in 1 to " + std::to_string(1 + Below(12)) + ") { $d = \"return(\" | $i | \" + " +
               std::to_string(Below(3)) + ");\"; " + Name() + " = $d(); }";
      case 12:
        return Name() + " |= " + Expression(inside) + ";";
      case 13:
        return Below(16) ? Name() + " = " + Name() + " + 1;" : Name() + " = ;";
      case 14:
        if (!m_natives) return ":math.Power(2, " + std::to_string(Below(4)) + ");";
        switch (Below(4)) {
          case 0:
            return ":t.Hold(" + Name() + ");";
          case 1:  // every name up the bases of the calling run
            return "$r = :u.Names(); " + Name() + " = $r;";
          case 2:  // a run from the native, over the caller's bases
            return Name() + " = :u.Exec(" + Quoted(Name() + " = " + Name() + " | 1; $z = 1;") + ");";
          default:  // a value called by the native with the native's arguments
            return Name() + " = :u.CallArg(" + Callee() + ", " + (inside ? "$params[0] + 1" : "0") + ", " + Name() +
                   ", 2);";
        }
      case 15:
        return Param() + " = " + Expression(inside) + ";";
      case 16:
        return Param() + (Below(2) ? " |= \"p\";" : "++;");
      case 17:
        return "return(" + Expression(inside) + ");";
      default:
        return "$r = {" + Param() + ", " + Name() + "};";
    }
  }
  std::string Body() {
    std::string s = "if ($params[0] > " + std::to_string(1 + Below(3)) + ") { return(" + Expression(true) + "); } ";
    const int n = 1 + Below(4);
    for (int i = 0; i < n; ++i) s += Statement(true, 0) + " ";
    return s;
  }
  std::string Top() { return Statement(false, 0); }

  bool m_natives;
};

// Scripts of script values that only compute numbers from numbers ($f, $g
// and $h calling one another and themselves), now and then one that is not
// quite such a text: literals, elements of $params (one the call may not
// have), + - * / % (fractions, division by zero, products past 2^53),
// negation, parentheses, else if chains and untaken blocks, calls in
// conditions and in arguments, called from the outermost run at several
// depths. A call's first argument is its fuel, one less at every call, and
// each body ends its recursion when its fuel is spent; a deep script calls
// once per body with much fuel (into the depth guard), a wide one up to
// twice with little.
class NumberGenerator : Choices {
 public:
  explicit NumberGenerator(uint32_t seed) : Choices(seed * 2246822519u + 0x85EBCA6Bu) {}

  std::string Script() {
    m_deep = Below(3) == 0;
    std::string s;
    for (const char* name : {"$f", "$g", "$h"}) s += std::string(name) + " = " + Quoted(Body()) + "; ";
    s += "$o = \"\"; ";
    const int n = 1 + Below(3);
    for (int i = 0; i < n; ++i) {
      const std::string fuel = std::to_string(m_deep ? 20 + Below(60) : Below(8));
      const std::string open(static_cast<size_t>(Below(4)), '('), close(open.size(), ')');
      s += "$o = $o | \",\" | " + open + Callee() + "(" + fuel + Arguments(false) + ")" + close + "; ";
    }
    return s + "$o";
  }

 private:
  std::string Callee() {
    static const char* const kCallees[] = {"$f", "$g", "$h"};
    return Pick(kCallees);
  }
  std::string Leaf() {
    static const char* const kLiterals[] = {"0", "1", "2", "3", "7", "(-4)", "4194304"};
    if (Below(2)) return Below(24) ? Pick(kLiterals) : "2.5";
    return "$params[" + std::to_string(Below(3)) + "]";
  }
  std::string Literal() {
    static const char* const kLiterals[] = {"0", "1", "2", "-3", "5", "4194304", "\"7\""};
    return Pick(kLiterals);
  }
  // A value; calls spends what is left of the body's calls.
  std::string Value(int* calls, int depth) {
    static const char* const kOperators[] = {" + ", " - ", " * ", " + ", " - ", " / ", " % "};
    switch (depth > 2 ? 0 : Below(6)) {
      case 0:
      case 1:
        return Leaf();
      case 2:
      case 3:
        return Value(calls, depth + 1) + Pick(kOperators) + Value(calls, depth + 1);
      case 4:
        return Below(2) ? "-(" + Value(calls, depth + 1) + ")" : "(" + Value(calls, depth + 1) + ")";
      default:
        if (*calls == 0) return Leaf();
        --*calls;
        return Callee() + "($params[0] - 1" + Arguments(true) + ")";
    }
  }
  // The arguments after the fuel: two (of a call in a body, its own
  // elements mostly), now and then fewer.
  std::string Arguments(bool inside) {
    std::string s;
    const int n = Below(8) ? 2 : Below(2);
    for (int i = 0; i < n; ++i) s += ", " + (inside ? Leaf() : Literal());
    return s;
  }
  std::string Condition(int* calls) {
    static const char* const kComparisons[] = {" < ", " > ", " == ", " != ", " <= ", " >= "};
    std::string s = Value(calls, 1);
    if (Below(4)) s += Pick(kComparisons) + Value(calls, 1);
    return s;
  }
  std::string Body() {
    int calls = m_deep ? 1 : 2;
    int none = 0;
    std::string s = "if ($params[0] < 1) { return(" + Value(&none, 1) + "); } ";
    if (Below(2)) {
      s += "if (" + Condition(&calls) + ") { return(" + Value(&calls, 1) + "); }";
      if (Below(2)) s += " else if (" + Condition(&calls) + ") { if (0) { return(" + Value(&none, 1) + "); } }";
      if (Below(3) == 0) s += " else { ; }";
      s += " ";
    }
    s += "return(" + Value(&calls, 0) + ");";
    if (Below(16) == 0) s = "$t = 1; " + s;  // no number function
    return s;
  }

  bool m_deep = false;
};

}  // namespace script_generator
