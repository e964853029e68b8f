// ScriptTokenizer: script text read into tokens. The engine keeps the tokens
// of each text it runs (ScriptEngine's parsed form), so loops and repeated
// calls do not read the text again; a position is the index of a token, and
// each token records the character position just after it (after a name also
// after the white space that follows it), which the error report marks.
//
// The tokenizer throws nothing: a text it cannot read gives an error token
// whose text is the message, and the parser decides what to do with it.
//
// Threading: a token list is never changed after it is made; any number of
// runs may read one at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/foundation/TString.h"
#include "zml/script/ScriptProgram.h"

enum class ScriptTokenType : int {
  kLiteral = 0,  // string, number, handle, true, false
  kGlobal = 2,   // "::"
  kName = 5,
  kVariable = 6,  // $name
  kEnd = 7,
  kComma = 8,
  kLParen = 9,
  kRParen = 10,
  kLBrace = 11,
  kRBrace = 12,
  kLBracket = 13,
  kRBracket = 14,
  kSemicolon = 15,
  kDot = 16,
  kColon = 17,
  kAssign = 20,
  kLabel = 21,  // a name or a string directly followed by ":"
  kEqual = 22,
  kNotEqual = 23,
  kGreater = 24,
  kGreaterEqual = 25,
  kLess = 26,
  kLessEqual = 27,
  kAnd = 28,
  kOr = 29,
  kXor = 30,
  kPlus = 31,
  kMinus = 32,
  kConcat = 33,  // "|"
  kTimes = 34,
  kDivide = 35,
  kModulo = 36,
  kNot = 37,
  kIncrement = 38,
  kDecrement = 39,
  kPlusAssign = 40,
  kMinusAssign = 41,
  kTimesAssign = 42,
  kDivideAssign = 43,
  kModuloAssign = 44,
  kConcatAssign = 45,
  kIf = 46,
  kElse = 47,
  kForeach = 48,
  kFor = 49,
  kIn = 50,
  kStep = 51,
  kTo = 52,
  kWhile = 53,
  kReturn = 54,
  kThis = 55,
  kParent = 56,
  kError = 57,
};

struct ScriptToken {
  ScriptTokenType type;
  TString<unsigned short> text;
  int32_t end;  // the character position after the token
  // A variable: the number of its name among the list's variable names. A
  // name after "::", ":" or ".": its number among such names (the first
  // kMaxMemberSlots of them).
  int32_t slot = -1;
  // A literal: its text read as a number in full (isNumber), and the
  // handle number it names (0 for none), read once.
  bool isNumber = false;
  bool exact = false;  // the text is FormatScriptNumber's exact writing of the number
  double number = 0;
  uint32_t handle = 0;
};

// The tokens of one script text, ending with exactly one end token.
struct ScriptTokenList {
  TString<unsigned short> source;
  std::vector<ScriptToken> tokens;
  int32_t variableNames = 0;  // the distinct names of variable tokens
  int32_t memberNames = 0;    // the names after "::", ":" or "." that have a slot
  int32_t paramsSlot = -1;    // the slot of the variable $params, when the text names it
  // Every $params of the text is followed by "[": the text reads only the
  // elements of its arguments, so a call of it may run in a frame of its
  // own before the arguments object exists (the interpreter's light frames).
  bool paramsByElement = true;
  std::unique_ptr<const ScriptProgram> program;  // the compiled form
  static constexpr int32_t kMaxMemberSlots = 64;
};

// The tokens that end an expression (no operator of any level), and the
// tokens after a primary that work on it as an object.
bool ScriptEndsExpression(ScriptTokenType type);
bool ScriptIsPostfix(ScriptTokenType type);

std::shared_ptr<const ScriptTokenList> TokenizeScript(const TString<unsigned short>& source);

// The reserved words and their token types, in the order they are entered.
struct ScriptKeyword {
  const char16_t* word;
  ScriptTokenType type;
};
extern const ScriptKeyword kScriptKeywords[20];
