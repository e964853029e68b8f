// ScriptForms: the expressions of a token list that need no walk over their
// tokens, read once into trees when the list is made.
//
// A form covers an expression made only of variables, exact number
// literals, arithmetic, comparisons, the logical operators, unary minus and
// not, parentheses and an element of a variable by a literal position,
// optionally assigned to a variable, plainly or by an operator
// (⟨$s = $s + $i * 2⟩, ⟨$n += 1⟩). The interpreter evaluates a form where an
// expression starts at its first token, the quick way the walk takes for
// such operands (numbers read directly, numbers computed), and hands it back
// to the walk whenever that way does not apply: a variable its slots have
// not found yet, an operand that does not read as a number, an error. A form
// changes nothing before it knows it applies, so the walk then finds the
// expression as it was and reads it, reporting any error at its own token.
//
// Threading: forms are part of their token list, made with it and never
// changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class ScriptTokenType : int;
struct ScriptToken;

struct ScriptFormNode {
  enum class Kind : uint8_t {
    kExact,       // number: an exact literal
    kVariable,    // slot
    kElement,     // slot, number: the element at that position
    kArithmetic,  // op (+ - * / %), a, b
    kCompare,     // op (a comparison), a, b
    kLogical,     // op (and, or, xor), a, b
    kUnary,       // a, with negate and invert as the operator chain before it
    kParens,      // a
    kAssign,      // slot op a: op the assignment's token (=, +=, |= ...)
  };
  Kind kind = Kind::kExact;
  ScriptTokenType op{};
  bool negate = false, invert = false;
  int32_t slot = -1;
  int32_t a = -1, b = -1;  // operands: indexes into the list's nodes
  double number = 0;
};

struct ScriptForm {
  int32_t root = -1;  // index of the top node
  int32_t end = 0;    // the token after the expression
  // The most levels of the depth guard the walk would enter under the
  // expression's own (its parentheses, positions and assigned value).
  uint32_t depth = 0;
};

struct ScriptForms {
  std::vector<ScriptFormNode> nodes;
  std::vector<ScriptForm> forms;
  // For each token, the form starting there, or -1.
  std::vector<int32_t> at;
};

// The forms of a token list, at every token where an expression may start.
ScriptForms BuildScriptForms(const std::vector<ScriptToken>& tokens);

// The operators of the walk's levels, and the tokens after which the walk
// may start an expression.
bool ScriptIsAssignment(ScriptTokenType type);
bool ScriptIsLogical(ScriptTokenType type);
bool ScriptIsComparison(ScriptTokenType type);
bool ScriptIsMultiplying(ScriptTokenType type);
bool ScriptMayStartAfter(ScriptTokenType type);

// A reading position over a token list, for the readers that make forms
// and trees: past the end every token reads as the end.
class ScriptTokenCursor {
 protected:
  ScriptTokenCursor(const std::vector<ScriptToken>& tokens, size_t at) : m_tokens(tokens), m_at(at) {}
  ScriptTokenType Type(size_t ahead = 0) const;
  const ScriptToken& Cur() const;
  // The current variable followed by "[" exact literal "]" and nothing that
  // works on the element: the literal's position.
  bool ElementAtLiteral(double* position) const;

  const std::vector<ScriptToken>& m_tokens;
  size_t m_at;
};

// The chain of minus and not signs from tokens[at], each toggling its flag;
// answers the index of the first token after it.
size_t ScriptPrefixChain(const ScriptToken* tokens, size_t at, bool* negate, bool* invert);
