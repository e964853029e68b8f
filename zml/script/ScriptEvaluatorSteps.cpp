// The larger steps of the evaluator (ScriptEvaluatorSteps.h).
#include "zml/script/ScriptEvaluatorSteps.h"

#include <cstring>

#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptValueHost.h"

namespace script_eval {

using namespace script_run;

namespace {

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

}  // namespace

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

void IndexCheckAny(Frame& f, Reg& r) {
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
  if (IndexByPosition(f, ins)) return;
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
  IScriptObject* owner = f.m_regs[a].IsObject() ? f.m_regs[a].object : f.Object(f.m_regs[a]);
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
  IScriptObject* target = to.IsObject() ? to.object : f.Object(to);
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

namespace {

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

}  // namespace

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

void SetCounterText(Reg& variable, double at) {
  if (IScriptData* counter = AsScriptData(variable.object)) counter->SetText(FormatScriptNumber(at));
}

// A number statement (ScriptOp::kNumberStatement) where every variable is
// held by its slot as a scalar number of this library and every result is a
// finite number; false, with nothing done, anywhere else. The results are
// those of Arithmetic: an operand an operation made reads as its writing.
namespace {

// NumberStatement in a frame with its scope (kOwnScope: the scope's table
// stands still for the statement) or without.
template <bool kOwnScope>
bool NumberStatementIn(Frame& f, const ScriptInstruction& ins) {
  VariableSlots& slots = f.m_variables;
  const uint64_t version = kOwnScope ? slots.TableVersion() : 0;
  const auto peek = [&](int32_t slot) { return kOwnScope ? slots.PeekOwnAt(slot, version) : slots.PeekOwn(slot); };
  ScriptDataObject* target = peek(f.m_tokens[ins.a].slot);
  if (!target || target->IsReadOnly()) return false;
  const auto operand = [&](const NumberStep& step, double* out) {
    if (step.kind == NumberStep::Kind::kNumber) {
      *out = step.number;
      return true;
    }
    ScriptDataObject* own = peek(step.slot);
    return own && !own->IsArray() && own->NumberDirect(out);
  };
  const NumberStep* step = &f.m_program.numberSteps[static_cast<size_t>(ins.arg)];
  double result = 0;
  if (ins.c == 3) {
    if (kOwnScope) return NumberStatementOfTwo(f, ins);
    // One operation on two operands, the most common form, without the stack.
    double x = 0, y = 0;
    if (!operand(step[0], &x) || !operand(step[1], &y) || !NumberOperation(static_cast<T>(step[2].op), x, y, &result))
      return false;
  } else {
    double stack[kMaxNumberSteps];
    int n = 0;
    const NumberStep* const end = step + ins.c;
    for (; step != end; ++step) {
      if (step->kind != NumberStep::Kind::kOperation) {
        if (!operand(*step, &stack[n])) return false;
        ++n;
        continue;
      }
      const double y = stack[--n], x = stack[n - 1];
      double r = 0;
      if (!NumberOperation(static_cast<T>(step->op), x, y, &r)) return false;
      if (IsExactScriptInteger(r)) {
        r += 0.0;
      } else {
        if (!std::isfinite(r)) return false;
        // An operand made by an operation reads as its writing.
        if (step + 1 != end) r = ScriptGeneralReading(r);
      }
      stack[n - 1] = r;
    }
    result = stack[0];
  }
  return SetNumberResult(f, ins, target, result);
}

}  // namespace

bool NumberModulo(double x, double y, double* r) {
  if (TruncateToInt32(y) == 0) return false;
  *r = ScriptDivideOrModulo(ScriptArithmetic::kModulo, x, y);
  return true;
}

bool NumberStatement(Frame& f, const ScriptInstruction& ins) {
  return f.m_variables.HasOwnScope() ? NumberStatementIn<true>(f, ins) : NumberStatementIn<false>(f, ins);
}

}  // namespace script_eval
