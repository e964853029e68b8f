// The evaluator of the compiled form (ScriptProgram.h): one loop over a
// frame's instructions. Each instruction does what the walk does at its
// token: the operators of ScriptOperators.h on the values the walk would
// hold, computed on the registers' numbers and texts where the result is
// the one those operators give (a number register stands for the value
// NewScriptNumber makes of it, a literal's token for the value of its text),
// and on the values themselves everywhere else.
#include <cstring>

#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/GenericObject.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptFrames.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptValueHost.h"

namespace script_eval {

namespace {

using namespace script_run;

// The number a register reads as where the quick way applies: a number, a
// literal that is one, or a scalar of this library whose text is one;
// false for anything else, which takes the operators' own way.
inline bool QuickNumber(Reg& r, double* out) {
  switch (r.kind) {
    case Reg::kExact:
      *out = r.number;
      return true;
    case Reg::kGeneral:
      *out = ScriptGeneralReading(r.number);
      return true;
    case Reg::kToken:
      *out = r.token->number;
      return r.token->isNumber;
    case Reg::kText:
      return ScriptNumberInFull(r.TextRef(), out);
    case Reg::kBorrowed:
    case Reg::kHeld: {
      ScriptDataObject* own = r.Own();
      return own && !own->IsArray() && own->NumberDirect(out);
    }
    default:
      return false;
  }
}

// A result of the operators' arithmetic: the register of the number where
// the value would hold one, else (NaN and the infinities, written as texts)
// the value.
inline void SetResult(Reg& r, double x) {
  if (IsExactScriptInteger(x))
    r.Exact(x);
  else if (std::isfinite(x))
    r.General(x);
  else
    r.Hold(NewScriptNumber(x));
}

// The scalar text of a register that is no array.
Text TextOfScalar(const Reg& r) {
  switch (r.kind) {
    case Reg::kExact:
      return FormatScriptNumber(r.number);
    case Reg::kGeneral:
      return FormatScriptGeneral(r.number);
    case Reg::kToken:
      return r.token->text;
    case Reg::kText:
      return r.TextRef();
    default:
      return TextOf(r.object);
  }
}

// The same without a copy where the register holds the text: a number's
// and an object's text are written into *scratch.
const Text& ScalarText(const Reg& r, Text* scratch) {
  switch (r.kind) {
    case Reg::kToken:
      return r.token->text;
    case Reg::kText:
      return r.TextRef();
    case Reg::kBorrowed:
    case Reg::kHeld:
      if (r.own == Reg::kOwnYes) return static_cast<const ScriptDataObject*>(r.object)->Text();
      break;
    default:
      break;
  }
  *scratch = TextOfScalar(r);
  return *scratch;
}

uint32_t MarksOf(const Reg& r) {
  if (r.kind == Reg::kText) return r.marks;
  if (!r.IsObject()) return kScriptMarkNone;
  IScriptData* d = AsScriptData(r.object);
  return d ? d->GetMarks() : kScriptMarkNone;
}

// ScriptTruth of the value a register stands for.
inline bool Truth(Frame& f, Reg& r) {
  switch (r.kind) {
    case Reg::kExact:
    case Reg::kGeneral:
    case Reg::kRaw:
      return r.number != 0;
    case Reg::kToken:
      return ScriptTextTruth(r.token->text);
    case Reg::kText:
      return ScriptTextTruth(r.TextRef());
    case Reg::kNone:
      return false;
    default: {
      IScriptObject* o = f.Object(r);
      if (o == SharedScriptBool(true)) return true;  // the texts "1" and "0", read without their texts
      if (o == SharedScriptBool(false)) return false;
      return ScriptTruth(o);
    }
  }
}

inline bool IsDataReg(Frame& f, Reg& r) {
  if (r.kind == Reg::kNone) return false;
  if (!r.IsObject() && r.kind != Reg::kParams) return true;
  if (r.IsObject() && r.Own()) return true;
  return AsScriptData(f.Object(r)) != nullptr;
}

// Whether a register is a data value that is an array.
inline bool IsArrayReg(Frame& f, Reg& r) {
  if (!r.IsObject() && r.kind != Reg::kParams) return false;
  if (r.IsObject())
    if (ScriptDataObject* own = r.Own()) return own->IsArray();
  IScriptData* d = AsScriptData(f.Object(r));
  return d && d->IsArray();
}

[[noreturn]] void RaiseAt(Frame& f, int32_t at, const Text& message) {
  f.m_raiseAt = at;
  RaiseText(message);
}

void Arithmetic(Frame& f, Reg& result, Reg& left, Reg& right, T op) {
  double x = 0, y = 0;
  if (QuickNumber(left, &x) && QuickNumber(right, &y)) {
    switch (op) {
      case T::kPlus:
        return SetResult(result, x + y);
      case T::kMinus:
        return SetResult(result, x - y);
      case T::kTimes:
        return SetResult(result, x * y);
      default:
        return SetResult(result, ScriptDivideOrModulo(ArithmeticFor(op), x, y));
    }
  }
  IScriptObject* a = f.Object(left);
  IScriptObject* b = f.Object(right);
  if (!IsData(a) || !IsData(b)) Raise(NotDataMessage(op));
  Value made = ScriptArithmeticOf(ArithmeticFor(op), a, b);
  result.Hold(static_cast<Value&&>(made));
}

// The variable of a token, borrowed from its slot or counted.
inline void LookUp(Frame& f, const ScriptToken& token, Reg& into) {
  bool borrowed = false;
  Reg::Owned own = Reg::kOwnUnknown;
  IScriptObject* found = f.m_variables.Borrow(token.text, token.slot, &borrowed, &own);
  if (borrowed)
    into.Borrow(found, own);
  else
    into.Hold(found, own);
}

// The same, where a light frame's params not made yet stand as they are.
inline void Variable(Frame& f, const ScriptToken& token, uint8_t flag, Reg& into) {
  if ((flag & kFlagParams) && f.m_frameArguments && !f.m_frameParams) {
    into.Params();
    return;
  }
  LookUp(f, token, into);
}

// The text of two scalars, as a text register: a text register on the
// left that is the result's grows in place.
void Concat(Frame& f, const ScriptInstruction& ins) {
  Reg& left = f.m_regs[ins.b];
  Reg& right = f.m_regs[ins.c];
  if (!IsDataReg(f, left) || !IsDataReg(f, right)) Raise(NotDataMessage(T::kConcat));
  if (IsArrayReg(f, left) || IsArrayReg(f, right)) {
    Value made = ScriptConcat(f.Object(left), f.Object(right));
    return f.m_regs[ins.a].Hold(static_cast<Value&&>(made));
  }
  const uint32_t marks = MarksOf(left) | MarksOf(right);
  Text tailScratch;
  const Text& tail = ScalarText(right, &tailScratch);
  if (left.kind == Reg::kText && ins.a == ins.b) {
    Text& joined = left.TextRef();
    if (joined.Length() + tail.Length() > kMaxScriptText) Raise(u"Text too long.");
    if (!joined.Assign(tail.Chars(), tail.Length(), false)) Raise(u"Out of memory.");
    left.marks = marks;
    return;
  }
  Text headScratch;
  const Text& head = ScalarText(left, &headScratch);
  const int length = head.Length() + tail.Length();
  if (length > kMaxScriptText) Raise(u"Text too long.");
  // A new text with room for as much again: what a chain of joins appends
  // next fits in place.
  Text joined;
  unsigned short* chars = joined.Resize(2 * length + 1) ? joined.GetBuffer(length) : nullptr;
  if (!chars) Raise(u"Out of memory.");
  std::memcpy(chars, head.Chars(), static_cast<size_t>(head.Length()) * sizeof(unsigned short));
  std::memcpy(chars + head.Length(), tail.Chars(), static_cast<size_t>(tail.Length()) * sizeof(unsigned short));
  f.m_regs[ins.a].SetText(static_cast<Text&&>(joined), marks);
}

// The not (first) and the minus of a product.
void Prefix(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  if (ins.flag & kFlagInvert) {
    if (r.IsNumber())
      r.Borrow(SharedScriptBool(r.number == 0));
    else if (r.kind == Reg::kToken)
      r.Borrow(SharedScriptBool(!ScriptTextTruth(r.token->text)));
    else if (r.kind == Reg::kText)
      r.Borrow(SharedScriptBool(!ScriptTextTruth(r.TextRef())));
    else
      r.Hold(ScriptNot(f.Object(r)));
  }
  if (ins.flag & kFlagNegate) {
    double x = 0;
    if (QuickNumber(r, &x))
      SetResult(r, -x);
    else
      r.Hold(ScriptNegate(f.Object(r)));
  }
}

// Whether a register stands for a scalar of this library: a number, a
// literal, a text, or such a value itself.
inline bool IsScalarReg(Reg& r) {
  if (r.kind >= Reg::kExact && r.kind <= Reg::kText) return r.kind != Reg::kRaw;
  if (!r.IsObject()) return false;
  ScriptDataObject* own = r.Own();
  return own && !own->IsArray();
}

ScriptOrder Compare(Frame& f, Reg& a, Reg& b) {
  double x = 0, y = 0;
  const bool ax = QuickNumber(a, &x);
  if (ax && QuickNumber(b, &y)) {
    if (a.IsObject() && b.IsObject() && a.object == b.object) return ScriptOrder::kEqual;
    return x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual;
  }
  // Two scalars that are not both numbers: ScriptCompare's texts, which
  // cannot both read as numbers either, compared without their values.
  if (IsScalarReg(a) && IsScalarReg(b)) {
    Text sa, sb;
    const Text& ta = ScalarText(a, &sa);
    const Text& tb = ScalarText(b, &sb);
    return ta == tb ? ScriptOrder::kEqual : ScriptTextOrder(ta, tb);
  }
  return ScriptCompare(f.Object(a), f.Object(b));
}

void IndexCheck(Frame& f, Reg& r) {
  if (r.kind == Reg::kParams && !f.m_frameParams && f.m_frameArguments->count > 0) return;
  IScriptData* items = AsScriptData(f.Object(r));
  if (!items || !items->IsArray()) RaiseDescribing(u"Unable to index non-array. Contents are:\n", r.object);
}

void IndexNumber(Frame& f, Reg& r, const ScriptToken& key, uint8_t flag) {
  if (r.kind == Reg::kParams && !f.m_frameParams && key.number < f.m_frameArguments->count) {
    FrameArguments& arguments = *f.m_frameArguments;
    Reg& item = arguments.Item(static_cast<int>(key.number));
    if ((flag & kFlagValueOnly) && !item.IsObject()) {
      // Only the element's value is read: its number or literal is it.
      if (item.kind == Reg::kToken)
        r.Token(item.token);
      else if (item.kind == Reg::kText)
        r.SetText(item.TextRef(), item.marks);
      else if (item.kind == Reg::kExact)
        r.Exact(item.number);
      else
        r.General(item.number);
      return;
    }
    // The arguments (or the params made of them) hold it for the frame.
    Reg& held = arguments.Item(static_cast<int>(key.number));
    IScriptObject* element = arguments.Element(static_cast<int>(key.number), *f.m_store);
    return r.Borrow(element, held.own);
  }
  IScriptObject* items = f.Object(r);
  ScriptDataObject* own = r.Own();
  IScriptObject* element = nullptr;
  if (own && own->IsArray()) {
    if (key.number <= 0x7FFFFFFF) element = own->GetElementAt(static_cast<int>(key.number), false);
  } else {
    element = AsScriptData(items)->GetMemberByName(key.text, false, true);
  }
  if (!element) RaiseDescribing(u"Invalid index. Array is:\n", items);
  element->AddRef();
  r.Hold(element);
}

void Index(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  Reg& key = f.m_regs[ins.b];
  IScriptObject* array = f.Object(r);
  ScriptDataObject* own = r.Own();
  // An exact number selects by position, as its digits would.
  if (own && own->IsArray() && key.kind == Reg::kExact && key.number >= 0 && key.number <= 0x7FFFFFFF) {
    if (IScriptObject* element = own->GetElementAt(static_cast<int>(key.number), false)) {
      element->AddRef();
      return r.Hold(element);
    }
  }
  IScriptData* items = AsScriptData(array);
  IScriptObject* k = f.Object(key);
  IScriptData* keyData = AsScriptData(k);
  if (keyData && keyData->IsArray()) Raise(u"Unable to use array to index array.");
  // A secret index is not named by the line about a missing member.
  const bool secret = keyData && (keyData->GetMarks() & kScriptMarkSecret);
  const Text keyText = TextOf(k);
  IScriptObject* element = items->GetMemberByName(keyText, false, !secret);
  uint32_t position = 0;
  if (!element && secret && ReadTextUnsigned(keyText, &position) == 0) {
    Text message;
    message.Format(W(script_texts::kNoArrayValue), script_texts::kSecretShown);
    script_values::ReportError(NameOf(array), message);
  }
  if (!element) RaiseDescribing(u"Invalid index. Array is:\n", array);
  element->AddRef();
  r.Hold(element);
}

// A bare name: a child of the this object, or up its parents an object of
// that name or one holding a child of it; made in the this object when an
// assignment follows.
void Name(Frame& f, const ScriptInstruction& ins) {
  IScriptObject* self = f.m_this;
  if (!self) Raise(u"Child referenced without context.");
  const Text& name = f.m_tokens[ins.arg].text;
  Reg& current = f.m_regs[ins.a];
  Reg& owner = f.m_regs[ins.b];
  IScriptObject* found = nullptr;
  if (self->GetChild(name, &found, false)) {
    owner.Borrow(self);
    return current.Hold(found);
  }
  Value at = Retain(self);
  for (;;) {
    if (NameOf(at.Get()) == name) {
      current.Hold(Retain(at.Get()).Detach());
      return owner.Hold(static_cast<Value&&>(at));
    }
    IScriptObject* up = nullptr;
    if (!at->GetParent(&up)) break;
    Value parent = Hold(up);
    if (parent->GetChild(name, &found, false)) {
      current.Hold(found);
      return owner.Hold(static_cast<Value&&>(parent));
    }
    at = parent;
  }
  if ((ins.flag & kFlagCreate) && self->GetChild(name, &found, true)) {
    owner.Borrow(self);
    return current.Hold(found);
  }
  Text message;
  message.Format(W(u"No object named <%s> was found, and we can't create one."), name.Chars());
  RaiseAt(f, ins.at + 1, message);
}

void Parent(Frame& f, const ScriptInstruction& ins) {
  if (!f.m_this) Raise(u"Parent of what?");
  IScriptObject* up = nullptr;
  if (!f.m_this->GetParent(&up)) RaiseWith(u"Item <%s> does not have a parent!", NameOf(f.m_this));
  f.m_regs[ins.a].Hold(up);
}

// b = a, a = b's child named by token, made when create.
void Member(Frame& f, int32_t a, int32_t b, const ScriptToken& token, bool create) {
  IScriptObject* owner = f.Object(f.m_regs[a]);
  const bool ownerIsData = f.m_regs[a].Own() != nullptr;
  f.m_regs[b].MoveFrom(f.m_regs[a]);
  IScriptObject* child = nullptr;
  bool borrowed = false;
  Reg::Owned own = Reg::kOwnUnknown;
  if (!f.m_variables.BorrowMember(owner, token, &child, create, &borrowed, &own, ownerIsData))
    RaiseWith(create ? u"No child object found named <%s> or object is read-only" : u"No child object found named <%s>",
              token.text);
  if (borrowed)
    f.m_regs[a].Borrow(child, own);
  else
    f.m_regs[a].Hold(child, own);
}

void Member(Frame& f, const ScriptInstruction& ins) {
  Member(f, ins.a, ins.b, f.m_tokens[ins.arg], ins.flag & kFlagCreate);
}

// The second member of a fused pair, raising at its own token.
void SecondMember(Frame& f, const ScriptInstruction& ins) {
  f.m_raiseAt = ins.at2;
  Member(f, ins.a, ins.b, f.m_tokens[ins.c], ins.flag & kFlagCreate);
  f.m_raiseAt = -1;
}

// into = the global named by token.
void Global(Frame& f, const ScriptToken& token, Reg& into) {
  IScriptObject* found = nullptr;
  bool borrowed = false;
  Reg::Owned own = Reg::kOwnUnknown;
  f.m_variables.BorrowMember(f.m_engine.Root(), token, &found, false, &borrowed, &own);
  if (!found) RaiseWith(u"No global object named <%s> exists.", token.text);
  if (borrowed)
    into.Borrow(found, own);
  else
    into.Hold(found, own);
}

void MemberParent(Frame& f, const ScriptInstruction& ins) {
  IScriptObject* current = f.Object(f.m_regs[ins.a]);
  f.m_regs[ins.b].MoveFrom(f.m_regs[ins.a]);
  IScriptObject* up = nullptr;
  if (!current->GetParent(&up)) RaiseWith(u"Item <%s> does not have a parent!", NameOf(current));
  f.m_regs[ins.a].Hold(up);
}

// target->Assign(the value of v, false), the value of a number or literal
// written into a writable scalar of this library as that Assign leaves it.
bool AssignReg(Frame& f, Reg& to, Reg& v) {
  IScriptObject* target = f.Object(to);
  if (v.IsNumber() || v.kind == Reg::kToken) {
    ScriptDataObject* own = to.Own();
    if (own && !own->IsReadOnly()) {
      if (v.IsNumber())
        own->SetNumberDirect(v.number);
      else
        own->SetTextAndNumber(v.token->text, v.token->isNumber, v.token->number);
      own->SetMarks(kScriptMarkNone);
      return true;
    }
  } else if (v.kind == Reg::kText) {
    // A scalar onto a writable scalar: its text and marks.
    ScriptDataObject* own = to.Own();
    if (own && !own->IsReadOnly() && !own->IsArray()) {
      own->SetTextDirect(v.TextRef());
      own->SetMarks(v.marks);
      return true;
    }
  }
  return target->Assign(f.Object(v), false);
}

// An operation's result assigned to a variable, which raises at the token at.
inline void AssignResult(Frame& f, Reg& target, Reg& result, int32_t at) {
  if (!AssignReg(f, target, result)) RaiseAt(f, at, Text(W(u"Error in assignment.")));
}

// ⟨$s |= text⟩ on a writable scalar: the text is appended to the variable's
// own buffer, which grows by doubling, instead of being copied whole into a
// new value and assigned back. The result (text and marks) is the one
// ScriptConcat and a shared Assign give; any other case answers false and
// takes that way.
bool AppendInPlace(Reg& target, Reg& tail) {
  ScriptDataObject* to = target.Own();
  if (!to || to->IsArray() || to->IsReadOnly()) return false;
  uint32_t marks = kScriptMarkNone;
  Text added;
  if (tail.IsObject()) {
    ScriptDataObject* from = tail.Own();
    if (!from || from->IsArray()) return false;
    added = from->Text();  // held: the tail may be the target itself
    marks = from->GetMarks();
  } else if (tail.IsNumber() || tail.kind == Reg::kToken) {
    added = TextOfScalar(tail);
  } else if (tail.kind == Reg::kText) {
    added = tail.TextRef();
    marks = tail.marks;
  } else {
    return false;
  }
  if (to->Text().Length() + added.Length() > kMaxScriptText) Raise(u"Text too long.");
  if (!to->AppendTextDirect(added)) Raise(u"Out of memory.");
  to->SetMarks(to->GetMarks() | marks);
  return true;
}

void AssignBy(Frame& f, const ScriptInstruction& ins) {
  Reg& target = f.m_regs[ins.a];
  IScriptObject* to = f.Object(target);
  Reg& right = f.m_regs[ins.b];
  const T op = static_cast<T>(ins.flag);
  Value combined;
  if (op == T::kConcatAssign) {
    if (AppendInPlace(target, right)) return;
    combined = ScriptConcat(to, f.Object(right));
  } else {
    ScriptDataObject* own = target.Own();
    double x = 0, y = 0;
    if (own && !own->IsArray() && !own->IsReadOnly() && own->NumberDirect(&x) && QuickNumber(right, &y)) {
      own->SetNumberDirect(ScriptCompute(ArithmeticOfAssignment(op), x, y));
      own->SetMarks(kScriptMarkNone);
      return;
    }
    combined = ScriptArithmeticOf(ArithmeticOfAssignment(op), to, f.Object(right));
  }
  if (!to->Assign(combined.Get(), true)) Raise(u"Error in assignment.");
}

// A writable scalar of this library that holds a number: *x is it.
inline ScriptDataObject* NumberVariable(Reg& r, double* x) {
  ScriptDataObject* own = r.Own();
  return own && !own->IsArray() && !own->IsReadOnly() && own->NumberDirect(x) ? own : nullptr;
}

void PreIncrement(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  IScriptObject* current = f.Object(r);
  double x = 0;
  if (ScriptDataObject* own = NumberVariable(r, &x)) {
    own->SetNumberDirect(x + ins.arg);
    own->SetMarks(kScriptMarkNone);
    return;
  }
  const Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, current, NewScriptNumber(ins.arg).Get());
  current->Assign(sum.Get(), true);
}

void PostIncrement(Frame& f, Reg& r, int n, bool used) {
  IScriptObject* current = f.Object(r);
  double x = 0;
  if (ScriptDataObject* own = NumberVariable(r, &x)) {
    Value old;
    if (used) {
      old = NewEmpty();
      old->Assign(current, false);
    }
    own->SetNumberDirect(x + n);
    own->SetMarks(kScriptMarkNone);
    if (used) r.Hold(static_cast<Value&&>(old));
    return;
  }
  Value old = NewEmpty();
  old->Assign(current, false);
  const Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, old.Get(), NewScriptNumber(n).Get());
  current->Assign(sum.Get(), false);
  r.Hold(static_cast<Value&&>(old));
}

void ArrayAdd(Frame& f, const ScriptInstruction& ins) {
  Reg& e = f.m_regs[ins.b];
  if (e.kind == Reg::kNone) return;
  IScriptObject* element = f.Object(e);
  Value copy;
  if (!AppendedItself(element)) {
    copy = NewEmpty();
    copy->Assign(element, false);
    element = copy.Get();
  }
  element->SetName(ins.arg >= 0 ? f.m_tokens[ins.arg].text : Text());
  AsScriptData(f.m_regs[ins.a].object)->AppendElement(element);
}

// The number a for loop's start, end or step reads as, as the walk reads it.
bool LoopNumber(Frame& f, Reg& v, double* out) {
  if (QuickNumber(v, out)) return true;
  if (v.kind == Reg::kToken || v.kind == Reg::kNone) return false;
  IScriptObject* o = f.Object(v);
  if (ScriptDataObject* own = v.Own()) return own->NumberDirect(out);
  return IsData(o) && ScriptNumberInFull(TextOf(o), out);
}

void SetCounter(Reg& variable, double at) {
  if (!variable.IsObject()) return;
  ScriptDataObject* own = variable.Own();
  if (own && !own->IsReadOnly())
    own->SetNumberDirect(at);
  else if (IScriptData* counter = AsScriptData(variable.object))
    counter->SetText(FormatScriptNumber(at));
}

// A number statement (ScriptOp::kNumberStatement) where every variable is
// held by its slot as a scalar number of this library and every result is a
// finite number; false, with nothing done, anywhere else. The results are
// those of Arithmetic: an operand an operation made reads as its writing.
bool NumberStatement(Frame& f, const ScriptInstruction& ins) {
  ScriptDataObject* target = f.m_variables.PeekOwn(f.m_tokens[ins.a].slot);
  if (!target || target->IsReadOnly()) return false;
  double stack[kMaxNumberSteps];
  int n = 0;
  const NumberStep* step = &f.m_program.numberSteps[static_cast<size_t>(ins.arg)];
  const NumberStep* const end = step + ins.c;
  for (; step != end; ++step) {
    switch (step->kind) {
      case NumberStep::Kind::kNumber:
        stack[n++] = f.m_program.numbers[static_cast<size_t>(step->value)];
        break;
      case NumberStep::Kind::kVariable: {
        ScriptDataObject* own = f.m_variables.PeekOwn(f.m_tokens[step->value].slot);
        if (!own || own->IsArray() || !own->NumberDirect(&stack[n])) return false;
        ++n;
        break;
      }
      case NumberStep::Kind::kOperation: {
        const double y = stack[--n], x = stack[n - 1];
        const ScriptArithmetic op = ArithmeticFor(static_cast<T>(step->op));
        if ((op == ScriptArithmetic::kDivide && y == 0) ||
            (op == ScriptArithmetic::kModulo && TruncateToInt32(y) == 0))
          return false;
        double r = op == ScriptArithmetic::kDivide ? x / y : ScriptCompute(op, x, y);
        if (IsExactScriptInteger(r)) {
          r += 0.0;
        } else {
          if (!std::isfinite(r)) return false;
          // An operand made by an operation reads as its writing.
          if (step + 1 != end) r = ScriptGeneralReading(r);
        }
        stack[n - 1] = r;
        break;
      }
    }
  }
  target->SetNumberDirect(stack[0]);
  target->SetMarks(kScriptMarkNone);
  f.m_regs[ins.b].Borrow(target, Reg::kOwnYes);  // the slot holds it for the statement
  return true;
}

}  // namespace

// The levels an instruction enters, in the guarded run.
static void CheckEntries(Frame& f, const ScriptInstruction& ins) {
  for (uint32_t i = ins.enterFirst; i < ins.enterFirst + ins.enterCount; ++i) {
    const ScriptEntry& entry = f.m_program.entries[i];
    if (f.m_base + entry.level > kMaxDepth) RaiseAt(f, entry.at, Text(W(u"Script recursed too deep")));
  }
}

// A dry reading: at once where the budget, the guard and the variables
// allow, else event by event.
static void ReadDry(Frame& f, const ScriptDryReading& d) {
  const ScriptProgram& p = f.m_program;
  bool quick = d.steps <= f.m_stepsLeft && (!d.enters || f.m_base + d.deepest <= kMaxDepth);
  for (uint32_t v = d.variables; quick && v < d.variables + d.variableCount; ++v)
    quick = f.m_variables.Holds(f.m_tokens[p.dryVariables[v]].slot);
  if (quick) {
    f.m_stepsLeft -= d.steps;
    if (!d.raises) return;
    const ScriptDryEvent& last = p.dryEvents[d.first + d.count - 1];
    RaiseAt(f, last.at, p.texts[static_cast<size_t>(last.value)]);
  }
  for (uint32_t i = d.first; i < d.first + d.count; ++i) {
    const ScriptDryEvent& event = p.dryEvents[i];
    switch (event.kind) {
      case ScriptDryEvent::Kind::kStep:
        if (f.m_stepsLeft == 0) RaiseAt(f, event.at, Text(W(u"Script exceeded its step budget.")));
        --f.m_stepsLeft;
        break;
      case ScriptDryEvent::Kind::kEnter:
        if (f.m_base + static_cast<uint32_t>(event.value) > kMaxDepth)
          RaiseAt(f, event.at, Text(W(u"Script recursed too deep")));
        break;
      case ScriptDryEvent::Kind::kVariable: {
        const ScriptToken& token = f.m_tokens[event.value];
        if (IScriptObject* found = f.m_variables.Find(token.text, token.slot)) found->Release();
        break;
      }
      case ScriptDryEvent::Kind::kRaise:
        RaiseAt(f, event.at, p.texts[static_cast<size_t>(event.value)]);
    }
  }
}

// The loop: each instruction's handler goes on to the next by a jump of
// its own through the table of handlers. A computed jump out of a block ends
// no object made in it, so a handler's own registers live in a block of
// their own that ends before the jump.
#define ZB_DISPATCH()                                                                           \
  do {                                                                                          \
    m_ip = ip;                                                                                  \
    if (kGuarded && ip->enterCount && m_base + ip->enterDeepest > kMaxDepth) CheckEntries(*this, *ip); \
    goto* kHandlers[static_cast<size_t>(ip->op)];                                              \
  } while (0)
#define ZB_NEXT() \
  do {            \
    ++ip;         \
    ZB_DISPATCH(); \
  } while (0)
#define ZB_JUMP(to)        \
  do {                     \
    ip = code + (to);      \
    ZB_DISPATCH();         \
  } while (0)

template <bool kGuarded>
void Frame::Execute(Reg* value) {
  static const void* const kHandlers[] = {
      &&op_kNop,
      &&op_kStep,
      &&op_kJump,
      &&op_kJumpIfFalse,
      &&op_kJumpIfTrue,
      &&op_kWhileTest,
      &&op_kRaise,
      &&op_kReturn,
      &&op_kEnd,
      &&op_kDry,
      &&op_kKeep,
      &&op_kForNumber,
      &&op_kForZero,
      &&op_kForTest,
      &&op_kForSet,
      &&op_kForNext,
      &&op_kForeachCheck,
      &&op_kForeachTest,
      &&op_kForeachSet,
      &&op_kForeachNext,
      &&op_kNumber,
      &&op_kLiteral,
      &&op_kVariable,
      &&op_kGlobal,
      &&op_kName,
      &&op_kThis,
      &&op_kParent,
      &&op_kArithmetic,
      &&op_kConcat,
      &&op_kPrefix,
      &&op_kCompare,
      &&op_kDataTruth,
      &&op_kTruth,
      &&op_kXor,
      &&op_kBool,
      &&op_kArrayNew,
      &&op_kArrayAdd,
      &&op_kIndexCheck,
      &&op_kIndex,
      &&op_kIndexNumber,
      &&op_kMember,
      &&op_kMemberParent,
      &&op_kAssign,
      &&op_kAssignBy,
      &&op_kPreIncrement,
      &&op_kPostIncrement,
      &&op_kCall,
      &&op_kStep2,
      &&op_kForPass,
      &&op_kArithmeticNumber,
      &&op_kArithmeticVariable,
      &&op_kCompareNumber,
      &&op_kCompareJump,
      &&op_kCompareNumberJump,
      &&op_kVariableCheck,
      &&op_kVariableElement,
      &&op_kIncrementVariable,
      &&op_kArithmeticAssign,
      &&op_kArithmeticNumberAssign,
      &&op_kArithmeticVariableAssign,
      &&op_kStepForNext,
      &&op_kGlobalMember,
      &&op_kMemberMember,
      &&op_kVariableArithmeticNumber,
      &&op_kVariableArithmeticNumberAssign,
      &&op_kNumberStatement};
  static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == static_cast<size_t>(ScriptOp::kOperations),
                "a handler for every operation, in their order");
  const ScriptInstruction* const code = kGuarded ? m_program.code.data() : m_program.quick.data();
  const ScriptInstruction* ip = code;
  Reg* const regs = m_regs;
  ZB_DISPATCH();

op_kNop:
  ZB_NEXT();
op_kStep:
  if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
  --m_stepsLeft;
  m_variables.DropRetired();
  m_answerLent = false;
  ZB_NEXT();
op_kJump:
  ZB_JUMP(ip->target);
op_kJumpIfFalse: {
  const bool truth = Truth(*this, regs[ip->a]);
  regs[ip->a].Clear();
  if (!truth) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kJumpIfTrue: {
  const bool truth = Truth(*this, regs[ip->a]);
  regs[ip->a].Clear();
  if (truth) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kWhileTest: {
  Reg& r = regs[ip->a];
  bool done = !IsDataReg(*this, r);
  if (!done) done = !IsArrayReg(*this, r) && !Truth(*this, r);
  r.Clear();
  if (done) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kRaise:
  RaiseText(m_program.texts[static_cast<size_t>(ip->arg)]);
op_kReturn:
op_kEnd:
  if (ip->a != kNoRegister) value->MoveFrom(regs[ip->a]);
  return;
op_kDry:
  ReadDry(*this, m_program.dry[static_cast<size_t>(ip->arg)]);
  ZB_NEXT();
op_kKeep:
  regs[ip->a].Keep();
  ZB_NEXT();
op_kForNumber: {
  double x = 0;
  if (!LoopNumber(*this, regs[ip->a], &x)) RaiseText(m_program.texts[static_cast<size_t>(ip->arg)]);
  regs[ip->a].Clear();
  regs[ip->b].Raw(x);
  ZB_NEXT();
}
op_kForZero:
  if (regs[ip->a].number == 0) Raise(u"For loop step must not be zero.");
  ZB_NEXT();
op_kForTest: {
  const double at = regs[ip->a].number, end = regs[ip->b].number, step = regs[ip->c].number;
  // The loop counts in the direction of its step.
  if (!(step > 0 ? at <= end : at >= end)) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kForSet:
  SetCounter(regs[ip->a], regs[ip->b].number);
  ZB_NEXT();
op_kForNext:
  regs[ip->a].number += regs[ip->c].number;
  ZB_JUMP(ip->target);
op_kForeachCheck: {
  IScriptData* items = AsScriptData(Object(regs[ip->a]));
  if (!items) Raise(u"Strange ForEach error - loop variable must be a data value");
  if (!items->IsArray()) Raise(u"ForEach only applies to arrays.");
  ZB_NEXT();
}
op_kForeachTest:
  if (regs[ip->b].number >= AsScriptData(regs[ip->a].object)->GetCount()) ZB_JUMP(ip->target);
  ZB_NEXT();
op_kForeachSet: {
  IScriptData* items = AsScriptData(regs[ip->b].object);
  IScriptObject* element = items->GetElementAt(static_cast<int>(regs[ip->c].number), false);
  IScriptObject* variable = regs[ip->a].IsObject() ? regs[ip->a].object : nullptr;
  if (element && variable) variable->Assign(element, false);
  ZB_NEXT();
}
op_kForeachNext:
  regs[ip->b].number += 1;
  ZB_JUMP(ip->target);

op_kNumber:
  regs[ip->a].Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
  ZB_NEXT();
op_kLiteral: {
  const ScriptToken& token = m_tokens[ip->arg];
  IScriptObject* named = token.handle ? m_engine.LookupNumber(token.handle) : nullptr;
  if (named)
    regs[ip->a].Hold(named);
  else
    regs[ip->a].Token(&token);
  ZB_NEXT();
}
op_kVariable:
  Variable(*this, m_tokens[ip->arg], ip->flag, regs[ip->a]);
  ZB_NEXT();
op_kGlobal:
  Global(*this, m_tokens[ip->arg], regs[ip->a]);
  ZB_NEXT();
op_kName:
  Name(*this, *ip);
  ZB_NEXT();
op_kThis:
  if (!m_this) Raise(u"Cannot get this without a object context.");
  regs[ip->a].Borrow(m_this);  // held for the run
  ZB_NEXT();
op_kParent:
  Parent(*this, *ip);
  ZB_NEXT();
op_kArithmetic:
  Arithmetic(*this, regs[ip->a], regs[ip->b], regs[ip->c], static_cast<T>(ip->flag));
  ZB_NEXT();
op_kConcat:
  Concat(*this, *ip);
  ZB_NEXT();
op_kPrefix:
  Prefix(*this, *ip);
  ZB_NEXT();
op_kCompare: {
  const bool holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], regs[ip->c]));
  regs[ip->a].Borrow(SharedScriptBool(holds));
  ZB_NEXT();
}
op_kDataTruth: {
  Reg& r = regs[ip->a];
  const bool truth = IsDataReg(*this, r) && Truth(*this, r);
  r.Borrow(SharedScriptBool(truth));
  ZB_NEXT();
}
op_kTruth: {
  Reg& r = regs[ip->a];
  const bool truth = Truth(*this, r);
  r.Raw(truth ? 1 : 0);
  ZB_NEXT();
}
op_kXor: {
  Reg& right = regs[ip->c];
  const bool isData = IsDataReg(*this, right);
  const bool b = isData && Truth(*this, right);
  regs[ip->a].Borrow(SharedScriptBool(isData && (regs[ip->a].number != 0) != b));
  ZB_NEXT();
}
op_kBool:
  regs[ip->a].Borrow(SharedScriptBool(ip->arg != 0));
  ZB_NEXT();
op_kArrayNew:
  regs[ip->a].Hold(NewEmpty().Detach(), Reg::kOwnYes);
  ZB_NEXT();
op_kArrayAdd:
  ArrayAdd(*this, *ip);
  ZB_NEXT();
op_kIndexCheck:
  IndexCheck(*this, regs[ip->a]);
  ZB_NEXT();
op_kIndex:
  Index(*this, *ip);
  ZB_NEXT();
op_kIndexNumber:
  IndexNumber(*this, regs[ip->a], m_tokens[ip->arg], ip->flag);
  ZB_NEXT();
op_kMember:
  Member(*this, *ip);
  ZB_NEXT();
op_kMemberParent:
  MemberParent(*this, *ip);
  ZB_NEXT();
op_kAssign:
  if (!AssignReg(*this, regs[ip->a], regs[ip->b])) Raise(u"Error in assignment.");
  ZB_NEXT();
op_kAssignBy:
  AssignBy(*this, *ip);
  ZB_NEXT();
op_kPreIncrement:
  PreIncrement(*this, *ip);
  ZB_NEXT();
op_kPostIncrement:
  PostIncrement(*this, regs[ip->a], ip->arg, !(ip->flag & kFlagValueOnly));
  ZB_NEXT();
op_kCall:
  if (regs[ip->a].own == Reg::kOwnFunction && regs[ip->a].IsObject())
    CallNative(static_cast<GenericObject*>(regs[ip->a].object), *ip);
  else
    Call(*ip);
  ZB_NEXT();

op_kStep2:
  if (m_stepsLeft < 2) {
    if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
    m_stepsLeft = 0;
    RaiseAt(*this, ip->arg, Text(W(u"Script exceeded its step budget.")));
  }
  m_stepsLeft -= 2;
  m_variables.DropRetired();
  m_answerLent = false;
  ZB_NEXT();
op_kForPass: {
  const double at = regs[ip->a].number, end = regs[ip->b].number, step = regs[ip->c].number;
  if (!(step > 0 ? at <= end : at >= end)) ZB_JUMP(ip->target);
  if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
  --m_stepsLeft;
  m_variables.DropRetired();
  m_answerLent = false;
  if (ip->arg >= 0) SetCounter(regs[ip->arg], at);
  if (ip->flag & kFlagSecondStep) {
    if (m_stepsLeft == 0) RaiseAt(*this, ip->at2, Text(W(u"Script exceeded its step budget.")));
    --m_stepsLeft;
  }
  ZB_NEXT();
}
op_kArithmeticNumber: {
  // An exact number and + - * of it: Arithmetic's result, at once.
  const T op = static_cast<T>(ip->flag);
  if (regs[ip->b].kind == Reg::kExact && op != T::kDivide && op != T::kModulo) {
    const double x = regs[ip->b].number, y = m_program.numbers[static_cast<size_t>(ip->arg)];
    SetResult(regs[ip->a], op == T::kPlus ? x + y : op == T::kMinus ? x - y : x * y);
    ZB_NEXT();
  }
  Reg number;
  number.Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
  Arithmetic(*this, regs[ip->a], regs[ip->b], number, op);
}
  ZB_NEXT();
op_kArithmeticVariable: {
  Reg variable;
  LookUp(*this, m_tokens[ip->arg], variable);
  Arithmetic(*this, regs[ip->a], regs[ip->b], variable, static_cast<T>(ip->flag));
}
  ZB_NEXT();
op_kCompareNumber: {
  Reg number;
  number.Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
  const bool holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], number));
  regs[ip->a].Borrow(SharedScriptBool(holds));
}
  ZB_NEXT();
op_kCompareJump: {
  const bool holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], regs[ip->c]));
  regs[ip->a].Clear();
  if (!holds) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kCompareNumberJump: {
  bool holds;
  if (regs[ip->b].kind == Reg::kExact) {
    // Compare's order of two numbers, at once.
    const double x = regs[ip->b].number, y = m_program.numbers[static_cast<size_t>(ip->arg)];
    holds = Satisfies(static_cast<T>(ip->flag),
                      x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual);
  } else {
    Reg number;
    number.Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
    holds = Satisfies(static_cast<T>(ip->flag), Compare(*this, regs[ip->b], number));
  }
  regs[ip->a].Clear();
  if (!holds) ZB_JUMP(ip->target);
  ZB_NEXT();
}
op_kVariableCheck:
  Variable(*this, m_tokens[ip->arg], ip->flag, regs[ip->a]);
  IndexCheck(*this, regs[ip->a]);
  ZB_NEXT();
op_kVariableElement:
  if ((ip->flag & kFlagParams) && (ip->flag & kFlagValueOnly) && m_frameArguments && !m_frameParams &&
      m_tokens[ip->c].number < m_frameArguments->count) {
    // The value of an element of a light frame's arguments held as
    // registers: Variable, IndexCheck and IndexNumber's, at once.
    const Reg& item = m_frameArguments->Item(static_cast<int>(m_tokens[ip->c].number));
    Reg& into = regs[ip->a];
    switch (item.kind) {
      case Reg::kExact:
        into.Exact(item.number);
        ZB_NEXT();
      case Reg::kGeneral:
        into.General(item.number);
        ZB_NEXT();
      case Reg::kToken:
        into.Token(item.token);
        ZB_NEXT();
      default:
        break;
    }
  }
  Variable(*this, m_tokens[ip->arg], ip->flag, regs[ip->a]);
  m_raiseAt = ip->b;
  IndexCheck(*this, regs[ip->a]);
  m_raiseAt = -1;
  IndexNumber(*this, regs[ip->a], m_tokens[ip->c], ip->flag);
  ZB_NEXT();
op_kIncrementVariable: {
  Reg variable;
  LookUp(*this, m_tokens[ip->arg], variable);
  PostIncrement(*this, variable, ip->c, false);
}
  ZB_NEXT();
op_kArithmeticAssign: {
  Reg result;
  Arithmetic(*this, result, regs[ip->b], regs[ip->c], static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
op_kArithmeticNumberAssign: {
  Reg number, result;
  number.Exact(m_program.numbers[static_cast<size_t>(ip->arg)]);
  Arithmetic(*this, result, regs[ip->b], number, static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
op_kArithmeticVariableAssign: {
  Reg variable, result;
  LookUp(*this, m_tokens[ip->arg], variable);
  Arithmetic(*this, result, regs[ip->b], variable, static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
op_kStepForNext:
  if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
  --m_stepsLeft;
  m_variables.DropRetired();
  m_answerLent = false;
  regs[ip->a].number += regs[ip->c].number;
  ZB_JUMP(ip->target);
op_kGlobalMember: {
  // Both held by their slots: borrowed from them, as Global and Member would.
  const MemberSlot* global = m_variables.HeldMember(m_engine.Root(), m_tokens[ip->arg].slot, false);
  const MemberSlot* member =
      global ? m_variables.HeldMember(global->found, m_tokens[ip->c].slot, global->own == Reg::kOwnYes) : nullptr;
  if (member) {
    regs[ip->b].Borrow(global->found, global->own);
    regs[ip->a].Borrow(member->found, member->own);
    ZB_NEXT();
  }
  Global(*this, m_tokens[ip->arg], regs[ip->a]);
  SecondMember(*this, *ip);
}
  ZB_NEXT();
op_kMemberMember:
  Member(*this, ip->a, ip->b, m_tokens[ip->arg], false);
  SecondMember(*this, *ip);
  ZB_NEXT();
op_kVariableArithmeticNumber: {
  Reg variable, number;
  LookUp(*this, m_tokens[ip->arg], variable);
  number.Exact(m_program.numbers[static_cast<size_t>(ip->c)]);
  Arithmetic(*this, regs[ip->a], variable, number, static_cast<T>(ip->flag));
}
  ZB_NEXT();
op_kNumberStatement:
  if (NumberStatement(*this, *ip)) ZB_JUMP(ip->target);
  ZB_NEXT();
op_kVariableArithmeticNumberAssign: {
  Reg variable, number, result;
  LookUp(*this, m_tokens[ip->arg], variable);
  number.Exact(m_program.numbers[static_cast<size_t>(ip->c)]);
  Arithmetic(*this, result, variable, number, static_cast<T>(ip->flag));
  AssignResult(*this, regs[ip->a], result, ip->target);
}
  ZB_NEXT();
}

#undef ZB_JUMP
#undef ZB_NEXT
#undef ZB_DISPATCH

template void Frame::Execute<false>(Reg* value);
template void Frame::Execute<true>(Reg* value);

}  // namespace script_eval
