/*
 * Turns script failures into exceptions, limits recursion depth and supplies the value, operator
 * and token helpers that running a script needs. The raising functions throw a ScriptRaise
 * carrying the finished message, and DepthScope fails by the same route; ReportRun turns a message
 * into a written report and an error code. New objects go straight into a Value, which then owns
 * their reference. The only state kept here is the thread's depth count.
 */
#include "zml/script/ScriptRunSupport.h"

#include "framework/foundation/BasicErrors.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptErrorReport.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptTexts.h"

namespace script_run {

namespace {
thread_local DepthState t_depth;
}  // namespace

// The library is a shared object, where every use of a thread_local by name
// goes through the general TLS lookup: runs look it up once and hand it on.
DepthState& ThreadDepth() { return t_depth; }

DepthScope::DepthScope(DepthState& state) : m_state(state) {
  // The check comes before the count: a constructor that throws gets no destructor call, so an
  // increment made first would never be undone. With kMaxDepth at 300, an entry from 300 succeeds
  // and leaves 301, and the next entry raises.
  if (state.depth > kMaxDepth) Raise(u"Script recursed too deep");
  ++state.depth;
}

void Raise(const char16_t* message) { throw ScriptRaise{Text(W(message))}; }

// The argument reaches Format as a character pointer, so the format needs one matching string
// placeholder.
void RaiseWith(const char16_t* format, const Text& argument) {
  Text message;
  message.Format(W(format), argument.Chars());
  throw ScriptRaise{message};
}

void RaiseText(const Text& message) { throw ScriptRaise{message}; }

void RaiseDescribing(const char16_t* message, IScriptObject* described) {
  Text text(W(message));
  Text description;
  // With a null object the description stays empty and the message stands alone.
  if (described) described->Describe(description, true, 0);
  text += description;
  throw ScriptRaise{text};
}

Value NewEmpty() {
  ScriptDataObject* v = NewScriptData();
  if (!v) Raise(u"Out of memory.");
  return Value(v);
}

Value NewParams() {
  Value params = NewEmpty();
  params->SetName(script_texts::ParamsName());
  return params;
}

Value NewLiteral(const ScriptToken& token) {
  ScriptDataObject* v = NewScriptData();
  if (!v) Raise(u"Out of memory.");
  v->SetTextAndNumber(token.text, token.isNumber, token.number);
  return Value(v);
}

Value LiteralValue(ScriptEngine& engine, const ScriptToken& token) {
  // Handle 0 and a handle that finds no object both fall through to a new literal. Hold adds no
  // reference, so the Value takes over the one LookupNumber gives out.
  if (token.handle)
    if (IScriptObject* named = engine.LookupNumber(token.handle)) return Hold(named);
  return NewLiteral(token);
}

Text NameOf(IScriptObject* o) {
  Text name;
  if (o) o->GetName(name);
  return name;
}

Text TextOf(IScriptObject* v) {
  if (ScriptDataObject* own = AsOwnData(v)) return own->Text();
  Text t;
  if (IScriptData* d = AsScriptData(v))
    d->GetText(t);
  else if (v)
    v->GetValue(t);
  return t;
}

Value Dereferenced(IScriptObject* owner) {
  if (!owner) return Value();
  // Stays null when the owner has nothing to give, which makes the result an empty Value.
  IScriptObject* deref = nullptr;
  owner->Dereference(&deref);
  return Hold(deref);
}

bool IsData(IScriptObject* v) { return AsScriptData(v) != nullptr; }

bool IsArray(IScriptObject* v) {
  IScriptData* d = AsScriptData(v);
  return d && d->IsArray();
}

// The default also catches kConcatAssign, which IsOperatorAssignment accepts, so a caller must
// handle concatenation before asking here.
ScriptArithmetic ArithmeticOfAssignment(T op) {
  switch (op) {
    case T::kPlusAssign:
      return ScriptArithmetic::kAdd;
    case T::kMinusAssign:
      return ScriptArithmetic::kSubtract;
    case T::kTimesAssign:
      return ScriptArithmetic::kMultiply;
    case T::kDivideAssign:
      return ScriptArithmetic::kDivide;
    default:
      return ScriptArithmetic::kModulo;
  }
}

const char16_t* NotDataMessage(T op) {
  switch (op) {
    case T::kPlus:
      return u"Can only add data values.";
    case T::kMinus:
      return u"Can only subtract data values.";
    case T::kConcat:
      return u"Can only concaternate data values.";
    case T::kTimes:
      return u"Can only multiply data values.";
    case T::kDivide:
      return u"Can only divide data values.";
    default:
      return u"Can only mod data values.";
  }
}

bool IsLogical(T type) { return type == T::kAnd || type == T::kOr || type == T::kXor; }

bool IsComparison(T type) {
  return type == T::kEqual || type == T::kNotEqual || type == T::kGreater || type == T::kGreaterEqual ||
         type == T::kLess || type == T::kLessEqual;
}

// Concatenation shares this level with + and -, but ArithmeticFor has no case for it and would
// answer kModulo, so it has to be told apart first.
bool IsAdditive(T type) { return type == T::kPlus || type == T::kMinus || type == T::kConcat; }

bool IsMultiplying(T type) { return type == T::kTimes || type == T::kDivide || type == T::kModulo; }

bool IsOperatorAssignment(T type) {
  return type == T::kPlusAssign || type == T::kMinusAssign || type == T::kTimesAssign || type == T::kDivideAssign ||
         type == T::kModuloAssign || type == T::kConcatAssign;
}

bool AppendedItself(IScriptObject* v) { return AsOwnData(v) && !IsScriptBool(v); }

// Counts braces only, starting at 1 for the one at open, which is not checked. For "{ a { b } }"
// with open 0, the depth goes to 2 at token 2, to 1 at token 4 and to 0 at token 5, so end is 6.
// The list must finish with a kEnd token, since nothing else stops the loop when a brace is
// missing.
BlockSkip SkipBlock(const ScriptToken* tokens, size_t open) {
  BlockSkip skip;
  size_t at = open + 1;  // past the "{"
  int depth = 1;
  while (depth > 0) {
    const T type = tokens[at].type;
    if (type == T::kEnd) {
      skip.error = u"Missing } in block!";
      skip.end = at;
      return skip;
    }
    if (type == T::kError) {
      skip.error = u"Some kind of bad token or something.";
      skip.end = at;
      return skip;
    }
    if (type == T::kLBrace) ++depth;
    if (type == T::kRBrace) --depth;
    ++at;
  }
  skip.end = at;
  return skip;
}

int ReportRun(ScriptEngine& engine, const ScriptTokenList& tokens, size_t at, IScriptObject* params,
              IScriptObject* callingObject, const Text& message) {
  // The report is placed by the end position of the token at this index, so the index must lie
  // within the list.
  ReportScriptError(engine, tokens.source, tokens.tokens[at].end, params, callingObject, message);
  return kErrInvalidParameter;
}

}  // namespace script_run
