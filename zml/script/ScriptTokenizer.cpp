/*
 * Turns script text into the token list that runs walk over. A Reader hands out one token per Next
 * call, and TokenizeScript stores it and fills in what can be settled once: slots for variables
 * and member names, number and handle readings for literals. Unreadable text gives an error token
 * and reading goes on behind it, so the list still reaches its end token. Only when all tokens are
 * in place is the list checked for its uses of $params and handed to CompileScript.
 */
#include "zml/script/ScriptTokenizer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "zml/script/ScriptNumbers.h"

namespace {

using Text = TString<unsigned short>;
using T = ScriptTokenType;

bool IsSpace(unsigned short c) { return c == 9 || c == 10 || c == 13 || c == 32; }
bool IsLetter(unsigned short c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned short c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsNameChar(unsigned short c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// ReadOperator takes the first entry that matches, so "==" has to stand before "=": the other way
// round, "==" would read as two assignments.
struct Operator {
  const char* text;
  T type;
};
// Longest form first.
constexpr Operator kOperators[] = {
    {"::", T::kGlobal},       {":", T::kColon},      {"==", T::kEqual},        {"=", T::kAssign},
    {"!=", T::kNotEqual},     {"!", T::kNot},        {"<=", T::kLessEqual},    {"<", T::kLess},
    {">=", T::kGreaterEqual}, {">", T::kGreater},    {"++", T::kIncrement},    {"+=", T::kPlusAssign},
    {"+", T::kPlus},          {"--", T::kDecrement}, {"-=", T::kMinusAssign},  {"-", T::kMinus},
    {"*=", T::kTimesAssign},  {"*", T::kTimes},      {"/=", T::kDivideAssign}, {"/", T::kDivide},
    {"%=", T::kModuloAssign}, {"%", T::kModulo},     {"|=", T::kConcatAssign}, {"|", T::kConcat},
    {"(", T::kLParen},        {")", T::kRParen},     {"{", T::kLBrace},        {"}", T::kRBrace},
    {"[", T::kLBracket},      {"]", T::kRBracket},   {",", T::kComma},         {";", T::kSemicolon},
    {".", T::kDot},
};

// Walks the source by a raw pointer, so the text given to the constructor must outlive the reader.
class Reader {
 public:
  explicit Reader(const Text& source) : m_s(source.Chars()), m_n(LengthToNul(source)) {}

  // Reads the token at m_pos and moves past it.
  ScriptToken Next() {
    // Goes round again after each comment, since more white space or another comment may follow
    // it.
    for (;;) {
      while (m_pos < m_n && IsSpace(m_s[m_pos])) ++m_pos;
      if (m_pos >= m_n) return Make(T::kEnd, Text());
      if (At(0) == '/' && At(1) == '/') {
        while (m_pos < m_n && m_s[m_pos] != 10 && m_s[m_pos] != 13) ++m_pos;
        continue;
      }
      if (At(0) == '/' && At(1) == '*') {
        // SkipBlockComment has already moved to the end of the text, so the token after this error
        // is the end token.
        if (!SkipBlockComment()) return Error(Text(W(u"Unterminated comment.")));
        continue;
      }
      break;
    }
    const unsigned short c = m_s[m_pos];
    if (c == '"') return ReadString();
    if (c == '#') return ReadHandle();
    if (c == '$') return ReadVariable();
    // A dot starts a number only when a digit follows: ".5" is one literal, while the dot in "a.b"
    // goes on to ReadOperator.
    if (IsDigit(c) || (c == '.' && IsDigit(At(1)))) return ReadNumber();
    if (IsLetter(c) || c == '_') return ReadName();
    return ReadOperator();
  }

 private:
  static int LengthToNul(const Text& t) {
    // A zero character ends the text, as it always has.
    const unsigned short* s = t.Chars();
    int n = 0;
    while (n < t.Length() && s[n]) ++n;
    return n;
  }
  // Past the end this gives 0, which matches no symbol, because LengthToNul has cut the text at
  // its first zero. Callers can look ahead without checking the length.
  unsigned short At(int ahead) const { return m_pos + ahead < m_n ? m_s[m_pos + ahead] : 0; }
  // Records m_pos as the token's end, so a reader must move m_pos past the token before it calls
  // this.
  ScriptToken Make(T type, Text text) { return {type, static_cast<Text&&>(text), m_pos}; }
  ScriptToken Error(Text message) { return Make(T::kError, static_cast<Text&&>(message)); }

  bool SkipBlockComment() {
    // The search for "*/" starts after the opening "/*": "/*/" does not close.
    for (int i = m_pos + 2; i + 1 < m_n; ++i) {
      if (m_s[i] == '*' && m_s[i + 1] == '/') {
        m_pos = i + 2;
        return true;
      }
    }
    m_pos = m_n;
    return false;
  }

  ScriptToken ReadString() {
    const int open = m_pos;
    Text text;
    std::vector<unsigned short> chars;
    int i = open + 1;
    for (; i < m_n && m_s[i] != '"'; ++i) {
      unsigned short ch = m_s[i];
      // A backslash that is the last character has nothing to escape and is kept; the literal is
      // then reported as unterminated.
      if (ch == '\\' && i + 1 < m_n) {
        ch = m_s[++i];
        if (ch == 'n' || ch == 'r')
          ch = 10;
        else if (ch == 't')
          ch = 9;
      }
      chars.push_back(ch);
    }
    if (i >= m_n) {
      m_pos = m_n;
      Text message;
      Text rest(m_s + open, m_n - open);
      message.Format(W(u"Unterminated \"literal\" - \"%s\""), rest.Chars());
      return Error(message);
    }
    if (!chars.empty()) text.Assign(chars.data(), static_cast<int>(chars.size()));
    m_pos = i + 1;
    if (At(0) == ':') {
      ++m_pos;
      return Make(T::kLabel, text);
    }
    return Make(T::kLiteral, text);
  }

  ScriptToken ReadHandle() {
    const int start = m_pos;
    int i = start + 1;
    while (i < m_n && IsHex(m_s[i])) ++i;
    m_pos = i;
    Text read(m_s + start, i - start);
    // Exactly eight hex digits must follow the "#". For "#0000001F" i - start is 9, less the "#"
    // gives 8. The whole run of digits is taken first, so nine digits are an error and not a
    // handle with a digit left over.
    if (i - start - 1 == 8) return Make(T::kLiteral, read);
    Text message;
    message.Format(W(u"Improper UID symbol '%s'"), read.Chars());
    return Error(message);
  }

  ScriptToken ReadVariable() {
    int i = m_pos + 1;
    while (i < m_n && IsNameChar(m_s[i])) ++i;
    if (i == m_pos + 1) {
      // Moves past the lone "$", or the next call would stand at the same character forever.
      ++m_pos;
      return Error(Text(W(u"$ must be followed by a number or letter")));
    }
    Text name(m_s + m_pos + 1, i - m_pos - 1);
    m_pos = i;
    return Make(T::kVariable, name);
  }

  // Takes the longest run of hex digits and dots without judging it: "12ab" and "1.2.3" are one
  // literal each. Whether the text is a number is decided later in TokenizeScript. An "x" is
  // accepted only as the second character, as in "0x1F".
  ScriptToken ReadNumber() {
    int i = m_pos + 1;
    if (i < m_n && (m_s[i] == 'x' || m_s[i] == 'X')) ++i;
    while (i < m_n && (IsHex(m_s[i]) || m_s[i] == '.')) ++i;
    Text text(m_s + m_pos, i - m_pos);
    m_pos = i;
    return Make(T::kLiteral, text);
  }

  ScriptToken ReadName() {
    int i = m_pos;
    while (i < m_n && IsNameChar(m_s[i])) ++i;
    Text name(m_s + m_pos, i - m_pos);
    while (i < m_n && IsSpace(m_s[i])) ++i;
    // White space after the name is passed before the look for ":", so "name :" is a label just as
    // "name:" is. The name itself was cut out before that.
    m_pos = i;
    // Reserved words are tried before labels, so a reserved word followed by ":" keeps its own
    // type and the colon becomes a separate token.
    for (const ScriptKeyword& k : kScriptKeywords) {
      if (name.Equals(reinterpret_cast<const unsigned short*>(k.word))) return Make(k.type, name);
    }
    if (At(0) == ':') {
      ++m_pos;
      return Make(T::kLabel, name);
    }
    return Make(T::kName, name);
  }

  ScriptToken ReadOperator() {
    for (const Operator& op : kOperators) {
      const int len = static_cast<int>(std::strlen(op.text));
      bool match = true;
      for (int k = 0; k < len; ++k) match = match && At(k) == static_cast<unsigned short>(op.text[k]);
      if (!match) continue;
      m_pos += len;
      if (op.type == T::kGlobal) return Make(op.type, Text());
      return Make(op.type, Text(m_s + m_pos - len, len));
    }
    Text message;
    Text symbol(m_s + m_pos, 1);
    // Steps over the one unknown character so that the next call makes progress.
    ++m_pos;
    message.Format(W(u"Unrecognized symbol '%s'"), symbol.Chars());
    return Error(message);
  }

  const unsigned short* m_s;
  int m_n;
  int m_pos = 0;
};

}  // namespace

namespace {

constexpr T kExpressionEnds[] = {T::kSemicolon, T::kRParen, T::kComma, T::kRBracket,
                                 T::kRBrace,    T::kTo,     T::kStep,  T::kEnd};
constexpr T kPostfixes[] = {T::kLParen,       T::kLBracket,     T::kDot,         T::kAssign,
                            T::kPlusAssign,   T::kMinusAssign,  T::kTimesAssign, T::kDivideAssign,
                            T::kModuloAssign, T::kConcatAssign, T::kIncrement,   T::kDecrement};

template <size_t N>
bool IsOneOf(T type, const T (&set)[N]) {
  for (T t : set)
    if (t == type) return true;
  return false;
}

}  // namespace

bool ScriptEndsExpression(T type) { return IsOneOf(type, kExpressionEnds); }
bool ScriptIsPostfix(T type) { return IsOneOf(type, kPostfixes); }

// Words that share a type with a symbol, such as "gt" with ">", behave the same from here on.
// "true" and "false" become literals that carry the word as their text.
const ScriptKeyword kScriptKeywords[20] = {
    {u"foreach", T::kForeach}, {u"this", T::kThis},   {u"for", T::kFor},       {u"to", T::kTo},
    {u"step", T::kStep},       {u"while", T::kWhile}, {u"parent", T::kParent}, {u"return", T::kReturn},
    {u"if", T::kIf},           {u"in", T::kIn},       {u"and", T::kAnd},       {u"or", T::kOr},
    {u"xor", T::kXor},         {u"else", T::kElse},   {u"true", T::kLiteral},  {u"false", T::kLiteral},
    {u"gt", T::kGreater},      {u"lt", T::kLess},     {u"lte", T::kLessEqual}, {u"gte", T::kGreaterEqual},
};

std::shared_ptr<const ScriptTokenList> TokenizeScript(const TString<unsigned short>& source) {
  auto list = std::make_shared<ScriptTokenList>();
  list->source = source;
  Reader reader(source);
  std::unordered_map<std::u16string, int32_t> slots;
  for (;;) {
    list->tokens.push_back(reader.Next());
    ScriptToken& token = list->tokens.back();
    // The end token is already stored when the loop stops, so the list is never empty and a look
    // at the token after any other one stays in bounds.
    if (token.type == T::kEnd) break;
    if (token.type == T::kVariable) {
      std::u16string name(reinterpret_cast<const char16_t*>(token.text.Chars()),
                          static_cast<size_t>(token.text.Length()));
      // Compared before the name is moved into the map, after which its content can't be relied
      // on.
      const bool params = name == u"params";
      // A known name keeps its number and a new one gets the current count: "$a $b $a" gives 0, 1,
      // 0 and leaves variableNames at 2.
      token.slot = slots.emplace(std::move(name), list->variableNames).first->second;
      if (token.slot == list->variableNames) ++list->variableNames;
      if (params) list->paramsSlot = token.slot;
    } else if (token.type == T::kName && list->tokens.size() > 1 &&
               list->memberNames < ScriptTokenList::kMaxMemberSlots) {
      const T before = list->tokens[list->tokens.size() - 2].type;
      // Each occurrence gets a number of its own, also when the name repeats: in "a.b.b" the two b
      // tokens get 0 and 1. Names beyond the limit keep slot -1.
      if (before == T::kDot || before == T::kGlobal || before == T::kColon) token.slot = list->memberNames++;
    } else if (token.type == T::kLiteral) {
      token.isNumber = ScriptNumberInFull(token.text, &token.number);
      // Exact only if writing the number out again gives the same characters, so the text and the
      // number can stand for each other.
      token.exact =
          token.isNumber && IsExactScriptInteger(token.number) && FormatScriptNumber(token.number) == token.text;
      token.handle = ScriptHandleNumber(token.text);
    }
  }
  // Needs the finished list, as it looks one token ahead. Without $params the slot is -1, which no
  // variable token has, and paramsByElement stays true.
  for (size_t i = 0; i + 1 < list->tokens.size(); ++i) {
    if (list->tokens[i].type == T::kVariable && list->tokens[i].slot == list->paramsSlot &&
        list->tokens[i + 1].type != T::kLBracket)
      list->paramsByElement = false;
  }
  list->program = CompileScript(*list);
  return list;
}
