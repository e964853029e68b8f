// ScriptCode: the expressions of a token list read once into trees of
// nodes the interpreter runs by a switch over their kinds instead of
// walking their tokens, where an expression starts (where the walk's
// EvalLogical would read it).
//
// Unlike a form (ScriptForms.h), a tree may hold anything: calls of script
// values, method calls on global objects and assignments run as nodes; any
// primary the tree does not cover (a text literal, an array literal, a
// name, a member path, an increment ...) is a kWalk node that the walk
// reads from its first token, at the level of the depth guard where the
// walk would read it. So a tree never gives up halfway: every node does
// what the walk does at its tokens, by its own quick way where that
// applies (numbers, variables the slots hold, a call site as it was) and by
// the walk's own operations on values everywhere else, raising the walk's
// messages with the position the walk would stand at.
//
// Depth: every node knows the levels of the depth guard the walk would have
// entered when it starts to read the node (its depth, counted from the
// level outside the expression's EvalLogical); a tree records the most
// levels any of its own scopes would be entered at (levels), so a run whose
// depth leaves room for them runs the tree without counting, and one that
// does not walks the expression.
//
// Threading: trees are part of their token list, made with it and never
// changed.
#pragma once

#include <cstdint>
#include <vector>

enum class ScriptTokenType : int;
struct ScriptToken;

struct ScriptCodeNode {
  enum class Kind : uint8_t {
    kExact,       // number: an exact literal
    kVariable,    // slot: $name
    kElement,     // slot, number: $name[position], a literal position
    kArithmetic,  // op (+ - * / %), a, b
    kConcat,      // a | b
    kCompare,     // op, a, b
    kLogical,     // op (and, or, xor), a, b
    kUnary,       // a: the product the chain of minus (negate) and not (invert) stands before
    kParens,      // a
    kAssign,      // slot, op (= += ... |=), a: $name op a
    kCall,        // slot, arguments: $name(arguments), a script value called
    kMethod,      // arguments, site: :name.name(arguments), a method of a global object
    kWalk,        // a primary the walk reads from start to end
  };
  Kind kind = Kind::kWalk;
  ScriptTokenType op{};
  bool negate = false, invert = false;
  // The value is only read (an operand of an operator, a value assigned or
  // returned): an element of a light call's arguments may be given as the
  // number it holds, without the element itself.
  bool byValue = false;
  int32_t slot = -1;
  int32_t a = -1, b = -1;
  int32_t first = 0, count = 0;  // kCall, kMethod: the argument nodes in ScriptCode::arguments
  int32_t site = -1;             // kMethod: the number of the call site among the list's
  int32_t start = 0, end = 0;    // the first token and the token after the node
  uint32_t depth = 0;
  double number = 0;
};

// The arguments a call's node takes; a longer list is walked.
constexpr int32_t kMaxScriptCallArguments = 8;

struct ScriptCodeRoot {
  int32_t node = -1;
  uint32_t levels = 0;
};

struct ScriptCode {
  std::vector<ScriptCodeNode> nodes;
  std::vector<int32_t> arguments;
  std::vector<ScriptCodeRoot> roots;
  std::vector<int32_t> at;  // for each token, the root of the tree starting there, or -1
  int32_t sites = 0;        // kMethod call sites
};

ScriptCode BuildScriptCode(const std::vector<ScriptToken>& tokens);
