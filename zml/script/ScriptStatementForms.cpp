#include "zml/script/ScriptStatementForms.h"

#include "zml/script/ScriptForms.h"
#include "zml/script/ScriptTokenizer.h"

namespace {

using T = ScriptTokenType;
using Entry = ScriptStatementEntry;
using Node = ScriptFormNode;

// Blocks nested deeper than this are left to the walk: the cut recurses
// once per level, and a hostile text may nest without end.
constexpr int kMaxNesting = 48;

bool Opens(T type) { return type == T::kLParen || type == T::kLBracket || type == T::kLBrace; }
bool Closes(T type) { return type == T::kRParen || type == T::kRBracket || type == T::kRBrace; }

class Cutter {
 public:
  Cutter(const std::vector<ScriptToken>& tokens, const ScriptForms& forms, ScriptStatementForms* out)
      : m_tokens(tokens), m_forms(forms), m_out(out) {}

  // The list starting at token `first`.
  void List(size_t first) {
    if (m_nesting >= kMaxNesting) return;
    ++m_nesting;
    // The entries of the blocks inside are entered while this list is cut:
    // this list's own are entered after them, in one run.
    std::vector<Entry> own;
    size_t at = first;
    for (;;) {
      const T type = m_tokens[at].type;
      if (type == T::kEnd || type == T::kRBrace) break;
      own.push_back(Statement(at));
      if (own.back().kind == Entry::Kind::kRest) break;
      at = static_cast<size_t>(own.back().next);
    }
    --m_nesting;
    ScriptStatementList list;
    list.first = static_cast<int32_t>(m_out->entries.size());
    list.count = static_cast<int32_t>(own.size());
    list.end = static_cast<int32_t>(at);
    m_out->entries.insert(m_out->entries.end(), own.begin(), own.end());
    m_out->at[first] = static_cast<int32_t>(m_out->lists.size());
    m_out->lists.push_back(list);
  }

 private:
  // The token after the group that opens at `at` (a parenthesis, bracket or
  // brace and its match), or 0 when it does not close.
  size_t AfterGroup(size_t at) const {
    if (!Opens(m_tokens[at].type)) return 0;
    int open = 0;
    for (size_t i = at; m_tokens[i].type != T::kEnd; ++i) {
      if (Opens(m_tokens[i].type)) ++open;
      if (Closes(m_tokens[i].type) && --open == 0) return i + 1;
    }
    return 0;
  }
  // The first ";" from `at` outside any group, or 0.
  size_t SemicolonAfter(size_t at) const {
    int open = 0;
    for (size_t i = at; m_tokens[i].type != T::kEnd; ++i) {
      const T type = m_tokens[i].type;
      if (type == T::kError) return 0;
      if (Opens(type)) ++open;
      if (Closes(type) && --open < 0) return 0;
      if (type == T::kSemicolon && open == 0) return i;
    }
    return 0;
  }
  // "( ... ) { ... }" from `at`: the token after the block, or 0.
  size_t AfterHeadAndBlock(size_t at) const {
    const size_t head = AfterGroup(at);
    if (!head || m_tokens[head].type != T::kLBrace) return 0;
    return AfterGroup(head);
  }

  Entry Statement(size_t at) {
    Entry entry;
    entry.start = static_cast<int32_t>(at);
    const T type = m_tokens[at].type;
    size_t next = 0;
    if (type == T::kSemicolon) {
      entry.kind = Entry::Kind::kEmpty;
      next = at + 1;
    } else if (type == T::kIf) {
      next = AfterIf(at);
      entry.kind = Entry::Kind::kControl;
    } else if (type == T::kWhile || type == T::kFor || type == T::kForeach) {
      next = AfterHeadAndBlock(at + 1);
      if (next) Blocks(at + 1, next);
      entry.kind = Entry::Kind::kControl;
    } else if (type == T::kReturn) {
      const size_t semicolon = SemicolonAfter(at);
      next = semicolon ? semicolon + 1 : 0;
      entry.kind = Entry::Kind::kControl;
    } else {
      const size_t semicolon = SemicolonAfter(at);
      if (semicolon) {
        entry.semicolon = static_cast<int32_t>(semicolon);
        next = semicolon + 1;
        entry.kind = IsCall(at, semicolon) ? Entry::Kind::kCall : Entry::Kind::kExpression;
        if (entry.kind == Entry::Kind::kExpression) Program(at, semicolon, &entry);
      }
    }
    if (!next) {
      entry.kind = Entry::Kind::kRest;
      next = at;
    }
    entry.next = static_cast<int32_t>(next);
    return entry;
  }

  // if (...) { ... } [else if (...) { ... }]... [else { ... }]: the token
  // after it, or 0.
  size_t AfterIf(size_t at) {
    size_t next = AfterHeadAndBlock(at + 1);
    if (!next) return 0;
    Blocks(at + 1, next);
    while (m_tokens[next].type == T::kElse) {
      if (m_tokens[next + 1].type == T::kIf) {
        const size_t after = AfterHeadAndBlock(next + 2);
        if (!after) return 0;
        Blocks(next + 2, after);
        next = after;
        continue;
      }
      const size_t after = AfterGroup(next + 1);
      if (!after || m_tokens[next + 1].type != T::kLBrace) return 0;
      Blocks(next + 1, after);
      return after;
    }
    return next;
  }
  // The lists of the blocks between `from` and `to`, a control statement's
  // heads and blocks: each "{" after a ")" or an "else" outside the heads
  // (array literals are never run as lists).
  void Blocks(size_t from, size_t to) {
    for (size_t i = from; i < to;) {
      const T type = m_tokens[i].type;
      if (type == T::kLBrace && i > 0 && m_out->at[i + 1] < 0 &&
          (m_tokens[i - 1].type == T::kRParen || m_tokens[i - 1].type == T::kElse))
        List(i + 1);
      const size_t after = Opens(type) ? AfterGroup(i) : i + 1;
      i = after > i ? after : to;
    }
  }

  // ":name.name( ... );" or "::name.name( ... );".
  bool IsCall(size_t at, size_t semicolon) const {
    const T type = m_tokens[at].type;
    if (type != T::kColon && type != T::kGlobal) return false;
    if (m_tokens[at + 1].type != T::kName || m_tokens[at + 2].type != T::kDot || m_tokens[at + 3].type != T::kName)
      return false;
    return AfterGroup(at + 4) == semicolon && m_tokens[at + 4].type == T::kLParen;
  }

  // A form "$v = ..." that ends at the ";" and whose right side is
  // arithmetic (or an exact literal) on variables and exact literals.
  void Program(size_t at, size_t semicolon, Entry* entry) {
    if (m_forms.at.empty() || m_forms.at[at] < 0) return;
    const ScriptForm& form = m_forms.forms[static_cast<size_t>(m_forms.at[at])];
    if (static_cast<size_t>(form.end) != semicolon) return;
    const Node& root = m_forms.nodes[static_cast<size_t>(form.root)];
    if (root.kind != Node::Kind::kAssign || root.op != T::kAssign) return;
    const Node::Kind value = m_forms.nodes[static_cast<size_t>(root.a)].kind;
    if (value != Node::Kind::kExact && value != Node::Kind::kArithmetic) return;
    const size_t start = m_out->steps.size();
    if (!Steps(root.a) || m_out->steps.size() - start > static_cast<size_t>(kMaxScriptProgram)) {
      m_out->steps.resize(start);
      return;
    }
    entry->kind = Entry::Kind::kNumber;
    entry->slot = root.slot;
    entry->program = static_cast<int32_t>(start);
    entry->steps = static_cast<int32_t>(m_out->steps.size() - start);
    entry->depth = form.depth;
  }
  bool Steps(int32_t at) {
    const Node& node = m_forms.nodes[static_cast<size_t>(at)];
    ScriptNumberStep step;
    switch (node.kind) {
      case Node::Kind::kExact:
        step.number = node.number;
        break;
      case Node::Kind::kVariable:
        step.kind = ScriptNumberStep::Kind::kVariable;
        step.slot = node.slot;
        break;
      case Node::Kind::kParens:
        return Steps(node.a);
      case Node::Kind::kArithmetic:
        if (!Steps(node.a) || !Steps(node.b)) return false;
        step.kind = ScriptNumberStep::Kind::kArithmetic;
        step.op = node.op;
        break;
      default:
        return false;
    }
    m_out->steps.push_back(step);
    return true;
  }

  const std::vector<ScriptToken>& m_tokens;
  const ScriptForms& m_forms;
  ScriptStatementForms* m_out;
  int m_nesting = 0;
};

}  // namespace

ScriptStatementForms BuildScriptStatementForms(const std::vector<ScriptToken>& tokens, const ScriptForms& forms) {
  ScriptStatementForms out;
  out.at.assign(tokens.size(), -1);
  Cutter(tokens, forms, &out).List(0);
  return out;
}
