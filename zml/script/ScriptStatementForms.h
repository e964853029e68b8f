// ScriptStatementForms: the statement lists of a token list read once into
// entries the interpreter runs without the walk's dispatch, and the
// assignments of numbers among them read into flat programs.
//
// A list (the whole text, or a block after its "{") is cut into statements
// by the nesting of its parentheses, brackets and braces: an expression
// statement ends at the first ";" outside them, a control statement after
// its blocks. Each entry tells the interpreter what the walk would do there:
//   kEmpty       a lone ";"
//   kExpression  an expression and its ";" (the walk reads the expression)
//   kCall        :name.name(arguments); a method of a global object
//   kNumber      $v = numbers; where the whole right side is arithmetic on
//                variables and exact literals: a program of steps
//   kControl     if, while, for, foreach or return, run by the walk
//   kRest        the rest of the list is read by the walk (a statement the
//                cut cannot place: no ";" where one is due, an unbalanced
//                group, a lone "}" ...)
// The cut only proposes: the interpreter checks after each entry that the
// walk's reading ended where the entry says, and else goes on with the walk
// from where it stands, so a text the cut misreads runs as the walk runs it.
//
// A program is the right side's numbers in postfix order, computed as the
// forms compute integral results (ScriptForms.h): it applies only while
// every variable reads as a number and every result is exact; anywhere else
// the statement is read as the form or by the walk, before anything changed.
//
// Threading: made with the token list and never changed.
#pragma once

#include <cstdint>
#include <vector>

enum class ScriptTokenType : int;
struct ScriptToken;
struct ScriptForms;

// A program longer than this is left to the form: its numbers are kept on a
// fixed stack while it runs.
constexpr int32_t kMaxScriptProgram = 32;

struct ScriptNumberStep {
  enum class Kind : uint8_t { kExact, kVariable, kArithmetic };
  Kind kind = Kind::kExact;
  ScriptTokenType op{};  // kArithmetic: + - * / %
  int32_t slot = -1;     // kVariable
  double number = 0;     // kExact
};

struct ScriptStatementEntry {
  enum class Kind : uint8_t { kEmpty, kExpression, kCall, kNumber, kControl, kRest };
  Kind kind = Kind::kRest;
  int32_t start = 0;      // the statement's first token
  int32_t semicolon = 0;  // kExpression, kCall, kNumber: the ";" that ends it
  int32_t next = 0;       // the first token after the statement
  // kNumber: the assigned variable's slot, the program's steps, and the
  // levels of the depth guard its form would enter.
  int32_t slot = -1;
  int32_t program = 0, steps = 0;
  uint32_t depth = 0;
};

struct ScriptStatementList {
  int32_t first = 0, count = 0;  // entries
  int32_t end = 0;               // the "}" or end token that ends the list
};

struct ScriptStatementForms {
  std::vector<ScriptStatementEntry> entries;
  std::vector<ScriptNumberStep> steps;
  std::vector<ScriptStatementList> lists;
  // For each token, the list that starts there (the first token, and each
  // token after a "{"), or -1.
  std::vector<int32_t> at;
};

ScriptStatementForms BuildScriptStatementForms(const std::vector<ScriptToken>& tokens, const ScriptForms& forms);
