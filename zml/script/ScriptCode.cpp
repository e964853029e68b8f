#include "zml/script/ScriptCode.h"

#include "zml/script/ScriptForms.h"
#include "zml/script/ScriptTokenizer.h"

namespace {

using T = ScriptTokenType;
using Node = ScriptCodeNode;
using Kind = ScriptCodeNode::Kind;

// A tree is read by the walk's own grammar; the limits keep the reading of a
// hostile text short (a text read at every token where an expression may
// start would otherwise cost the square of its length).
constexpr size_t kMaxNodes = 128;
constexpr size_t kMaxTokensRead = 512;
constexpr uint32_t kMaxNesting = 24;

class Reader : ScriptTokenCursor {
 public:
  Reader(const std::vector<ScriptToken>& tokens, ScriptCode* code, size_t start)
      : ScriptTokenCursor(tokens, start), m_code(code), m_start(start), m_firstNode(code->nodes.size()) {}

  // The tree at the start, its root entered; false (nothing added) when the
  // expression there does not read, or reads as a lone primary the walk
  // takes as quickly (a variable, a literal, a primary it walks anyway).
  bool Read(bool returned) {
    int32_t root = -1;
    // The walk's EvalLogical enters its level outside the tree.
    Enter(0);
    if (!Logical(1, &root) || IsLone(root)) {
      m_code->nodes.resize(m_firstNode);
      m_code->arguments.resize(m_firstArgument);
      m_code->sites = m_firstSite;
      return false;
    }
    if (returned) ByValue(root);
    m_code->roots.push_back({root, m_levels});
    return true;
  }

 private:
  Node& At(int32_t index) { return m_code->nodes[static_cast<size_t>(index)]; }
  bool IsLone(int32_t root) {
    const Kind kind = At(root).kind;
    return kind == Kind::kWalk || kind == Kind::kExact || kind == Kind::kVariable;
  }
  // A level of the depth guard the walk enters at depth d.
  void Enter(uint32_t d) {
    if (d > m_levels) m_levels = d;
  }
  bool Add(Node node, int32_t* index) {
    if (m_code->nodes.size() - m_firstNode >= kMaxNodes || m_at - m_start > kMaxTokensRead) return false;
    node.end = static_cast<int32_t>(m_at);
    *index = static_cast<int32_t>(m_code->nodes.size());
    m_code->nodes.push_back(node);
    return true;
  }
  static Node Make(Kind kind, size_t start, uint32_t d) {
    Node node;
    node.kind = kind;
    node.start = static_cast<int32_t>(start);
    node.depth = d;
    return node;
  }
  // An operand whose value is only read; parentheses pass it on.
  void ByValue(int32_t index) {
    Node& node = At(index);
    node.byValue = true;
    if (node.kind == Kind::kParens) ByValue(node.a);
  }
  bool Nest() { return ++m_nesting <= kMaxNesting; }

  bool Logical(uint32_t d, int32_t* index) {
    if (!Nest()) return false;
    const bool read = Level(d, ScriptIsLogical, &Reader::Comparison, index);
    --m_nesting;
    return read;
  }
  bool Comparison(uint32_t d, int32_t* index) { return Level(d, ScriptIsComparison, &Reader::Additive, index); }
  static bool IsAdditive(T type) { return type == T::kPlus || type == T::kMinus || type == T::kConcat; }
  bool Additive(uint32_t d, int32_t* index) { return Level(d, IsAdditive, &Reader::Multiplicative, index); }

  // One level of the walk: operands of the level below, joined left to
  // right by the level's operators.
  bool Level(uint32_t d, bool (*isOperator)(T), bool (Reader::*below)(uint32_t, int32_t*), int32_t* index) {
    const size_t start = m_at;
    if (!(this->*below)(d, index)) return false;
    while (isOperator(Type())) {
      const T op = Type();
      ++m_at;
      int32_t right = -1;
      if (!(this->*below)(d, &right)) return false;
      Node node = Make(KindOf(op), start, d);
      node.op = op;
      node.a = *index;
      node.b = right;
      ByValue(node.a);
      ByValue(node.b);
      if (!Add(node, index)) return false;
    }
    return true;
  }
  static Kind KindOf(T op) {
    if (ScriptIsLogical(op)) return Kind::kLogical;
    if (ScriptIsComparison(op)) return Kind::kCompare;
    return op == T::kConcat ? Kind::kConcat : Kind::kArithmetic;
  }

  // The walk applies a chain of minus and not to the whole product after it.
  bool Multiplicative(uint32_t d, int32_t* index) {
    const size_t start = m_at;
    bool negate = false, invert = false;
    m_at = ScriptPrefixChain(m_tokens.data(), m_at, &negate, &invert);
    if (!Level(d, ScriptIsMultiplying, &Reader::Primary, index)) return false;
    if (!negate && !invert) return true;
    Node node = Make(Kind::kUnary, start, d);
    node.negate = negate;
    node.invert = invert;
    node.a = *index;
    ByValue(node.a);
    return Add(node, index);
  }

  bool Primary(uint32_t d, int32_t* index) {
    const size_t start = m_at;
    const size_t nodes = m_code->nodes.size(), arguments = m_code->arguments.size();
    const int32_t sites = m_code->sites;
    const uint32_t levels = m_levels;
    if (Covered(d, index)) return true;
    // Anything else the walk reads itself: only its end is needed, and
    // nothing read on the way is kept.
    m_at = start;
    m_code->nodes.resize(nodes);
    m_code->arguments.resize(arguments);
    m_code->sites = sites;
    if (!Nest()) return false;
    const bool read = SkipPrimary();
    --m_nesting;
    m_levels = levels;
    return read && Add(Make(Kind::kWalk, start, d), index);
  }

  // The primaries a node covers, with nothing after them that works on
  // them; false (the reading left where it stopped) for the rest.
  bool Covered(uint32_t d, int32_t* index) {
    const size_t start = m_at;
    const ScriptToken& token = Cur();
    switch (Type()) {
      case T::kLiteral: {
        if (!token.exact || ScriptIsPostfix(Type(1))) return false;
        Node node = Make(Kind::kExact, start, d);
        node.number = token.number;
        ++m_at;
        return Add(node, index);
      }
      case T::kVariable:
        return token.slot >= 0 && Variable(d, index);
      case T::kGlobal:
      case T::kColon:
        return Method(d, index);
      case T::kLParen: {
        Node node = Make(Kind::kParens, start, d);
        ++m_at;
        Enter(d);  // the parenthesis' level, then EvalLogical's
        Enter(d + 1);
        if (!Logical(d + 2, &node.a) || Type() != T::kRParen) return false;
        ++m_at;
        return !ScriptIsPostfix(Type()) && Add(node, index);
      }
      default:
        return false;
    }
  }

  bool Variable(uint32_t d, int32_t* index) {
    const size_t start = m_at;
    Node node = Make(Kind::kVariable, start, d);
    node.slot = Cur().slot;
    const T next = Type(1);
    if (ScriptIsAssignment(next)) {
      node.kind = Kind::kAssign;
      node.op = next;
      m_at += 2;
      Enter(d);  // the right side's EvalLogical
      if (!Logical(d + 1, &node.a)) return false;
      ByValue(node.a);
      return Add(node, index);
    }
    if (next == T::kLBracket) {
      if (!ElementAtLiteral(&node.number)) return false;
      node.kind = Kind::kElement;
      Enter(d);  // the position's EvalLogical
      m_at += 4;
      return Add(node, index);
    }
    if (next == T::kLParen) {
      node.kind = Kind::kCall;
      m_at += 1;
      return Arguments(d, &node) && Add(node, index);
    }
    if (ScriptIsPostfix(next)) return false;
    ++m_at;
    return Add(node, index);
  }

  // :name.name(arguments) and nothing after.
  bool Method(uint32_t d, int32_t* index) {
    if (Type(1) != T::kName || Type(2) != T::kDot || Type(3) != T::kName || Type(4) != T::kLParen) return false;
    Node node = Make(Kind::kMethod, m_at, d);
    m_at += 4;
    if (!Arguments(d, &node)) return false;
    node.site = m_code->sites++;
    return Add(node, index);
  }

  // "(" arguments ")" from the current "(", as EvalCall reads them: its own
  // level, then each argument's EvalLogical; nothing may work on the result.
  bool Arguments(uint32_t d, Node* node) {
    ++m_at;
    Enter(d);
    std::vector<int32_t> read;
    if (Type() != T::kRParen) {
      for (;;) {
        int32_t argument = -1;
        Enter(d + 1);
        if (!Logical(d + 2, &argument) || read.size() >= static_cast<size_t>(kMaxScriptCallArguments)) return false;
        read.push_back(argument);
        if (Type() != T::kComma) break;
        ++m_at;
      }
    }
    if (Type() != T::kRParen) return false;
    ++m_at;
    if (ScriptIsPostfix(Type())) return false;
    node->first = static_cast<int32_t>(m_code->arguments.size());
    node->count = static_cast<int32_t>(read.size());
    m_code->arguments.insert(m_code->arguments.end(), read.begin(), read.end());
    return true;
  }

  // Past a primary with what follows it, as EvalPrimary reads it outside a
  // dry run; false where the walk would raise on the way (the tree is then
  // not made: the walk reports it).
  bool SkipPrimary() {
    while (Type() == T::kIncrement || Type() == T::kDecrement) ++m_at;
    switch (Type()) {
      case T::kLiteral:
      case T::kVariable:
      case T::kName:
      case T::kThis:
      case T::kParent:
        ++m_at;
        break;
      case T::kGlobal:
      case T::kColon:
        if (Type(1) != T::kName) return false;
        m_at += 2;
        break;
      case T::kLParen:
        ++m_at;
        if (!SkipLogical() || Type() != T::kRParen) return false;
        ++m_at;
        break;
      case T::kLBrace:
        do {
          ++m_at;  // the "{" or ","
          if (Type() == T::kLabel) ++m_at;
          if (!SkipLogical()) return false;
        } while (Type() == T::kComma);
        if (Type() != T::kRBrace) return false;
        ++m_at;
        break;
      default:
        return false;
    }
    return SkipPostfixes();
  }
  bool SkipPostfixes() {
    for (;;) {
      if (m_at - m_start > kMaxTokensRead) return false;
      const T type = Type();
      if (type == T::kLParen) {
        ++m_at;
        if (Type() != T::kRParen) {
          for (;;) {
            if (!SkipLogical()) return false;
            if (Type() != T::kComma) break;
            ++m_at;
          }
        }
        if (Type() != T::kRParen) return false;
        ++m_at;
      } else if (type == T::kLBracket) {
        ++m_at;
        if (!SkipLogical() || Type() != T::kRBracket) return false;
        ++m_at;
      } else if (type == T::kDot) {
        if (Type(1) != T::kName && Type(1) != T::kThis && Type(1) != T::kParent) return false;
        m_at += 2;
      } else if (ScriptIsAssignment(type)) {
        ++m_at;
        return SkipLogical();  // the primary ends with its right side
      } else {
        break;
      }
    }
    while (Type() == T::kIncrement || Type() == T::kDecrement) ++m_at;
    return true;
  }
  bool SkipLogical() {
    int32_t ignored = -1;
    return Logical(0, &ignored);
  }

  ScriptCode* m_code;
  const size_t m_start;
  const size_t m_firstNode;
  const size_t m_firstArgument = m_code->arguments.size();
  const int32_t m_firstSite = m_code->sites;
  uint32_t m_nesting = 0;
  uint32_t m_levels = 0;
};

// The expression after "return (" is the return's value: the run that
// returns it gives a copy, so its own value is only read.
bool IsReturned(const std::vector<ScriptToken>& tokens, size_t at) {
  return at >= 2 && tokens[at - 1].type == T::kLParen && tokens[at - 2].type == T::kReturn;
}

}  // namespace

ScriptCode BuildScriptCode(const std::vector<ScriptToken>& tokens) {
  ScriptCode code;
  code.at.assign(tokens.size(), -1);
  bool any = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0 && !ScriptMayStartAfter(tokens[i - 1].type)) continue;
    if (!Reader(tokens, &code, i).Read(IsReturned(tokens, i))) continue;
    code.at[i] = static_cast<int32_t>(code.roots.size() - 1);
    any = true;
  }
  if (!any) code.at.clear();  // a list without trees keeps no table
  return code;
}
