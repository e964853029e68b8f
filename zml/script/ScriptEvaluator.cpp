// The evaluator of the compiled form (ScriptProgram.h): one loop over a
// frame's instructions. Each instruction does what the walk does at its
// token: the operators of ScriptOperators.h on the values the walk would
// hold, computed on the registers' numbers and texts where the result is
// the one those operators give (a number register stands for the value
// NewScriptNumber makes of it, a literal's token for the value of its text),
// and on the values themselves everywhere else.
#include "framework/foundation/ScriptValueReaders.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptFrames.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptRuntime.h"
#include "zml/script/ScriptTexts.h"

namespace script_eval {

namespace {

using namespace script_run;

// The number a register reads as where the quick way applies: a number, a
// literal that is one, or a scalar of this library whose text is one;
// false for anything else, which takes the operators' own way.
inline bool QuickNumber(const Reg& r, double* out) {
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
    case Reg::kBorrowed:
    case Reg::kHeld: {
      ScriptDataObject* own = AsOwnData(r.object);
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
    default:
      return TextOf(r.object);
  }
}

uint32_t MarksOf(const Reg& r) {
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
  return AsScriptData(f.Object(r)) != nullptr;
}

// Whether a register is a data value that is an array.
inline bool IsArrayReg(Frame& f, Reg& r) {
  if (!r.IsObject() && r.kind != Reg::kParams) return false;
  IScriptData* d = AsScriptData(f.Object(r));
  return d && d->IsArray();
}

[[noreturn]] void RaiseAt(Frame& f, int32_t at, const Text& message) {
  f.m_raiseAt = at;
  RaiseText(message);
}

void Arithmetic(Frame& f, const ScriptInstruction& ins) {
  Reg& left = f.m_regs[ins.b];
  Reg& right = f.m_regs[ins.c];
  const T op = static_cast<T>(ins.flag);
  double x = 0, y = 0;
  if (QuickNumber(left, &x) && QuickNumber(right, &y)) return SetResult(f.m_regs[ins.a], ScriptCompute(ArithmeticFor(op), x, y));
  IScriptObject* a = f.Object(left);
  IScriptObject* b = f.Object(right);
  if (!IsData(a) || !IsData(b)) Raise(NotDataMessage(op));
  Value made = ScriptArithmeticOf(ArithmeticFor(op), a, b);
  f.m_regs[ins.a].Hold(static_cast<Value&&>(made));
}

void Concat(Frame& f, const ScriptInstruction& ins) {
  Reg& left = f.m_regs[ins.b];
  Reg& right = f.m_regs[ins.c];
  if (!IsDataReg(f, left) || !IsDataReg(f, right)) Raise(NotDataMessage(T::kConcat));
  if (IsArrayReg(f, left) || IsArrayReg(f, right)) {
    Value made = ScriptConcat(f.Object(left), f.Object(right));
    return f.m_regs[ins.a].Hold(static_cast<Value&&>(made));
  }
  ScriptDataObject* made = NewScriptData();
  if (!made) Raise(u"Out of memory.");
  Value held(made);
  Text joined = TextOfScalar(left);
  const Text tail = TextOfScalar(right);
  if (joined.Length() + tail.Length() > kMaxScriptText) Raise(u"Text too long.");
  joined += tail;
  made->SetTextDirect(joined);
  made->SetMarks(MarksOf(left) | MarksOf(right));
  f.m_regs[ins.a].Hold(static_cast<Value&&>(held));
}

// The not (first) and the minus of a product.
void Prefix(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  if (ins.flag & kFlagInvert) {
    if (r.IsNumber())
      r.Borrow(SharedScriptBool(r.number == 0));
    else if (r.kind == Reg::kToken)
      r.Borrow(SharedScriptBool(!ScriptTextTruth(r.token->text)));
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
  if (QuickNumber(a, &x) && QuickNumber(b, &y)) {
    if (a.IsObject() && b.IsObject() && a.object == b.object) return ScriptOrder::kEqual;
    return x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual;
  }
  return ScriptCompare(f.Object(a), f.Object(b));
}

void IndexCheck(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  if (r.kind == Reg::kParams && !f.m_frameParams && f.m_frameArguments->count > 0) return;
  IScriptData* items = AsScriptData(f.Object(r));
  if (!items || !items->IsArray()) RaiseDescribing(u"Unable to index non-array. Contents are:\n", r.object);
}

void IndexNumber(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  const ScriptToken& key = f.m_tokens[ins.arg];
  if (r.kind == Reg::kParams && !f.m_frameParams && key.number < f.m_frameArguments->count) {
    FrameArguments& arguments = *f.m_frameArguments;
    Reg& item = arguments.items[static_cast<int>(key.number)];
    if ((ins.flag & kFlagValueOnly) && !item.IsObject()) {
      // Only the element's value is read: its number or literal is it.
      if (item.kind == Reg::kToken)
        r.Token(item.token);
      else if (item.kind == Reg::kExact)
        r.Exact(item.number);
      else
        r.General(item.number);
      return;
    }
    IScriptObject* element = arguments.Element(static_cast<int>(key.number), *f.m_store);
    element->AddRef();
    return r.Hold(element);
  }
  IScriptObject* items = f.Object(r);
  ScriptDataObject* own = AsOwnData(items);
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
  ScriptDataObject* own = AsOwnData(array);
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
    script_runtime::ReportError(NameOf(array), message);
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

void Member(Frame& f, const ScriptInstruction& ins) {
  IScriptObject* owner = f.Object(f.m_regs[ins.a]);
  f.m_regs[ins.b].MoveFrom(f.m_regs[ins.a]);
  const ScriptToken& token = f.m_tokens[ins.arg];
  const bool create = ins.flag & kFlagCreate;
  IScriptObject* child = nullptr;
  bool borrowed = false;
  if (!f.m_variables.BorrowMember(owner, token, &child, create, &borrowed))
    RaiseWith(create ? u"No child object found named <%s> or object is read-only" : u"No child object found named <%s>",
              token.text);
  if (borrowed)
    f.m_regs[ins.a].Borrow(child);
  else
    f.m_regs[ins.a].Hold(child);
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
bool AssignReg(Frame& f, IScriptObject* target, Reg& v) {
  if (v.IsNumber() || v.kind == Reg::kToken) {
    ScriptDataObject* own = AsOwnData(target);
    if (own && !own->IsReadOnly()) {
      if (v.IsNumber())
        own->SetNumberDirect(v.number);
      else
        own->SetTextAndNumber(v.token->text, v.token->isNumber, v.token->number);
      own->SetMarks(kScriptMarkNone);
      return true;
    }
  }
  return target->Assign(f.Object(v), false);
}

// ⟨$s |= text⟩ on a writable scalar: the text is appended to the variable's
// own buffer, which grows by doubling, instead of being copied whole into a
// new value and assigned back. The result (text and marks) is the one
// ScriptConcat and a shared Assign give; any other case answers false and
// takes that way.
bool AppendInPlace(IScriptObject* target, const Reg& tail) {
  ScriptDataObject* to = AsOwnData(target);
  if (!to || to->IsArray() || to->IsReadOnly()) return false;
  uint32_t marks = kScriptMarkNone;
  Text added;
  if (tail.IsObject()) {
    ScriptDataObject* from = AsOwnData(tail.object);
    if (!from || from->IsArray()) return false;
    added = from->Text();  // held: the tail may be the target itself
    marks = from->GetMarks();
  } else if (tail.IsNumber() || tail.kind == Reg::kToken) {
    added = TextOfScalar(tail);
  } else {
    return false;
  }
  if (to->Text().Length() + added.Length() > kMaxScriptText) Raise(u"Text too long.");
  if (!to->AppendTextDirect(added)) Raise(u"Out of memory.");
  to->SetMarks(to->GetMarks() | marks);
  return true;
}

void AssignBy(Frame& f, const ScriptInstruction& ins) {
  IScriptObject* to = f.Object(f.m_regs[ins.a]);
  Reg& right = f.m_regs[ins.b];
  const T op = static_cast<T>(ins.flag);
  Value combined;
  if (op == T::kConcatAssign) {
    if (AppendInPlace(to, right)) return;
    combined = ScriptConcat(to, f.Object(right));
  } else {
    ScriptDataObject* own = AsOwnData(to);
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
inline ScriptDataObject* NumberVariable(IScriptObject* o, double* x) {
  ScriptDataObject* own = AsOwnData(o);
  return own && !own->IsArray() && !own->IsReadOnly() && own->NumberDirect(x) ? own : nullptr;
}

void PreIncrement(Frame& f, const ScriptInstruction& ins) {
  IScriptObject* current = f.Object(f.m_regs[ins.a]);
  double x = 0;
  if (ScriptDataObject* own = NumberVariable(current, &x)) {
    own->SetNumberDirect(x + ins.arg);
    own->SetMarks(kScriptMarkNone);
    return;
  }
  const Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, current, NewScriptNumber(ins.arg).Get());
  current->Assign(sum.Get(), true);
}

void PostIncrement(Frame& f, const ScriptInstruction& ins) {
  Reg& r = f.m_regs[ins.a];
  IScriptObject* current = f.Object(r);
  const bool used = !(ins.flag & kFlagValueOnly);
  double x = 0;
  if (ScriptDataObject* own = NumberVariable(current, &x)) {
    Value old;
    if (used) {
      old = NewEmpty();
      old->Assign(current, false);
    }
    own->SetNumberDirect(x + ins.arg);
    own->SetMarks(kScriptMarkNone);
    if (used) r.Hold(static_cast<Value&&>(old));
    return;
  }
  Value old = NewEmpty();
  old->Assign(current, false);
  const Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, old.Get(), NewScriptNumber(ins.arg).Get());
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
  if (ScriptDataObject* own = AsOwnData(o)) return own->NumberDirect(out);
  return IsData(o) && ScriptNumberInFull(TextOf(o), out);
}

void SetCounter(IScriptObject* variable, double at) {
  ScriptDataObject* own = AsOwnData(variable);
  if (own && !own->IsReadOnly())
    own->SetNumberDirect(at);
  else if (IScriptData* counter = AsScriptData(variable))
    counter->SetText(FormatScriptNumber(at));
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

template <bool kGuarded>
void Frame::Execute(Reg* value) {
  const ScriptInstruction* const code = m_program.code.data();
  const ScriptInstruction* ip = code;
  Reg* const regs = m_regs;
  for (;;) {
    const ScriptInstruction& ins = *ip;
    m_ip = ip;
    if (kGuarded && ins.enterCount && m_base + ins.enterDeepest > kMaxDepth) CheckEntries(*this, ins);
    switch (ins.op) {
      case ScriptOp::kNop:
        break;
      case ScriptOp::kStep:
        if (m_stepsLeft == 0) Raise(u"Script exceeded its step budget.");
        --m_stepsLeft;
        m_variables.DropRetired();
        m_answerLent = false;
        break;
      case ScriptOp::kJump:
        ip = code + ins.target;
        continue;
      case ScriptOp::kJumpIfFalse: {
        const bool truth = Truth(*this, regs[ins.a]);
        regs[ins.a].Clear();
        if (!truth) {
          ip = code + ins.target;
          continue;
        }
        break;
      }
      case ScriptOp::kJumpIfTrue: {
        const bool truth = Truth(*this, regs[ins.a]);
        regs[ins.a].Clear();
        if (truth) {
          ip = code + ins.target;
          continue;
        }
        break;
      }
      case ScriptOp::kWhileTest: {
        Reg& r = regs[ins.a];
        bool done = !IsDataReg(*this, r);
        if (!done) done = !IsArrayReg(*this, r) && !Truth(*this, r);
        r.Clear();
        if (done) {
          ip = code + ins.target;
          continue;
        }
        break;
      }
      case ScriptOp::kRaise:
        RaiseText(m_program.texts[static_cast<size_t>(ins.arg)]);
      case ScriptOp::kReturn:
      case ScriptOp::kEnd:
        if (ins.a != kNoRegister) value->MoveFrom(regs[ins.a]);
        return;
      case ScriptOp::kDry:
        ReadDry(*this, m_program.dry[static_cast<size_t>(ins.arg)]);
        break;
      case ScriptOp::kKeep:
        regs[ins.a].Keep();
        break;
      case ScriptOp::kForNumber: {
        double x = 0;
        if (!LoopNumber(*this, regs[ins.a], &x)) RaiseText(m_program.texts[static_cast<size_t>(ins.arg)]);
        regs[ins.a].Clear();
        regs[ins.b].Raw(x);
        break;
      }
      case ScriptOp::kForZero:
        if (regs[ins.a].number == 0) Raise(u"For loop step must not be zero.");
        break;
      case ScriptOp::kForTest: {
        const double at = regs[ins.a].number, end = regs[ins.b].number, step = regs[ins.c].number;
        // The loop counts in the direction of its step.
        if (!(step > 0 ? at <= end : at >= end)) {
          ip = code + ins.target;
          continue;
        }
        break;
      }
      case ScriptOp::kForSet:
        SetCounter(regs[ins.a].IsObject() ? regs[ins.a].object : nullptr, regs[ins.b].number);
        break;
      case ScriptOp::kForNext:
        regs[ins.a].number += regs[ins.c].number;
        ip = code + ins.target;
        continue;
      case ScriptOp::kForeachCheck: {
        IScriptData* items = AsScriptData(Object(regs[ins.a]));
        if (!items) Raise(u"Strange ForEach error - loop variable must be a data value");
        if (!items->IsArray()) Raise(u"ForEach only applies to arrays.");
        break;
      }
      case ScriptOp::kForeachTest:
        if (regs[ins.b].number >= AsScriptData(regs[ins.a].object)->GetCount()) {
          ip = code + ins.target;
          continue;
        }
        break;
      case ScriptOp::kForeachSet: {
        IScriptData* items = AsScriptData(regs[ins.b].object);
        IScriptObject* element = items->GetElementAt(static_cast<int>(regs[ins.c].number), false);
        IScriptObject* variable = regs[ins.a].IsObject() ? regs[ins.a].object : nullptr;
        if (element && variable) variable->Assign(element, false);
        break;
      }
      case ScriptOp::kForeachNext:
        regs[ins.b].number += 1;
        ip = code + ins.target;
        continue;

      case ScriptOp::kNumber:
        regs[ins.a].Exact(m_program.numbers[static_cast<size_t>(ins.arg)]);
        break;
      case ScriptOp::kLiteral: {
        const ScriptToken& token = m_tokens[ins.arg];
        IScriptObject* named = token.handle ? m_engine.LookupNumber(token.handle) : nullptr;
        if (named)
          regs[ins.a].Hold(named);
        else
          regs[ins.a].Token(&token);
        break;
      }
      case ScriptOp::kVariable: {
        const ScriptToken& token = m_tokens[ins.arg];
        if (token.slot == m_list.paramsSlot && m_frameArguments && !m_frameParams) {
          regs[ins.a].Clear();
          regs[ins.a].kind = Reg::kParams;
          break;
        }
        bool borrowed = false;
        IScriptObject* found = m_variables.Borrow(token.text, token.slot, &borrowed);
        if (borrowed)
          regs[ins.a].Borrow(found);
        else
          regs[ins.a].Hold(found);
        break;
      }
      case ScriptOp::kGlobal: {
        const ScriptToken& token = m_tokens[ins.arg];
        IScriptObject* found = nullptr;
        bool borrowed = false;
        m_variables.BorrowMember(m_engine.Root(), token, &found, false, &borrowed);
        if (!found) RaiseWith(u"No global object named <%s> exists.", token.text);
        if (borrowed)
          regs[ins.a].Borrow(found);
        else
          regs[ins.a].Hold(found);
        break;
      }
      case ScriptOp::kName:
        Name(*this, ins);
        break;
      case ScriptOp::kThis:
        if (!m_this) Raise(u"Cannot get this without a object context.");
        regs[ins.a].Borrow(m_this);  // held for the run
        break;
      case ScriptOp::kParent:
        Parent(*this, ins);
        break;
      case ScriptOp::kArithmetic:
        Arithmetic(*this, ins);
        break;
      case ScriptOp::kConcat:
        Concat(*this, ins);
        break;
      case ScriptOp::kPrefix:
        Prefix(*this, ins);
        break;
      case ScriptOp::kCompare: {
        const bool holds = Satisfies(static_cast<T>(ins.flag), Compare(*this, regs[ins.b], regs[ins.c]));
        regs[ins.a].Borrow(SharedScriptBool(holds));
        break;
      }
      case ScriptOp::kDataTruth: {
        Reg& r = regs[ins.a];
        const bool truth = IsDataReg(*this, r) && Truth(*this, r);
        r.Borrow(SharedScriptBool(truth));
        break;
      }
      case ScriptOp::kTruth: {
        Reg& r = regs[ins.a];
        const bool truth = Truth(*this, r);
        r.Raw(truth ? 1 : 0);
        break;
      }
      case ScriptOp::kXor: {
        Reg& right = regs[ins.c];
        const bool isData = IsDataReg(*this, right);
        const bool b = isData && Truth(*this, right);
        regs[ins.a].Borrow(SharedScriptBool(isData && (regs[ins.a].number != 0) != b));
        break;
      }
      case ScriptOp::kBool:
        regs[ins.a].Borrow(SharedScriptBool(ins.arg != 0));
        break;
      case ScriptOp::kArrayNew:
        regs[ins.a].Hold(NewEmpty());
        break;
      case ScriptOp::kArrayAdd:
        ArrayAdd(*this, ins);
        break;
      case ScriptOp::kIndexCheck:
        IndexCheck(*this, ins);
        break;
      case ScriptOp::kIndex:
        Index(*this, ins);
        break;
      case ScriptOp::kIndexNumber:
        IndexNumber(*this, ins);
        break;
      case ScriptOp::kMember:
        Member(*this, ins);
        break;
      case ScriptOp::kMemberParent:
        MemberParent(*this, ins);
        break;
      case ScriptOp::kAssign:
        if (!AssignReg(*this, Object(regs[ins.a]), regs[ins.b])) Raise(u"Error in assignment.");
        break;
      case ScriptOp::kAssignBy:
        AssignBy(*this, ins);
        break;
      case ScriptOp::kPreIncrement:
        PreIncrement(*this, ins);
        break;
      case ScriptOp::kPostIncrement:
        PostIncrement(*this, ins);
        break;
      case ScriptOp::kCall:
        Call(ins);
        break;
    }
    ++ip;
  }
}

template void Frame::Execute<false>(Reg* value);
template void Frame::Execute<true>(Reg* value);

}  // namespace script_eval
