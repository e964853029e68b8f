#include "zml/script/ScriptForms.h"

#include "zml/script/ScriptTokenizer.h"

namespace {

using T = ScriptTokenType;
using Kind = ScriptFormNode::Kind;

// A form is read by the walk's own grammar, level by level, and gives up on
// anything outside it; the limits keep the reading of a hostile text short.
constexpr size_t kMaxNodes = 64;
constexpr uint32_t kMaxNesting = 16;

}  // namespace

bool ScriptIsAssignment(T type) {
  switch (type) {
    case T::kAssign:
    case T::kPlusAssign:
    case T::kMinusAssign:
    case T::kTimesAssign:
    case T::kDivideAssign:
    case T::kModuloAssign:
    case T::kConcatAssign:
      return true;
    default:
      return false;
  }
}

bool ScriptIsLogical(T type) { return type == T::kAnd || type == T::kOr || type == T::kXor; }
bool ScriptIsMultiplying(T type) { return type == T::kTimes || type == T::kDivide || type == T::kModulo; }

bool ScriptIsComparison(T type) {
  return type == T::kEqual || type == T::kNotEqual || type == T::kGreater || type == T::kGreaterEqual ||
         type == T::kLess || type == T::kLessEqual;
}

bool ScriptMayStartAfter(T type) {
  if (ScriptIsAssignment(type)) return true;
  switch (type) {
    case T::kSemicolon:
    case T::kLBrace:
    case T::kRBrace:
    case T::kLParen:
    case T::kComma:
    case T::kLBracket:
    case T::kIn:
    case T::kTo:
    case T::kStep:
    case T::kLabel:
      return true;
    default:
      return false;
  }
}

ScriptTokenType ScriptTokenCursor::Type(size_t ahead) const {
  const size_t at = m_at + ahead;
  return at < m_tokens.size() ? m_tokens[at].type : T::kEnd;
}

const ScriptToken& ScriptTokenCursor::Cur() const { return m_tokens[m_at]; }

bool ScriptTokenCursor::ElementAtLiteral(double* position) const {
  if (Type(1) != T::kLBracket || Type(2) != T::kLiteral || Type(3) != T::kRBracket || ScriptIsPostfix(Type(4)))
    return false;
  const ScriptToken& literal = m_tokens[m_at + 2];
  *position = literal.number;
  return literal.exact && literal.number >= 0 && literal.number <= 0x7FFFFFFF;
}

namespace {

bool IsAdditive(T type) { return type == T::kPlus || type == T::kMinus; }

class Reader : ScriptTokenCursor {
 public:
  Reader(const std::vector<ScriptToken>& tokens, ScriptForms* forms, size_t start)
      : ScriptTokenCursor(tokens, start), m_forms(forms), m_firstNode(forms->nodes.size()) {}

  // The form at the start, added to the list; false (nothing added) when
  // the expression there is not one, or is a lone variable or literal, which
  // the walk reads as quickly.
  bool Read() {
    int32_t root = -1;
    if (!Logical(true, &root) || m_forms->nodes[static_cast<size_t>(root)].kind == Kind::kExact ||
        m_forms->nodes[static_cast<size_t>(root)].kind == Kind::kVariable) {
      m_forms->nodes.resize(m_firstNode);
      return false;
    }
    ScriptForm form;
    form.root = root;
    form.end = static_cast<int32_t>(m_at);
    form.depth = m_deepest;
    m_forms->forms.push_back(form);
    return true;
  }

 private:
  bool Add(const ScriptFormNode& node, int32_t* index) {
    if (m_forms->nodes.size() - m_firstNode >= kMaxNodes) return false;
    *index = static_cast<int32_t>(m_forms->nodes.size());
    m_forms->nodes.push_back(node);
    return true;
  }
  bool Binary(Kind kind, T op, int32_t a, int32_t b, int32_t* index) {
    ScriptFormNode node;
    node.kind = kind;
    node.op = op;
    node.a = a;
    node.b = b;
    return Add(node, index);
  }
  // Levels of the walk's depth guard around what is read inside.
  bool Enter(uint32_t levels) {
    if (m_nesting == kMaxNesting) return false;
    ++m_nesting;
    m_depth += levels;
    if (m_depth > m_deepest) m_deepest = m_depth;
    return true;
  }
  void Leave(uint32_t levels) {
    --m_nesting;
    m_depth -= levels;
  }

  // An assignment only as the whole form: what the walk assigns inside an
  // expression is read by a form of its own, where that starts.
  bool Logical(bool whole, int32_t* index) {
    if (whole && Type() == T::kVariable && Cur().slot >= 0 && ScriptIsAssignment(Type(1))) {
      ScriptFormNode node;
      node.kind = Kind::kAssign;
      node.op = Type(1);
      node.slot = Cur().slot;
      m_at += 2;
      if (!Enter(1)) return false;
      const bool read = Logical(false, &node.a);
      Leave(1);
      return read && Add(node, index);
    }
    return Level(Kind::kLogical, ScriptIsLogical, &Reader::Comparison, index);
  }

  // One level of the walk: operands of the level below, joined left to right by the level's operators.
  bool Level(Kind kind, bool (*isOperator)(T), bool (Reader::*below)(int32_t*), int32_t* index) {
    if (!(this->*below)(index)) return false;
    while (isOperator(Type())) {
      const T op = Type();
      ++m_at;
      int32_t right = -1;
      if (!(this->*below)(&right) || !Binary(kind, op, *index, right, index)) return false;
    }
    return true;
  }
  bool Comparison(int32_t* index) { return Level(Kind::kCompare, ScriptIsComparison, &Reader::Additive, index); }
  bool Additive(int32_t* index) {
    return Level(Kind::kArithmetic, IsAdditive, &Reader::Multiplicative, index) && Type() != T::kConcat;
  }

  // The walk applies a chain of minus and not to the whole product after it.
  bool Multiplicative(int32_t* index) {
    bool negate = false, invert = false;
    m_at = ScriptPrefixChain(m_tokens.data(), m_at, &negate, &invert);
    if (!Level(Kind::kArithmetic, ScriptIsMultiplying, &Reader::Primary, index)) return false;
    if (!negate && !invert) return true;
    ScriptFormNode node;
    node.kind = Kind::kUnary;
    node.negate = negate;
    node.invert = invert;
    node.a = *index;
    return Add(node, index);
  }

  bool Primary(int32_t* index) {
    ScriptFormNode node;
    switch (Type()) {
      case T::kLiteral:
        if (!Cur().exact || ScriptIsPostfix(Type(1))) return false;
        node.kind = Kind::kExact;
        node.number = Cur().number;
        ++m_at;
        return Add(node, index);
      case T::kVariable:
        if (Cur().slot < 0) return false;
        node.slot = Cur().slot;
        if (Type(1) == T::kLBracket) {
          if (!ElementAtLiteral(&node.number)) return false;
          node.kind = Kind::kElement;
          if (!Enter(1)) return false;
          Leave(1);
          m_at += 4;
          return Add(node, index);
        }
        if (ScriptIsPostfix(Type(1))) return false;
        node.kind = Kind::kVariable;
        ++m_at;
        return Add(node, index);
      case T::kLParen: {
        ++m_at;
        if (!Enter(2)) return false;
        const bool read = Logical(false, &node.a);
        Leave(2);
        if (!read || Type() != T::kRParen) return false;
        ++m_at;
        if (ScriptIsPostfix(Type())) return false;
        node.kind = Kind::kParens;
        return Add(node, index);
      }
      default:
        return false;
    }
  }

  ScriptForms* m_forms;
  const size_t m_firstNode;
  uint32_t m_nesting = 0, m_depth = 0, m_deepest = 0;
};

}  // namespace

size_t ScriptPrefixChain(const ScriptToken* tokens, size_t at, bool* negate, bool* invert) {
  for (;; ++at) {
    if (tokens[at].type == T::kMinus)
      *negate = !*negate;
    else if (tokens[at].type == T::kNot)
      *invert = !*invert;
    else
      return at;
  }
}

ScriptForms BuildScriptForms(const std::vector<ScriptToken>& tokens) {
  ScriptForms forms;
  forms.at.assign(tokens.size(), -1);
  bool any = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0 && !ScriptMayStartAfter(tokens[i - 1].type)) continue;
    if (!Reader(tokens, &forms, i).Read()) continue;
    forms.at[i] = static_cast<int32_t>(forms.forms.size() - 1);
    any = true;
  }
  if (!any) forms.at.clear();  // a list without forms keeps no table
  return forms;
}
