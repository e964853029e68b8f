#include "zml/script/ScriptNumberFunction.h"

#include "zml/script/ScriptTokenizer.h"

namespace {

using T = ScriptTokenType;
using Kind = ScriptCodeNode::Kind;
using Statement = ScriptNumberStatement;

// Positions beyond this are left to the walk.
constexpr double kMaxPosition = 64;
// Ifs nested in blocks or chained by else if, read by recursion here and
// when the text runs: a text with more is left to the walk and its depth
// guard.
constexpr uint32_t kMaxIfs = 64;

class Reader {
 public:
  Reader(const ScriptTokenList& list, ScriptNumberFunction* function)
      : m_list(list), m_tokens(list.tokens), m_code(list.code), m_function(function) {}

  bool Read() {
    size_t at = 0;
    Enter(1);  // the run's level, then its list's
    return List(&at, 2, T::kEnd, &m_function->first, &m_function->count);
  }

 private:
  T Type(size_t at) const { return at < m_tokens.size() ? m_tokens[at].type : T::kEnd; }
  void Enter(uint32_t levels) {
    if (levels > m_function->levels) m_function->levels = levels;
  }

  // The statements from *at up to the closer, read at level base; they are
  // entered together once the list is read, after the lists they hold.
  bool List(size_t* at, uint32_t base, T closer, int32_t* first, int32_t* count) {
    std::vector<Statement> read;
    while (Type(*at) != closer) {
      switch (Type(*at)) {
        case T::kSemicolon:
          ++*at;
          break;
        case T::kReturn: {
          Statement statement;
          statement.kind = Statement::Kind::kReturn;
          if (Type(*at + 1) != T::kLParen || !Expression(*at + 2, base, false, &statement, at)) return false;
          ++*at;                                         // the ")"
          if (Type(*at) != T::kSemicolon) return false;  // left as a statement of its own
          read.push_back(statement);
          break;
        }
        case T::kIf: {
          Statement statement;
          if (!If(at, base, &statement)) return false;
          read.push_back(statement);
          break;
        }
        default:
          return false;
      }
    }
    *first = static_cast<int32_t>(m_function->statements.size());
    *count = static_cast<int32_t>(read.size());
    m_function->statements.insert(m_function->statements.end(), read.begin(), read.end());
    return true;
  }

  // "if (condition) { ... }" from *at, with its else if and else; else ifs
  // are the if of their else, read at the same level.
  bool If(size_t* at, uint32_t base, Statement* statement) {
    if (++m_ifs > kMaxIfs) return false;
    const bool read = IfWithin(at, base, statement);
    --m_ifs;
    return read;
  }
  bool IfWithin(size_t* at, uint32_t base, Statement* statement) {
    statement->kind = Statement::Kind::kIf;
    if (Type(*at + 1) != T::kLParen || !Expression(*at + 2, base, true, statement, at)) return false;
    ++*at;  // the ")"
    if (!Block(at, base, &statement->first, &statement->count)) return false;
    if (Type(*at) != T::kElse) return true;
    ++*at;
    if (Type(*at) == T::kIf) {
      Statement chained;
      if (!If(at, base, &chained)) return false;
      statement->elseFirst = static_cast<int32_t>(m_function->statements.size());
      statement->elseCount = 1;
      m_function->statements.push_back(chained);
      return true;
    }
    return Block(at, base, &statement->elseFirst, &statement->elseCount);
  }

  // "{ ... }" from its "{", its list a level in.
  bool Block(size_t* at, uint32_t base, int32_t* first, int32_t* count) {
    if (Type(*at) != T::kLBrace) return false;
    ++*at;
    Enter(base);  // the block's level
    if (!List(at, base + 1, T::kRBrace, first, count)) return false;
    ++*at;
    return true;
  }

  // The value or condition from the token start up to its ")", which *end
  // is left at.
  bool Expression(size_t start, uint32_t base, bool condition, Statement* statement, size_t* end) {
    statement->base = base;
    const std::vector<int32_t>& roots = m_code.at;
    if (start < roots.size() && roots[start] >= 0) {
      const ScriptCodeRoot& root = m_code.roots[static_cast<size_t>(roots[start])];
      const ScriptCodeNode& node = Node(root.node);
      const bool compared = condition && node.kind == Kind::kCompare && Number(node.a) && Number(node.b);
      if (!compared && !Number(root.node)) return false;
      statement->root = root.node;
      Enter(base + root.levels);
      *end = static_cast<size_t>(node.end);
    } else {
      const ScriptToken& token = m_tokens[start];
      if (token.type != T::kLiteral || !token.exact) return false;
      statement->number = token.number;
      Enter(base);  // the walk's level for the lone literal
      *end = start + 1;
    }
    return Type(*end) == T::kRParen;
  }

  const ScriptCodeNode& Node(int32_t at) const { return m_code.nodes[static_cast<size_t>(at)]; }

  // Whether the tree at the node gives a number on numbers alone.
  bool Number(int32_t at) const {
    const ScriptCodeNode& node = Node(at);
    switch (node.kind) {
      case Kind::kExact:
        return true;
      case Kind::kElement:
        return node.slot >= 0 && node.slot == m_list.paramsSlot && node.number >= 0 && node.number < kMaxPosition &&
               node.number == static_cast<double>(static_cast<int>(node.number));
      case Kind::kArithmetic:
        return Number(node.a) && Number(node.b);
      case Kind::kParens:
        return Number(node.a);
      case Kind::kUnary:
        return !node.invert && Number(node.a);
      case Kind::kCall:
        if (node.slot < 0 || node.slot == m_list.paramsSlot) return false;
        for (int32_t i = 0; i < node.count; ++i)
          if (!Number(m_code.arguments[static_cast<size_t>(node.first + i)])) return false;
        return true;
      default:
        return false;
    }
  }

  const ScriptTokenList& m_list;
  const std::vector<ScriptToken>& m_tokens;
  const ScriptCode& m_code;
  ScriptNumberFunction* m_function;
  uint32_t m_ifs = 0;  // the ifs being read
};

}  // namespace

ScriptNumberFunction BuildScriptNumberFunction(const ScriptTokenList& list) {
  ScriptNumberFunction function;
  // The text's own list ends with a return, so every run of it returns.
  if (!Reader(list, &function).Read() || function.count == 0 ||
      function.statements[static_cast<size_t>(function.first + function.count - 1)].kind != Statement::Kind::kReturn)
    return ScriptNumberFunction();
  function.applies = true;
  function.steps = list.tokens.size();
  return function;
}
