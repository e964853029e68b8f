#include "zml/script/ScriptInterpreter.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "platform/Process.h"
#include "zml/script/GenericObject.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptErrorReport.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptObjectCore.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptRuntime.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptWalk.h"
#include "zml/script/ScriptFrames.h"

namespace {

using Text = TString<unsigned short>;
using T = ScriptTokenType;
using Value = ScriptValuePtr;

std::atomic<bool>& FastPathsFlag() {
  static std::atomic<bool> on([] {
    std::string value;
    return !(platform::GetEnvironment("ZB2_SCRIPT_WALK", &value) && value == "1");
  }());
  return on;
}

// The per-thread depth guard: the levels entered, and the deepest level
// entered since a dry block began to be read (Run::RunBlock). A run holds
// a reference to its thread's (Run::guard), taken once by the outermost run
// and passed to its frames: the library is a shared object, where every
// access to a thread_local by name goes through the general TLS lookup.
struct DepthState {
  uint32_t depth = 0;
  uint32_t high = 0;
};
thread_local DepthState t_depthState;

// One level of the depth guard for the length of a scope; past the limit
// the entry raises and nothing is counted.
class DepthScope {
 public:
  explicit DepthScope(DepthState& state = t_depthState) : m_state(state) {
    if (state.depth > ScriptEngine::kMaxDepth) throw ScriptRaise{Text(W(u"Script recursed too deep"))};
    if (++state.depth > state.high) state.high = state.depth;
  }
  ~DepthScope() { --m_state.depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  DepthState& m_state;
};

// The depth guard's count set to where the walk would stand, for the
// length of a scope: a tree of nodes (ScriptCode.h) enters no level of its
// own, and sets the count only where the walk or a call takes over.
class DepthAt {
 public:
  explicit DepthAt(uint32_t depth, DepthState& state = t_depthState) : m_state(state), m_saved(state.depth) {
    state.depth = depth;
  }
  ~DepthAt() { m_state.depth = m_saved; }
  DepthAt(const DepthAt&) = delete;
  DepthAt& operator=(const DepthAt&) = delete;

 private:
  DepthState& m_state;
  uint32_t m_saved;
};

[[noreturn]] void Raise(const char16_t* message) { throw ScriptRaise{Text(W(message))}; }

[[noreturn]] void RaiseWith(const char16_t* format, const Text& argument) {
  Text message;
  message.Format(W(format), argument.Chars());
  throw ScriptRaise{message};
}

Value Hold(IScriptObject* counted) { return Value(counted); }

Value Retain(IScriptObject* uncounted) {
  if (uncounted) uncounted->AddRef();
  return Value(uncounted);
}

Value NewEmpty() {
  ScriptDataObject* v = NewScriptData();
  if (!v) Raise(u"Out of memory.");
  return Value(v);
}

// A new value holding a literal's text, with the number it reads as.
Value NewScriptLiteral(const ScriptToken& token) {
  ScriptDataObject* v = NewScriptData();
  if (!v) Raise(u"Out of memory.");
  v->SetTextAndNumber(token.text, token.isNumber, token.number);
  return Value(v);
}

// An expression's result: a value held, a value borrowed, or an integral
// number an operation or a literal gave that is not made into a value yet.
//
// A borrowed value is one a run's slots hold (a variable, a member, or one
// of the shared "1" and "0"): the slots drop what they hold only between
// statements, and an operand never outlives its statement, so it is used
// without a count of its own. The bare number stands for exactly the value
// NewScriptNumber makes of it (its text the number's exact digits).
// Whatever must keep the value takes it through Get or Take, which count
// it; Raw answers it for a use that ends before the operand does.
class Operand {
 public:
  Operand() = default;
  Operand(Value value) : m_value(static_cast<Value&&>(value)) {}  // NOLINT: results convert freely
  static Operand Exact(double number) {
    Operand o;
    o.m_bare = true;
    o.m_number = number + 0.0;  // -0 is written "0", which reads as +0
    return o;
  }
  static Operand Borrowed(IScriptObject* held) {
    Operand o;
    o.m_borrowed = held;
    return o;
  }
  // The result of an operation: bare when its text is its exact digits,
  // else the value with the formatted text, made now.
  static Operand Result(double number) {
    return IsExactScriptInteger(number) ? Exact(number) : Operand(NewScriptNumber(number));
  }
  static Operand Bool(bool value) { return Borrowed(SharedScriptBool(value)); }
  bool IsBare() const { return m_bare; }
  bool IsHeld() const { return !m_bare && !m_borrowed && m_value; }
  double Number() const { return m_number; }
  // Counts a borrowed value, so the operand may outlive its statement.
  void Keep() {
    if (m_borrowed) Get();
  }
  IScriptObject* Raw() { return m_borrowed ? m_borrowed : Get().Get(); }
  Value& Get() {
    if (m_bare) {
      m_value = NewScriptNumber(m_number);
      m_bare = false;
    } else if (m_borrowed) {
      m_value = Retain(m_borrowed);
      m_borrowed = nullptr;
    }
    return m_value;
  }
  Value Take() { return static_cast<Value&&>(Get()); }

 private:
  Value m_value;
  IScriptObject* m_borrowed = nullptr;
  bool m_bare = false;
  double m_number = 0;
};

// What a slot lookup answered: borrowed from the slot, or counted.
Operand Found(IScriptObject* found, bool borrowed) {
  return borrowed ? Operand::Borrowed(found) : Operand(Hold(found));
}

// The object a call is made on: what its owner dereferences to (null for
// none).
Value Dereferenced(Operand* owner) {
  IScriptObject* of = owner->Raw();
  if (!of) return Value();
  IScriptObject* deref = nullptr;
  of->Dereference(&deref);
  return Hold(deref);
}

bool IsDataOperand(Operand& v) { return v.IsBare() || AsScriptData(v.Raw()); }

bool IsArrayOperand(Operand& v) {
  if (v.IsBare()) return false;
  IScriptData* d = AsScriptData(v.Raw());
  return d && d->IsArray();
}

bool TruthOf(Operand& v) {
  if (v.IsBare()) return v.Number() != 0;
  IScriptObject* raw = v.Raw();
  if (raw == SharedScriptBool(true)) return true;  // the texts "1" and "0", read without their texts
  if (raw == SharedScriptBool(false)) return false;
  return ScriptTruth(raw);
}

// The number an operand reads as in full, as the operators read it.
bool NumberOfOperand(Operand& v, double* out) {
  if (v.IsBare()) {
    *out = v.Number();
    return true;
  }
  return ScriptNumberOf(v.Raw(), out);
}

// The number of a bare number or of a scalar of this library that reads as
// one; false for anything else (which takes the general way).
bool QuickNumber(Operand& v, double* out) {
  if (v.IsBare()) {
    *out = v.Number();
    return true;
  }
  ScriptDataObject* own = AsOwnData(v.Raw());
  return own && !own->IsArray() && own->NumberDirect(out);
}

// ScriptArithmeticOf on operands: bare numbers are computed as numbers.
Operand ArithmeticOf(ScriptArithmetic op, Operand& a, Operand& b) {
  double x = 0, y = 0;
  if (IsArrayOperand(a) || !NumberOfOperand(a, &x) || !NumberOfOperand(b, &y))
    return ScriptArithmeticOf(op, a.Get().Get(), b.Get().Get(), ScriptOperands::kHeldByCaller);
  if (!a.IsBare() && !b.IsBare())  // an intermediate value may take the result in place
    return ScriptArithmeticOf(op, a.Get().Get(), b.Get().Get(), ScriptOperands::kHeldByCaller);
  return Operand::Result(ScriptCompute(op, x, y));
}

// ScriptCompare on operands: a bare number and a value that reads as a
// number order as numbers, as two such values do.
ScriptOrder CompareOperands(Operand& a, Operand& b) {
  if (a.IsBare() || b.IsBare()) {
    double x = 0, y = 0;
    Operand& other = a.IsBare() ? b : a;
    if (other.IsBare() || AsOwnData(other.Raw())) {
      if (NumberOfOperand(a, &x) && NumberOfOperand(b, &y))
        return x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual;
    }
  }
  return ScriptCompare(a.Raw(), b.Raw());
}

// Whether an order satisfies a comparison operator.
bool Satisfies(T op, ScriptOrder order) {
  switch (op) {
    case T::kEqual:
      return order == ScriptOrder::kEqual;
    case T::kNotEqual:
      return order != ScriptOrder::kEqual;
    case T::kGreater:
      return order == ScriptOrder::kGreater;
    case T::kGreaterEqual:
      return order == ScriptOrder::kGreater || order == ScriptOrder::kEqual;
    case T::kLess:
      return order == ScriptOrder::kLess;
    default:
      return order == ScriptOrder::kLess || order == ScriptOrder::kEqual;
  }
}

ScriptArithmetic ArithmeticFor(T op) {
  switch (op) {
    case T::kPlus:
      return ScriptArithmetic::kAdd;
    case T::kMinus:
      return ScriptArithmetic::kSubtract;
    case T::kTimes:
      return ScriptArithmetic::kMultiply;
    case T::kDivide:
      return ScriptArithmetic::kDivide;
    default:
      return ScriptArithmetic::kModulo;
  }
}

// x op y (+ - * / %) of two exact integers, as the walk computes bare
// numbers: false where it would raise (a division by zero) or give no exact
// integer (it then makes a value of the result).
//
// With integral operands an exact result needs no test of its fraction:
// the true sum, difference or product of two integers is an integer, and
// one of magnitude at most 2^53 is a double as it is, while one beyond
// rounds to a double of magnitude 2^53 or more, itself an integer. So for
// + - * IsExactScriptInteger(r) is |r| <= 2^53; % gives a 32-bit integer;
// only / is tested in full.
inline bool ExactArithmetic(T op, double x, double y, double* out) {
  double r = 0;
  switch (op) {
    case T::kPlus:  // as ScriptCompute adds, subtracts and multiplies
      r = x + y;
      break;
    case T::kMinus:
      r = x - y;
      break;
    case T::kTimes:
      r = x * y;
      break;
    default:
      if ((op == T::kDivide && y == 0) || (op == T::kModulo && TruncateToInt32(y) == 0)) return false;
      r = ScriptCompute(ArithmeticFor(op), x, y);
      if (op == T::kDivide && !IsExactScriptInteger(r)) return false;
  }
  if (!(std::fabs(r) <= 9007199254740992.0)) return false;  // 2^53
  *out = r + 0.0;
  return true;
}

// Whether the left side of and or or settles the result: the right side
// is then only read.
bool Settles(T op, bool left) { return (op == T::kAnd && !left) || (op == T::kOr && left); }

// and, or or xor of a left side's truth and a right side read.
Operand Joined(T op, bool left, Operand& right) {
  const bool isData = IsDataOperand(right);
  const bool b = isData && TruthOf(right);
  return Operand::Bool(op == T::kXor ? isData && left != b : b);
}

// What + - | * / % raise for an operand that is no data value.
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

// Two operands joined by + - | * / % outside a dry run, as the levels join
// them: numbers the quick way, any other data values by the operators.
Operand Combine(T op, Operand& left, Operand& right) {
  double x = 0, y = 0;
  if (op != T::kConcat && QuickNumber(left, &x) && QuickNumber(right, &y))
    return Operand::Result(ScriptCompute(ArithmeticFor(op), x, y));
  if (!IsDataOperand(left) || !IsDataOperand(right)) Raise(NotDataMessage(op));
  if (op == T::kConcat) return ScriptConcat(left.Raw(), right.Raw());
  return ArithmeticOf(ArithmeticFor(op), left, right);
}

// A chain of not and minus before a product: not first, then minus.
void ApplyPrefixes(Operand* v, bool negate, bool invert) {
  if (invert) *v = v->IsBare() ? Operand::Bool(v->Number() == 0) : Operand(ScriptNot(v->Raw()));
  if (negate)
    *v = v->IsBare() ? Operand::Exact(-v->Number())
                     : Operand(ScriptNegate(v->Get().Get(), ScriptOperands::kHeldByCaller));
}

// Assign of an operand to a target, as target->Assign(value, false); own is
// the target's face as a value of this library, when known.
bool AssignOperand(IScriptObject* target, Operand& v, ScriptDataObject* own = nullptr) {
  if (v.IsBare()) {
    if (!own) own = AsOwnData(target);
    if (own && !own->IsReadOnly()) {
      own->SetNumberDirect(v.Number());
      own->SetMarks(kScriptMarkNone);
      return true;
    }
  }
  return target->Assign(v.Raw(), false);
}

bool EndsExpression(T type) { return ScriptEndsExpression(type); }
bool IsPostfix(T type) { return ScriptIsPostfix(type); }

Text NameOf(IScriptObject* o) {
  Text name;
  if (o) o->GetName(name);
  return name;
}

Text DescribeRaw(IScriptObject* o) {
  Text out;
  if (o) o->Describe(out, true, 0);
  return out;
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

// Whether an array literal appends an element's value itself
// (script_run::AppendedItself).
bool AppendedItself(IScriptObject* v) { return AsOwnData(v) && !IsScriptBool(v); }

// ⟨$s |= text⟩ on a writable scalar: the text is appended to the variable's
// own buffer, which grows by doubling, instead of being copied whole into a
// new value and assigned back. The result (text and marks) is the one
// ScriptConcat and a shared Assign give; any other case answers false and
// takes that way.
bool AppendInPlace(IScriptObject* target, IScriptObject* tail) {
  ScriptDataObject* to = AsOwnData(target);
  ScriptDataObject* from = AsOwnData(tail);
  if (!to || !from || to->IsArray() || from->IsArray() || to->IsReadOnly()) return false;
  const Text added = from->Text();  // held: the tail may be the target itself
  if (to->Text().Length() + added.Length() > kMaxScriptText) Raise(u"Text too long.");
  if (!to->AppendTextDirect(added)) Raise(u"Out of memory.");
  to->SetMarks(to->GetMarks() | from->GetMarks());
  return true;
}

// The variables a run found in its own scope, by the slot of their name:
// each is taken again without a lookup while the scope's name table stays
// as it was; a variable found further up the scope's bases is looked up
// each time.
//
// What a slot holds is dropped only between statements (DropRetired): a
// slot that takes another object keeps the old one until then, so a value
// a statement borrowed from a slot lives as long as the statement.
//
// A light frame's run (Run::caller) starts without a scope: its scope would
// hold nothing yet and its arguments object nothing but "params", so
// "params" is the frame's and any other name is what the caller's scope
// chain finds, kept while the name's lookup stamp stays. The first variable
// the run must make gives it its scope (Frame::MakeScope, which makes the
// arguments object and the scope as a call of the walk makes them), and the
// slots start over on it.
class VariableSlots {
 public:
  using Keeping = ScriptObjectCore::Keeping;
  class Frame {
   public:
    // The frame's params, made now when the frame holds its arguments as
    // operands (FrameArguments).
    virtual IScriptObject* Params() = 0;
    // GetChild(name, out, false) up the caller's scope chain, telling how
    // long the answer may be kept.
    virtual bool FindAbove(const Text& name, uint32_t hash, IScriptObject** out, Keeping* keeping) = 0;
    virtual IScriptObject* MakeScope() = 0;
    // The slots of the caller when it runs the same text in a frame without
    // a scope of its own: what it found above is what this frame finds.
    virtual const VariableSlots* SameSlotsAbove() const = 0;

   protected:
    ~Frame() = default;
  };

  VariableSlots(IScriptObject* scope, int32_t count, int32_t members, Frame* frame, int32_t paramsSlot)
      : m_scope(scope),
        m_core(scope ? ScriptObjectCore::CoreOf(scope) : nullptr),
        m_frame(scope ? nullptr : frame),
        m_paramsSlot(paramsSlot),
        m_count(count),
        m_memberCount(members) {
    if (count > kInline) {
      m_heap.reset(new Slot[static_cast<size_t>(count)]);
      m_slots = m_heap.get();
    } else {
      // Only the slots the text names are made: a light frame is made per
      // call, and most texts name few variables.
      m_slots = reinterpret_cast<Slot*>(m_inline);
      for (int32_t i = 0; i < count; ++i) new (&m_slots[i]) Slot;
    }
  }
  ~VariableSlots() {
    DropRetired();
    for (int32_t i = 0; i < m_count; ++i)
      if (m_slots[i].object && !m_slots[i].borrowed) m_slots[i].object->Release();
    if (m_members) {
      for (int32_t i = 0; i < m_memberCount; ++i) {
        if (m_members[i].owner) m_members[i].owner->Release();
        if (m_members[i].found) m_members[i].found->Release();
      }
    }
  }

  void DropRetired() {
    for (IScriptObject* o : m_retired) o->Release();
    m_retired.clear();
  }

  // object->GetChild(token's name, out, create), where a child the object's
  // own name table held is taken again without a lookup while that table
  // stays as it was (containers and functions of this library only: a data
  // value's children may depend on its text). A child a slot holds is
  // answered borrowed (*borrowed set, not counted), any other counted.
  bool BorrowMember(IScriptObject* object, const ScriptToken& token, IScriptObject** out, bool create, bool* borrowed) {
    *borrowed = false;
    ScriptObjectCore* core = nullptr;
    if (token.slot >= 0 && token.slot < m_memberCount && object->GetKind() != kScriptData)
      core = ScriptObjectCore::CoreOf(object);
    MemberSlot* slot = nullptr;
    uint64_t version = 0;
    if (core) {
      if (!m_members) m_members.reset(new MemberSlot[static_cast<size_t>(m_memberCount)]);
      slot = &m_members[token.slot];
      version = core->TableVersion();
      if (slot->found && slot->owner == object && slot->version == version) {
        *out = slot->found;
        *borrowed = true;
        return true;
      }
    }
    if (!object->GetChild(token.text, out, create)) return false;
    if (slot && *out) {
      IScriptObject* own = core->OwnChild(token.text);
      if (own == *out) {
        object->AddRef();
        Retire(slot->owner);
        Retire(slot->found);
        slot->owner = object;
        slot->found = own;  // keeps the count OwnChild took
        slot->version = version;
      } else if (own) {
        own->Release();
      }
    }
    return true;
  }
  VariableSlots(const VariableSlots&) = delete;
  VariableSlots& operator=(const VariableSlots&) = delete;

  // The variable of a slot when the slot holds it still (borrowed), else
  // null: nothing is looked up or made.
  IScriptObject* Peek(int32_t slotNumber) const {
    if (m_frame) return PeekLight(slotNumber, false);
    if (!m_core || slotNumber < 0 || slotNumber >= m_count) return nullptr;
    const Slot& slot = m_slots[slotNumber];
    return IsFound(slot) ? slot.object : nullptr;
  }
  // Whether Peek would answer the variable: a light frame holds its params
  // whether they are made or not.
  bool Holds(int32_t slotNumber) const {
    if (m_frame && slotNumber >= 0 && slotNumber == m_paramsSlot) return true;
    return Peek(slotNumber) != nullptr;
  }
  // The same, as the value of this library it is (null for any other).
  ScriptDataObject* PeekOwn(int32_t slotNumber) const {
    if (m_frame) return static_cast<ScriptDataObject*>(PeekLight(slotNumber, true));
    if (!m_core || slotNumber < 0 || slotNumber >= m_count) return nullptr;
    const Slot& slot = m_slots[slotNumber];
    return IsFound(slot) ? slot.own : nullptr;
  }
  // PeekOwn, with the variable itself in *object (null when not found).
  ScriptDataObject* PeekOwn(int32_t slotNumber, IScriptObject** object) const {
    *object = Peek(slotNumber);
    if (!*object) return nullptr;
    if (m_frame) return slotNumber == m_paramsSlot ? AsOwnData(*object) : m_slots[slotNumber].own;
    return m_slots[slotNumber].own;
  }
  // The frame's run has its scope now: every slot is found again in it.
  void Rebind(IScriptObject* scope) {
    for (int32_t i = 0; i < m_count; ++i) {
      if (!m_slots[i].borrowed) Retire(m_slots[i].object);
      m_slots[i].borrowed = false;
      m_slots[i].object = nullptr;
      m_slots[i].own = nullptr;
    }
    m_scope = scope;
    m_core = ScriptObjectCore::CoreOf(scope);
    m_frame = nullptr;
  }

  // The variable a token names, found or made in the scope as GetChild
  // does; counted, null when none could be made.
  IScriptObject* Find(const ScriptToken& token) { return Find(token.text, token.slot); }
  IScriptObject* Find(const Text& name, int32_t slotNumber) {
    bool borrowed = false;
    IScriptObject* found = Borrow(name, slotNumber, &borrowed);
    if (borrowed) found->AddRef();
    return found;
  }
  // The same, answered borrowed (*borrowed set, not counted) when its slot
  // holds it.
  IScriptObject* Borrow(const Text& name, int32_t slotNumber, bool* borrowed) {
    *borrowed = false;
    if (m_frame) return BorrowLight(name, slotNumber, borrowed);
    Slot* slot = m_core && slotNumber >= 0 && slotNumber < m_count ? &m_slots[slotNumber] : nullptr;
    if (!slot) {
      IScriptObject* found = nullptr;
      m_scope->GetChild(name, &found, true);
      return found;
    }
    if (IsFound(*slot)) {
      *borrowed = true;
      return slot->object;
    }
    const uint64_t version = m_core->TableVersion();
    const ScriptObjectCore::LookupStamp stamp = ScriptObjectCore::StampOf(SlotHash(slot, name));
    IScriptObject* found = nullptr;
    Keeping keeping = Keeping::kNot;
    if (!m_core->FindKeeping(name, slot->hash, &found, &keeping)) {
      m_scope->GetChild(name, &found, true);  // made in the scope (or found made meanwhile)
      IScriptObject* own = found ? m_core->OwnChild(name) : nullptr;
      keeping = own && own == found ? Keeping::kOwnTable : Keeping::kNot;
      if (own) own->Release();
    }
    if (found) KeepIn(slot, found, keeping, version, stamp);
    return found;
  }

  // Peek, else the variable a lookup finds without making it (the scope's
  // own, or one up its bases or the callers' chain), kept in its slot and
  // answered borrowed; null where the lookup finds none, or one its slot
  // may not keep (the walk then finds or makes it).
  IScriptObject* Lookup(const Text& name, int32_t slotNumber) {
    if (IScriptObject* kept = Peek(slotNumber)) return kept;
    if (slotNumber < 0 || slotNumber >= m_count || (!m_frame && !m_core)) return nullptr;
    Slot* slot = &m_slots[slotNumber];
    if (m_frame && Inherit(slotNumber)) return slot->object;
    const uint64_t version = m_core ? m_core->TableVersion() : 0;
    const ScriptObjectCore::LookupStamp stamp = ScriptObjectCore::StampOf(SlotHash(slot, name));
    IScriptObject* found = nullptr;
    Keeping keeping = Keeping::kNot;
    const bool any = m_frame ? m_frame->FindAbove(name, slot->hash, &found, &keeping)
                             : m_core->FindKeeping(name, slot->hash, &found, &keeping);
    if (any && keeping != Keeping::kNot) KeepIn(slot, found, keeping, version, stamp);
    if (found) found->Release();
    return any && keeping != Keeping::kNot ? slot->object : nullptr;
  }

 private:
  struct Slot {
    IScriptObject* object = nullptr;  // counted
    ScriptDataObject* own = nullptr;  // the object, when a value of this library
    uint64_t version = 0;             // of the scope's table when found
    Keeping keeping = Keeping::kNot;
    ScriptObjectCore::LookupStamp stamp;  // when found up the bases
    uint32_t hash = 0;
    bool hashed = false;
    // Not counted: taken from the caller's light slot (Inherit), which
    // counts it while the caller's statement lasts, longer than this frame.
    bool borrowed = false;
  };
  struct MemberSlot {
    IScriptObject* owner = nullptr;  // counted
    IScriptObject* found = nullptr;  // counted
    uint64_t version = 0;
  };
  void Retire(IScriptObject* o) {
    if (o) m_retired.push_back(o);
  }
  bool IsParams(const Text& name, int32_t slotNumber) const {
    return slotNumber >= 0 ? slotNumber == m_paramsSlot : name == script_texts::ParamsName();
  }
  // Peek and PeekOwn of a frame without its scope: its params, or what the
  // caller's chain answered while the name's stamp stays.
  IScriptObject* PeekLight(int32_t slotNumber, bool own) const {
    if (slotNumber < 0 || slotNumber >= m_count) return nullptr;
    if (slotNumber == m_paramsSlot) return own ? AsOwnData(m_frame->Params()) : m_frame->Params();
    const Slot& slot = m_slots[slotNumber];
    if (!slot.object || !(ScriptObjectCore::StampOf(slot.hash) == slot.stamp)) return nullptr;
    return own ? slot.own : slot.object;
  }
  IScriptObject* BorrowLight(const Text& name, int32_t slotNumber, bool* borrowed) {
    if (IsParams(name, slotNumber)) {
      *borrowed = true;  // the frame holds its params for the run
      return m_frame->Params();
    }
    Slot* slot = slotNumber >= 0 && slotNumber < m_count ? &m_slots[slotNumber] : nullptr;
    if (IScriptObject* kept = PeekLight(slotNumber, false)) {
      *borrowed = true;
      return kept;
    }
    if (slot && Inherit(slotNumber)) {
      *borrowed = true;
      return slot->object;
    }
    const uint32_t hash = slot ? SlotHash(slot, name) : ScriptObjectCore::NameHash(name);
    const ScriptObjectCore::LookupStamp stamp = ScriptObjectCore::StampOf(hash);
    IScriptObject* found = nullptr;
    Keeping keeping = Keeping::kNot;
    if (!m_frame->FindAbove(name, hash, &found, &keeping)) {
      Rebind(m_frame->MakeScope());  // the variable is made in the frame's own scope
      return Borrow(name, slotNumber, borrowed);
    }
    // Found through the arguments object, which a lookup passes first: kept
    // as a lookup up the bases is.
    if (slot) KeepIn(slot, found, keeping, 0, stamp);
    return found;
  }
  // A slot takes what a lookup found when it may keep it (a frame's slot
  // is kept by the stamp alone).
  void KeepIn(Slot* slot, IScriptObject* found, Keeping keeping, uint64_t version,
              ScriptObjectCore::LookupStamp stamp) {
    if (keeping == Keeping::kNot) return;
    found->AddRef();
    if (!slot->borrowed) Retire(slot->object);
    slot->borrowed = false;
    slot->object = found;
    slot->own = AsOwnData(found);
    if (!m_frame) {
      slot->version = keeping == Keeping::kOwnTable ? m_core->TableVersion() : version;
      slot->keeping = keeping;
    }
    slot->stamp = stamp;
  }
  // A light slot taken from the caller's (SameSlotsAbove) while it holds.
  bool Inherit(int32_t slotNumber) {
    const VariableSlots* above = m_frame->SameSlotsAbove();
    if (!above || !above->m_frame || !above->PeekLight(slotNumber, false)) return false;
    const Slot& theirs = above->m_slots[slotNumber];
    Slot& mine = m_slots[slotNumber];
    if (!mine.borrowed) Retire(mine.object);
    mine = theirs;
    mine.borrowed = true;
    return true;
  }
  static uint32_t SlotHash(Slot* slot, const Text& name) {
    if (!slot->hashed) {
      slot->hash = ScriptObjectCore::NameHash(name);
      slot->hashed = true;
    }
    return slot->hash;
  }
  // Whether the slot's variable is the one a lookup would find now.
  bool IsFound(const Slot& slot) const {
    return slot.object && slot.version == m_core->TableVersion() &&
           (slot.keeping == Keeping::kOwnTable || ScriptObjectCore::StampOf(slot.hash) == slot.stamp);
  }

  static constexpr int32_t kInline = 8;
  static_assert(std::is_trivially_destructible<Slot>::value, "slots made in place are never destroyed");
  IScriptObject* m_scope;
  ScriptObjectCore* m_core;
  Frame* m_frame;  // while the run has no scope
  int32_t m_paramsSlot;
  int32_t m_count;
  int32_t m_memberCount;
  alignas(Slot) unsigned char m_inline[kInline * sizeof(Slot)];  // the first count made as Slots
  std::unique_ptr<Slot[]> m_heap;
  Slot* m_slots;
  std::unique_ptr<MemberSlot[]> m_members;  // made at the first member looked up
  std::vector<IScriptObject*> m_retired;    // counted, dropped between statements
};

// What a run and the light frames under it share, kept by the outermost
// run: the parsed forms of the texts they called, by the buffer of the text
// (which the store holds, so a frame's tokens outlive it however the value
// called changes), the params of finished light calls, and the values of
// numbers those params held that nothing else held, each used again as new.
struct FrameStore {
  static constexpr size_t kTexts = 8;
  static constexpr size_t kSpares = 16;
  // The record native calls of the run and its frames are made with: a
  // callback's use of it ends with its call, and whatever script it runs
  // meanwhile runs under a store of its own, so the frames of one store
  // share it (and the method name it holds), made and dropped once.
  ScriptCallContext callContext{};
  struct Parsed {
    Text text;
    std::shared_ptr<const ScriptTokenList> tokens;
  };
  std::vector<Parsed> texts;
  std::vector<Value> params;
  std::vector<Value> numbers;
  // What reading a block in a dry run did, once it read without an error:
  // the steps it took, the levels it entered beyond its start, and the
  // slots of the variables its tokens name. Nothing of a dry reading
  // depends on values, so while all those variables are found (none is to
  // be made) and the budget and depth allow, reading it again does exactly
  // this.
  struct DryBlock {
    const ScriptToken* tokens;
    size_t open, end;  // the "{" and the token after its "}"
    uint64_t steps;
    uint32_t depth;
    std::vector<int32_t> slots;
  };
  static constexpr size_t kDryBlocks = 32;
  std::vector<DryBlock> dryBlocks;
  // What the method call sites of a text's trees found (ScriptCode.h's
  // kMethod): the global object and its function, kept while the tables
  // that held them stay as they were, which is what the walk's lookups
  // would find again (counted, so another thread's change of a table never
  // frees them under the call).
  struct MethodSite {
    Value global, function;
    GenericObject* callee = nullptr;       // the function as this library's
    ScriptObjectCore* rootCore = nullptr;  // the engine's root, which never changes
    ScriptObjectCore* globalCore = nullptr;
    uint64_t rootVersion = 0, globalVersion = 0;
  };
  struct SiteTable {
    const ScriptToken* tokens;
    std::unique_ptr<MethodSite[]> sites;
  };
  static constexpr size_t kSiteTables = 8;
  std::vector<SiteTable> siteTables;
  // Calls of number functions (NumberCalls) that gave up: past the limit
  // the run and its frames make every call their own way, so a text that
  // always gives up late is not run twice over and over.
  static constexpr uint32_t kNumberGiveUps = 32;
  uint32_t numberGiveUps = 0;
  // The sites of a text whose tokens outlive the store (kept: Run::
  // TokensOutliveStore), null for another or when the store keeps no more
  // tables.
  MethodSite* Sites(const ScriptToken* tokens, int32_t count, bool kept) {
    for (SiteTable& table : siteTables)
      if (table.tokens == tokens) return table.sites.get();
    if (!kept || siteTables.size() >= kSiteTables) return nullptr;
    siteTables.push_back({tokens, std::unique_ptr<MethodSite[]>(new MethodSite[static_cast<size_t>(count)])});
    return siteTables.back().sites.get();
  }

  // Whether list is one of texts, whose tokens outlive the store. What is
  // kept by the address of a text's tokens is kept only for those and the
  // outermost run's: the tokens of another are freed after its call, and a
  // text read later may get their address.
  bool Keeps(const ScriptTokenList& list) const {
    for (const Parsed& known : texts)
      if (known.tokens.get() == &list) return true;
    return false;
  }

  // The engine's parsed form of text; *keep holds it when the store is full.
  const ScriptTokenList* Tokens(ScriptEngine& engine, const Text& text, std::shared_ptr<const ScriptTokenList>* keep) {
    for (const Parsed& known : texts)
      if (known.text.SharesBufferWith(text)) return known.tokens.get();
    *keep = engine.Parsed(text);
    if (texts.size() < kTexts) texts.push_back({text, *keep});
    return keep->get();
  }
  // NewScriptNumber(number), from a kept value when there is one.
  Value Number(double number) {
    if (numbers.empty()) return NewScriptNumber(number);
    Value v = static_cast<Value&&>(numbers.back());
    numbers.pop_back();
    ScriptDataObject* own = AsOwnData(v.Get());
    own->ClearDirect();
    own->SetNumberDirect(number);
    return v;
  }
  // Keeps the elements of params that only params holds, as new values.
  void KeepNumbers(ScriptDataObject* params) {
    for (int i = 0; i < params->GetCount() && numbers.size() < kSpares; ++i) {
      IScriptObject* element = params->GetElementAt(i, false);
      ScriptDataObject* own = AsOwnData(element);
      if (own && own->IsFreeTemporary()) numbers.push_back(Retain(element));
    }
  }
};

// The arguments of a light call its tree made (ScriptCode.h), held as the
// call's operands: bare numbers, and values of this library that Assign of
// nothing leaves as they are (writable scalars), counted. The params value
// the walk's call would have made of them is made only when something needs
// it (Materialize): anything but a node's read of an element's number, whose
// value is then the number the element would hold.
struct FrameArguments {
  static constexpr int kMax = kMaxScriptCallArguments;
  // Made per call: the items beyond count are never touched, so they are
  // left unmade, and each value is a count of its own (dropped with it).
  struct Item {
    IScriptObject* value;  // counted, null where bare
    double number;
    bool bare;
  };
  Item items[kMax];
  int count = 0;
  bool light = true;  // every value is one Assign of nothing leaves as it is
  Value made;         // the params value, once made

  FrameArguments() = default;
  ~FrameArguments() { Drop(); }
  FrameArguments(const FrameArguments&) = delete;
  FrameArguments& operator=(const FrameArguments&) = delete;

  // A bare number as an argument (Add of its operand).
  void AddNumber(double number) {
    Item& item = items[count++];
    item.value = nullptr;
    item.bare = true;
    item.number = number;
  }
  // The value of an argument as EvalCall appends it.
  void Add(Operand& argument) {
    if (argument.IsBare()) return AddNumber(argument.Number());
    Item& item = items[count];
    Value taken = argument.Take();
    if (!taken) return;  // not appended, as EvalCall appends no null
    item.value = taken.Detach();
    item.bare = false;
    ScriptDataObject* own = AsOwnData(item.value);
    if (!own || own->IsArray() || own->IsReadOnly()) light = false;
    ++count;
  }
  // The element's value itself: a bare number becomes the value the walk
  // made of it.
  IScriptObject* Element(int i, FrameStore& store) {
    Item& item = items[i];
    if (item.bare) {
      item.value = store.Number(item.number).Detach();
      item.bare = false;
    }
    return item.value;
  }
  // The params value holding every argument, as EvalCall makes it.
  IScriptObject* Materialize(FrameStore& store) {
    if (made) return made.Get();
    if (!store.params.empty()) {
      made = static_cast<Value&&>(store.params.back());
      store.params.pop_back();
    } else {
      made = NewEmpty();
      made->SetName(script_texts::ParamsName());
    }
    IScriptData* data = AsScriptData(made.Get());
    for (int i = 0; i < count; ++i) data->AppendElement(Element(i, store));
    Drop();  // the params hold them now, and only they
    return made.Get();
  }
  // Lets go of the values the items hold.
  void Drop() {
    for (int i = 0; i < count; ++i) {
      if (items[i].value) items[i].value->Release();
      items[i].value = nullptr;
    }
  }
};

// A stamp no arguments object and params ever have together.
constexpr uint64_t kNotAsMade = ~uint64_t{0};

// Whether an arguments object and its "params" stand as made at version
// (ArgumentsStamp) with no holder but the run.
bool KeepsAsMade(ScriptObject* container, ScriptDataObject* params, uint64_t version) {
  if (version == kNotAsMade || container->OwnRefCount() != 1 || params->HolderCount() != 2) return false;
  std::atomic_thread_fence(std::memory_order_acquire);  // what a holder changed before it let go
  return container->Changes() + params->Changes() == version;
}

// One run of a text's tokens: RunScript's, or a light frame's (caller set,
// scope null until the run needs it), which a run makes for its call of a
// script value of this library (CallScriptValue).
struct Run : VariableSlots::Frame {
  Run(ScriptEngine& e, const ScriptTokenList& l, IScriptObject* self, IScriptObject* s, Run* from = nullptr,
      IScriptObject* framed = nullptr, FrameArguments* operands = nullptr)
      : engine(e),
        list(l),
        tokens(l.tokens.data()),
        forms(l.forms),
        statements(l.statements),
        code(l.code),
        thisObject(self),
        scope(s),
        caller(from),
        frameParams(framed),
        frameArguments(operands),
        ownStore(from ? nullptr : new FrameStore),
        store(from ? from->store : ownStore.get()),
        guard(from ? from->guard : t_depthState),
        stepsLeft(e.StepBudget()),
        variables(s, l.variableNames, l.memberNames, this, l.paramsSlot) {}

  // VariableSlots::Frame
  IScriptObject* Params() override {
    if (!frameParams && frameArguments) frameParams = frameArguments->Materialize(*store);
    return frameParams;
  }
  bool FindAbove(const Text& name, uint32_t hash, IScriptObject** out, ScriptObjectCore::Keeping* keeping) override;
  IScriptObject* MakeScope() override;
  // Whether the run's tokens outlive the store, so that what the store
  // keeps by their address stands for this text alone: the outermost run's
  // do, and those of the texts the store holds (FrameStore::Keeps).
  bool TokensOutliveStore() const { return !caller || store->Keeps(list); }
  const VariableSlots* SameSlotsAbove() const override {
    return caller && caller->tokens == tokens ? &caller->variables : nullptr;
  }

  ScriptEngine& engine;
  const ScriptTokenList& list;
  const ScriptToken* tokens;  // the list's, which never changes
  const ScriptForms& forms;
  const ScriptStatementForms& statements;
  const ScriptCode& code;
  size_t index = 0;
  IScriptObject* thisObject;
  IScriptObject* scope;                  // null while a light frame has none
  Run* caller;                           // a light frame's: the run that called it
  IScriptObject* frameParams;            // null while a light frame's arguments are operands
  FrameArguments* frameArguments;        // a light frame's operands, when its call's tree made them
  std::unique_ptr<FrameStore> ownStore;  // the outermost run's only
  FrameStore* store;                     // the outermost run's
  DepthState& guard;                     // the thread's depth guard
  Value madeArguments;                   // a light frame's arguments object and scope, once made
  Value madeScope;
  bool dryRun = false;
  bool returned = false;
  Operand returnValue;  // held or bare, never borrowed
  uint64_t stepsLeft;
  VariableSlots variables;
  // The arguments object of a finished call with its "params", kept for the
  // next call of the run while nothing else holds them (KeepForNextCall),
  // and the stamp they had as made (ArgumentsStamp).
  Value spareArguments;
  Value spareParams;
  uint64_t spareVersion = 0;
  // The method call sites of the run's text, once the store gave them.
  FrameStore::MethodSite* methodSites = nullptr;
  // The fast paths (ScriptFastPaths), fixed for the run; a light frame is
  // one of them, and runs as its caller does.
  const bool fast = caller ? caller->fast : ScriptFastPaths();
  // The answer value of native calls (TakeAnswer): lent to the statement
  // as a borrowed operand, so it lives as long as the statement, as the
  // values slots hold do.
  Value spareAnswer;
  bool answerLent = false;

  void KeepForNextCall(Value& arguments, Value& params, uint64_t version);
  uint64_t ArgumentsStamp(IScriptObject* arguments, IScriptObject* params) const;
  inline IScriptObject* TakeAnswer(Value* fresh);
  IScriptObject* TakeNewAnswer(Value* fresh);
  bool CallScriptValue(ScriptDataObject* script, Operand* current, Operand* owner, Value& params);
  void KeepFrameParams(Value& params);
  Value ParamsForReport();

  // selfAsIs: owner is an object of this library that is no data value.
  void CallNative(GenericObject* function, Operand* current, Operand* owner, Value& arguments, Value& params,
                  uint64_t version, bool selfAsIs = false);
  void MakeArguments(Value& params, Value* container, uint64_t* version);

  const ScriptToken& Cur() const { return tokens[index]; }
  T Type() const { return tokens[index].type; }
  void Advance() {
    if (tokens[index].type != T::kEnd) ++index;
  }
  void Step() {
    if (stepsLeft == 0) Raise(u"Script exceeded its step budget.");
    --stepsLeft;
  }

  // Statements.
  Value RunStatements(bool listValue);
  Value WalkStatements(bool listValue, Value last, bool semicolonDue);
  Value RunEntries(const ScriptStatementList& list, bool listValue);
  void RunControl();
  __attribute__((noinline)) void RunLoop();
  bool RunNumberEntry(const ScriptStatementEntry& entry, IScriptObject** target);
  bool RunProgram(const ScriptStatementEntry& entry, ScriptDataObject* target, double* out);
  Operand RunCallEntry();
  void RunBlock(bool execute);
  const ScriptStatementList* LoopEntries() const;
  void RunLoopBody(const ScriptStatementList* entries);
  void ReadDryBlock();
  void ReadBlock(size_t open, bool summarise);
  void RunIf();
  bool QuickCondition(bool* truth);
  bool QuickResult(double* number);
  void RunBranch();
  void RunWhile();
  void RunFor();
  void RunForeach();
  Operand RunReturn();
  bool EndsList() const;
  void Expect(T type, const char16_t* message) {
    if (Type() != type) Raise(message);
  }
  bool NumberOrDry(IScriptObject* v, double* out) const;

  // Trees of nodes (ScriptCode.h): each node's value with the walk's
  // effects, base the depth outside the tree's expression.
  const ScriptCodeNode& CodeNode(int32_t at) const { return code.nodes[static_cast<size_t>(at)]; }
  IScriptObject* LookupNode(const ScriptCodeNode& node) { return variables.Lookup(tokens[node.start].text, node.slot); }
  bool HasTree() const { return fast && !code.at.empty() && code.at[index] >= 0; }
  Operand Exec(int32_t at, uint32_t base);
  Operand ExecOperand(int32_t at, uint32_t base);
  bool NumberOf(int32_t at, double* out);
  bool NumberOfInner(const ScriptCodeNode& node, double* out);
  Operand WalkNode(const ScriptCodeNode& node, uint32_t base);
  Operand ExecElement(const ScriptCodeNode& node, uint32_t base);
  Operand ExecArithmetic(const ScriptCodeNode& node, uint32_t base);
  Operand ExecLogical(const ScriptCodeNode& node, uint32_t base);
  Operand ExecAssign(const ScriptCodeNode& node, uint32_t base);
  // Out of line: its frame's operands would make every node's Exec frame large.
  __attribute__((noinline)) Operand ExecCall(const ScriptCodeNode& node, uint32_t base);
  bool CallNumbers(const ScriptCodeNode& node, ScriptDataObject* script, uint32_t base, double* out);
  bool NumberArgument(int32_t at, double* out);
  Operand ExecMethod(const ScriptCodeNode& node, uint32_t base);
  FrameStore::MethodSite* SiteOf(const ScriptCodeNode& node);
  Operand CallWithoutArguments(FrameStore::MethodSite& site, const ScriptCodeNode& node, uint32_t base);
  bool CodeFindsAll(int32_t at) const;
  bool ResolveSite(const ScriptCodeNode& node, FrameStore::MethodSite* site);
  bool CallLight(ScriptDataObject* script, Operand* current, Operand* owner, FrameArguments& arguments,
                 Operand* result);
  bool RunFrame(ScriptDataObject* script, Operand* current, Operand* owner, IScriptObject* params,
                FrameArguments* arguments, Operand* value, int* rc);
  void EndFrame(int rc, Operand* current, Operand* owner, Operand& value);
  Operand CallResult(Operand value);
  void CallWith(Operand* current, Operand* owner, Value& params, Value& container, uint64_t version);

  // Expressions.
  bool RunForm(const ScriptForm& form, Operand* out);
  const ScriptFormNode& FormNode(int32_t at) const { return forms.nodes[static_cast<size_t>(at)]; }
  bool FormValue(int32_t node, Operand* out);
  bool FormNumber(int32_t node, double* out);
  bool FormFindsAll(int32_t node) const;
  void AssignByOperator(T op, Operand* target, Operand& right);
  Operand EvalLogical();
  __attribute__((noinline)) Operand WalkLogical();
  Operand EvalComparison();
  void ReadComparisonDry();
  Operand EvalAdditive();
  Operand EvalMultiplicative();
  Operand EvalPrimary();
  Value EvalVariable();
  Operand BorrowVariable();
  Value EvalArrayLiteral();
  Operand EvalName(Operand* owner);
  Operand EvalGlobal();
  void EvalCall(Operand* current, Operand* owner);
  void EvalIndex(Operand* current);
  void EvalMember(Operand* current, Operand* owner);
  void Increment(Operand* current, int prefix, bool lvalue);
};

// Calls of script values whose texts are number functions
// (ScriptNumberFunction.h), made from a run's tree on numbers alone, each
// frame a call of Enter on this stack. A call gives up (false) wherever the
// walk might do anything but compute the same number; nothing was changed
// then, and the run makes its call its own way from the start.
//
// What a frame's names find: a frame of such a text makes no scope, so its
// lookups go up past the frames to the first run that has one, as a light
// frame's do (Run::FindAbove), and find the same while the calls last: the
// executor is held throughout and nothing runs but these frames. Each name
// is found once, and its value's text is checked again at every call.
class NumberCalls {
 public:
  explicit NumberCalls(Run& run) : m_run(run), m_budget(run.engine.StepBudget()) {}
  NumberCalls(const NumberCalls&) = delete;
  NumberCalls& operator=(const NumberCalls&) = delete;

  // The number a call of the text list gives with these arguments, its
  // frame called at level depth of the guard.
  bool Call(const ScriptTokenList& list, const double* arguments, int count, uint32_t depth, double* out) {
    m_first.list = &list;
    if (!Enter(m_first, arguments, count, depth, out)) return false;
    if (m_high > m_run.guard.high) m_run.guard.high = m_high;
    return true;
  }

 private:
  struct Table;
  struct Callee {
    Value object;  // what the name found, held for the calls
    ScriptDataObject* own = nullptr;
    Text text;  // the value's text when found (its buffer)
    Table* table = nullptr;
  };
  // A text called, with what the names its calls call found.
  struct Table {
    const ScriptTokenList* list = nullptr;
    std::shared_ptr<const ScriptTokenList> kept;
    std::unique_ptr<Callee[]> callees;  // by the slot of the name, made at the first call
  };
  // A frame: its arguments and the level it was called at.
  struct Frame {
    Table& table;
    const ScriptCodeNode* nodes;  // of the text's trees
    const double* arguments;
    int count;
    uint32_t depth;
  };
  enum class Ended { kDone, kReturned, kGaveUp };

  bool Enter(Table& table, const double* arguments, int count, uint32_t depth, double* out) {
    const ScriptNumberFunction& function = table.list->numbers;
    if (depth + function.levels > ScriptEngine::kMaxDepth || function.steps > m_budget) return false;
    if (depth + function.levels > m_high) m_high = depth + function.levels;
    const Frame frame{table, table.list->code.nodes.data(), arguments, count, depth};
    return List(frame, function.first, function.count, out) == Ended::kReturned;
  }

  Ended List(const Frame& frame, int32_t first, int32_t count, double* out) {
    const std::vector<ScriptNumberStatement>& statements = frame.table.list->numbers.statements;
    for (int32_t i = first; i < first + count; ++i) {
      const ScriptNumberStatement& statement = statements[static_cast<size_t>(i)];
      if (statement.kind == ScriptNumberStatement::Kind::kReturn)
        return Result(frame, statement, out) ? Ended::kReturned : Ended::kGaveUp;
      bool truth = false;
      if (!Condition(frame, statement, &truth)) return Ended::kGaveUp;
      const Ended ended = truth ? List(frame, statement.first, statement.count, out)
                                : List(frame, statement.elseFirst, statement.elseCount, out);
      if (ended != Ended::kDone) return ended;
    }
    return Ended::kDone;
  }

  bool Result(const Frame& frame, const ScriptNumberStatement& statement, double* out) {
    if (statement.root < 0) {
      *out = statement.number + 0.0;  // as Exact writes it
      return true;
    }
    return Operand(frame, statement.root, frame.depth + statement.base, out);
  }

  // A condition's truth: a comparison of two numbers, or a number's.
  bool Condition(const Frame& frame, const ScriptNumberStatement& statement, bool* truth) {
    const uint32_t base = frame.depth + statement.base;
    double x = 0, y = 0;
    if (statement.root >= 0) {
      const ScriptCodeNode& node = frame.nodes[statement.root];
      if (node.kind == ScriptCodeNode::Kind::kCompare) {
        if (!Operand(frame, node.a, base, &x) || !Operand(frame, node.b, base, &y)) return false;
        *truth = Satisfies(node.op, x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual);
        return true;
      }
    }
    if (!Result(frame, statement, &x)) return false;
    *truth = x != 0;
    return true;
  }

  // The exact integer the node gives, as the walk computes it on bare
  // numbers; false where it gives anything else or might raise. Literals
  // and elements are read here, the rest by Number.
  bool Operand(const Frame& frame, int32_t at, uint32_t base, double* out) {
    const ScriptCodeNode& node = frame.nodes[at];
    if (node.kind == ScriptCodeNode::Kind::kExact) {
      *out = node.number + 0.0;
      return true;
    }
    if (node.kind == ScriptCodeNode::Kind::kElement) {
      const int position = static_cast<int>(node.number);
      if (position >= frame.count) return false;  // the walk's to raise
      *out = frame.arguments[position];
      return true;
    }
    return Number(frame, node, base, out);
  }

  bool Number(const Frame& frame, const ScriptCodeNode& node, uint32_t base, double* out) {
    using Kind = ScriptCodeNode::Kind;
    switch (node.kind) {
      case Kind::kParens:
        return Operand(frame, node.a, base, out);
      case Kind::kUnary:
        if (!Operand(frame, node.a, base, out)) return false;
        *out = -*out + 0.0;
        return true;
      case Kind::kArithmetic: {
        double x = 0, y = 0;
        return Operand(frame, node.a, base, &x) && Operand(frame, node.b, base, &y) &&
               ExactArithmetic(node.op, x, y, out);
      }
      case Kind::kCall:
        return CallNode(frame, node, base, out);
      default:
        return false;
    }
  }

  bool CallNode(const Frame& frame, const ScriptCodeNode& node, uint32_t base, double* out) {
    Callee* callee = CalleeOf(frame.table, node);
    // The value's text may have changed since it was found (another thread).
    if (!callee || !callee->own->Text().SharesBufferWith(callee->text) ||
        (callee->own->GetMarks() & kScriptMarkOutside))
      return false;
    double arguments[kMaxScriptCallArguments];
    const std::vector<int32_t>& nodes = frame.table.list->code.arguments;
    for (int32_t i = 0; i < node.count; ++i)
      if (!Operand(frame, nodes[static_cast<size_t>(node.first + i)], base, &arguments[i])) return false;
    return Enter(*callee->table, arguments, node.count, base + node.depth + 1, out);  // ExecCall's level
  }

  // What the name a call node calls finds, when it is a number function.
  Callee* CalleeOf(Table& table, const ScriptCodeNode& node) {
    if (!table.callees) table.callees.reset(new Callee[static_cast<size_t>(table.list->variableNames)]);
    Callee& callee = table.callees[static_cast<size_t>(node.slot)];
    if (callee.table) return &callee;
    Run* at = &m_run;
    while (!at->scope) at = at->caller;
    const Text& name = table.list->tokens[static_cast<size_t>(node.start)].text;
    IScriptObject* found = nullptr;
    ScriptObjectCore::Keeping keeping = ScriptObjectCore::Keeping::kNot;
    if (!ScriptObjectCore::CoreOf(at->scope)->FindKeeping(name, ScriptObjectCore::NameHash(name), &found, &keeping))
      return nullptr;  // made by the walk's lookup
    callee.object = Hold(found);
    ScriptDataObject* own = AsOwnData(found);
    if (!own || own->IsArray() || own->Text().IsEmpty()) return nullptr;
    Table* called = TableOf(own->Text());
    if (!called->list->numbers.applies) return nullptr;
    callee.own = own;
    callee.text = own->Text();
    callee.table = called;
    return &callee;
  }

  // The table of a text's token list, made at its first call.
  Table* TableOf(const Text& text) {
    std::shared_ptr<const ScriptTokenList> kept;
    const ScriptTokenList* list = m_run.store->Tokens(m_run.engine, text, &kept);
    if (list == m_first.list) return &m_first;
    for (const std::unique_ptr<Table>& table : m_more)
      if (table->list == list) return table.get();
    m_more.emplace_back(new Table);
    m_more.back()->list = list;
    m_more.back()->kept = static_cast<std::shared_ptr<const ScriptTokenList>&&>(kept);
    return m_more.back().get();
  }

  Run& m_run;
  const uint64_t m_budget;
  uint32_t m_high = 0;  // the most levels the frames asked the guard to allow
  Table m_first;        // the text of the first call
  std::vector<std::unique_ptr<Table>> m_more;
};

// Statements ---------------------------------------------------------------

// Whether the statement just read is the list's last: only semicolons lie
// between it and the list's end.
bool Run::EndsList() const {
  size_t at = index;
  while (tokens[at].type == T::kSemicolon) ++at;
  return tokens[at].type == T::kEnd || tokens[at].type == T::kRBrace;
}

// The statements up to the list's end; with listValue the value of the
// list (the run's, when no return ends it), else null: a block's value is
// never asked for. A list read into entries (ScriptStatementForms.h) runs
// them, outside dry runs.
Value Run::RunStatements(bool listValue) {
  DepthScope depth(guard);
  if (fast && !dryRun && index < statements.at.size() && statements.at[index] >= 0)
    return RunEntries(statements.lists[static_cast<size_t>(statements.at[index])], listValue);
  return WalkStatements(listValue, Value(), false);
}

// The walk over a list's statements from the current one, with the list's
// value so far (last) and whether a ";" is due before the next statement.
Value Run::WalkStatements(bool listValue, Value last, bool semicolonDue) {
  while (Type() != T::kEnd && Type() != T::kRBrace) {
    variables.DropRetired();  // no operand lives across statements
    answerLent = false;
    Step();
    if (Type() == T::kSemicolon)
      semicolonDue = false;
    else if (semicolonDue)
      Raise(u"Semicolons must seperate statements.");
    switch (Type()) {
      case T::kSemicolon:
        Advance();
        break;
      case T::kIf:
      case T::kWhile:
      case T::kFor:
      case T::kForeach:
      case T::kReturn: {
        const bool isReturn = Type() == T::kReturn;
        RunControl();
        if (returned) return Value();
        if (!isReturn) last = Value();
        break;
      }
      default: {
        // A value no statement after it replaces is the list's; the others
        // are dropped as the next one is made, as a held value is.
        Operand value = EvalLogical();
        if (value.IsHeld() || (listValue && EndsList()))
          last = value.Take();
        else
          last = Value();
        semicolonDue = true;
        break;
      }
    }
  }
  if (!listValue) return Value();
  return last ? last : NewEmpty();
}

// The control statement at the current token; a return (outside dry runs)
// ends the whole run, from any depth of blocks and loops.
void Run::RunControl() {
  switch (Type()) {
    case T::kIf:
      return RunIf();
    case T::kWhile:
    case T::kFor:
    case T::kForeach:
      return RunLoop();
    default: {
      Operand v = RunReturn();
      if (dryRun) return;
      returned = true;
      returnValue = static_cast<Operand&&>(v);
    }
  }
}

// A while, for or foreach statement: out of line, so the if and return
// statements of RunControl keep a small frame.
void Run::RunLoop() {
  switch (Type()) {
    case T::kWhile:
      return RunWhile();
    case T::kFor:
      return RunFor();
    default:
      return RunForeach();
  }
}

// WalkStatements over a list read into entries: each entry does what the
// walk does at its statement (the budget's step, the slots' drop, the value
// kept for the list), its ";" a statement of its own. Where the walk's
// reading ends elsewhere than the entry says, the walk goes on from there.
Value Run::RunEntries(const ScriptStatementList& list, bool listValue) {
  using Kind = ScriptStatementEntry::Kind;
  Value last;
  const ScriptStatementEntry* entry = statements.entries.data() + list.first;
  int32_t k = 0;
  for (; k < list.count; ++k, ++entry) {
    if (entry->kind == Kind::kRest) break;
    variables.DropRetired();
    answerLent = false;
    Step();
    if (entry->kind == Kind::kEmpty) {
      Advance();
      continue;
    }
    if (entry->kind == Kind::kControl) {
      RunControl();  // a return ends the run: entries run outside dry runs only
      if (returned) return Value();
      last = Value();
      if (index != static_cast<size_t>(entry->next)) break;
      continue;
    }
    IScriptObject* target = nullptr;
    if (entry->kind == Kind::kNumber && RunNumberEntry(*entry, &target)) {
      // The walk's value: the variable, borrowed.
      if (listValue && EndsList())
        last = Retain(target);
      else
        last.Reset();
    } else {
      Operand value = entry->kind == Kind::kCall ? RunCallEntry() : EvalLogical();
      if (value.IsHeld() || (listValue && EndsList()))
        last = value.Take();
      else
        last = Value();
    }
    if (index != static_cast<size_t>(entry->semicolon))
      return WalkStatements(listValue, static_cast<Value&&>(last), true);
    variables.DropRetired();
    answerLent = false;
    Step();
    index = static_cast<size_t>(entry->semicolon) + 1;  // past the ";"
  }
  if (k < list.count) return WalkStatements(listValue, static_cast<Value&&>(last), false);
  // Every entry ran: the list's "}" or end is here, where the walk stops.
  if (!listValue) return Value();
  return last ? last : NewEmpty();
}

// "$v = numbers;" as its program, where the form the walk would evaluate
// applies and every step stays exact (its result then is the form's): the
// variable set in *target, the walk's value of the statement (borrowed).
// False leaves the statement unchanged for the walk. The levels: the walk's
// EvalLogical enters one and the form declines beyond its own.
bool Run::RunNumberEntry(const ScriptStatementEntry& entry, IScriptObject** target) {
  if (forms.at.empty() || guard.depth + 1 + entry.depth > ScriptEngine::kMaxDepth) return false;
  ScriptDataObject* own = variables.PeekOwn(entry.slot, target);
  double number = 0;
  if (!own || own->IsReadOnly() || !RunProgram(entry, own, &number)) return false;
  own->SetIntegralNumberDirect(number + 0.0);  // as a bare number is assigned: RunProgram's are exact
  own->SetMarks(kScriptMarkNone);
  index = static_cast<size_t>(entry.semicolon);
  return true;
}

// The program's number, as FormNumber computes it: false where a variable
// does not read as an integral number (FormNumber would take fractions,
// which the form then reads), a result is not exact, or a division would
// raise (the walk's to report).
bool Run::RunProgram(const ScriptStatementEntry& entry, ScriptDataObject* target, double* out) {
  using Kind = ScriptNumberStep::Kind;
  double stack[kMaxScriptProgram];
  double* top = stack;  // past the last number
  const ScriptNumberStep* step = statements.steps.data() + entry.program;
  for (const ScriptNumberStep* const end = step + entry.steps; step != end; ++step) {
    if (step->kind == Kind::kExact) {
      *top++ = step->number;  // an exact literal: integral
      continue;
    }
    if (step->kind == Kind::kVariable) {
      // The assigned variable was found just before: nothing between changed a table.
      ScriptDataObject* own = step->slot == entry.slot ? target : variables.PeekOwn(step->slot);
      if (!own) return false;
      if (!own->IntegralNumber(top) && !(own->NumberDirect(top) && IsExactScriptInteger(*top))) return false;
      ++top;
      continue;
    }
    const double y = *--top;
    if (!ExactArithmetic(step->op, top[-1], y, &top[-1])) return false;
  }
  *out = stack[0];
  return true;
}

// ":name.name( ... )" as EvalLogical reads it: its tree's method site
// where the levels allow it, else the levels between find no operator, and
// the primary is the global, its member and the call.
Operand Run::RunCallEntry() {
  if (HasTree()) {
    const ScriptCodeRoot& root = code.roots[static_cast<size_t>(code.at[index])];
    const ScriptCodeNode& node = CodeNode(root.node);
    if (node.kind != ScriptCodeNode::Kind::kMethod || guard.depth + root.levels > ScriptEngine::kMaxDepth)
      return EvalLogical();
    Operand value = ExecMethod(node, guard.depth);
    index = static_cast<size_t>(node.end);
    return value;
  }
  DepthScope depth(guard);
  Operand current = EvalGlobal();
  Operand owner;
  EvalMember(&current, &owner);
  EvalCall(&current, &owner);
  return current;
}

void Run::RunBlock(bool execute) {
  if (execute && dryRun && fast) return ReadDryBlock();
  Advance();  // the "{"
  if (execute) {
    if (fast && !dryRun && index < statements.at.size() && statements.at[index] >= 0) {
      // RunStatements' way to the entries, without its call.
      DepthScope depth(guard);
      RunEntries(statements.lists[static_cast<size_t>(statements.at[index])], false);
    } else {
      RunStatements(false);
    }
    if (returned) return;
    Expect(T::kRBrace, u"Missing } in block!");
    Advance();
    return;
  }
  int open = 1;
  while (open > 0) {
    if (Type() == T::kEnd) Raise(u"Missing } in block!");
    if (Type() == T::kError) Raise(u"Some kind of bad token or something.");
    if (Type() == T::kLBrace) ++open;
    if (Type() == T::kRBrace) --open;
    Advance();
  }
}

// RunBlock(true) in a dry run: a block read before is passed over as its
// summary tells (FrameStore::DryBlock), where it applies; else read, and
// summarised when the reading raised nothing and the store keeps the tokens
// (FrameStore::Keeps).
void Run::ReadDryBlock() {
  const size_t open = index;
  for (const FrameStore::DryBlock& block : store->dryBlocks) {
    if (block.tokens != tokens || block.open != open) continue;
    // The reading's levels must all be allowed: DepthScope enters one only
    // from at most kMaxDepth.
    if (stepsLeft < block.steps || guard.depth + block.depth > ScriptEngine::kMaxDepth + 1)
      return ReadBlock(open, false);
    for (int32_t slot : block.slots)
      if (!variables.Holds(slot)) return ReadBlock(open, false);
    stepsLeft -= block.steps;
    if (guard.depth + block.depth > guard.high) guard.high = guard.depth + block.depth;
    index = block.end;
    return;
  }
  ReadBlock(open, store->dryBlocks.size() < FrameStore::kDryBlocks && TokensOutliveStore());
}

void Run::ReadBlock(size_t open, bool summarise) {
  const uint64_t steps = stepsLeft;
  const uint32_t depth = guard.depth;
  const uint32_t outerHigh = guard.high;
  guard.high = depth;
  try {
    Advance();  // the "{"
    RunStatements(false);
    Expect(T::kRBrace, u"Missing } in block!");
    Advance();
  } catch (...) {
    guard.high = outerHigh > guard.high ? outerHigh : guard.high;
    throw;
  }
  const uint32_t high = guard.high;
  guard.high = outerHigh > high ? outerHigh : high;
  if (!summarise) return;
  FrameStore::DryBlock block{tokens, open, index, steps - stepsLeft, high - depth, {}};
  for (size_t at = open; at < index; ++at)
    if (tokens[at].type == T::kVariable) block.slots.push_back(tokens[at].slot);
  store->dryBlocks.push_back(static_cast<FrameStore::DryBlock&&>(block));
}

// The entries of the loop body whose "{" is the current token, when its
// list was read into entries and the fast paths are on; else null. Every
// pass of a loop starts at the same "{".
const ScriptStatementList* Run::LoopEntries() const {
  const size_t first = index + 1;  // after the "{"
  if (!fast || first >= statements.at.size() || statements.at[first] < 0) return nullptr;
  return &statements.lists[static_cast<size_t>(statements.at[first])];
}

// RunBlock(true) for a pass of a loop, which is never in a dry run: a body
// read into entries (LoopEntries) runs them without the way through
// RunStatements.
void Run::RunLoopBody(const ScriptStatementList* entries) {
  if (!entries) return RunBlock(true);
  ++index;  // the "{"
  {
    DepthScope depth(guard);  // RunStatements'
    RunEntries(*entries, false);
  }
  if (returned) return;
  Expect(T::kRBrace, u"Missing } in block!");
  Advance();
}

// RunBlock(true) for a block of an if: an untaken one (in a dry run) is
// read without RunBlock's call.
inline void Run::RunBranch() {
  if (dryRun && fast) return ReadDryBlock();
  RunBlock(true);
}

// EvalLogical and TruthOf of an if's condition whose tree compares two
// numbers NumberOf reads (outside dry runs): its truth in *truth and the
// position past it, without the operand. False where EvalLogical must read
// it, from the position it stood at: nothing else was done that its tree
// would not do again in the same order.
bool Run::QuickCondition(bool* truth) {
  if (dryRun || !HasTree()) return false;
  const ScriptCodeRoot& root = code.roots[static_cast<size_t>(code.at[index])];
  if (guard.depth + root.levels > ScriptEngine::kMaxDepth) return false;
  const ScriptCodeNode& node = CodeNode(root.node);
  double x = 0, y = 0;
  const size_t start = index;  // NumberOf may leave it inside the tree
  if (node.kind != ScriptCodeNode::Kind::kCompare || !NumberOf(node.a, &x) || !NumberOf(node.b, &y)) {
    index = start;
    return false;
  }
  index = static_cast<size_t>(node.end);
  *truth = Satisfies(node.op, x < y ? ScriptOrder::kLess : x > y ? ScriptOrder::kGreater : ScriptOrder::kEqual);
  return true;
}

// EvalLogical of an expression whose tree NumberOf reads (outside dry
// runs): its bare number in *number and the position past it; false where
// EvalLogical must read it, as for QuickCondition.
bool Run::QuickResult(double* number) {
  if (dryRun || !HasTree()) return false;
  const ScriptCodeRoot& root = code.roots[static_cast<size_t>(code.at[index])];
  const ScriptCodeNode& node = CodeNode(root.node);
  // Not tried where a side is a call, which NumberOf never reads.
  if (node.kind == ScriptCodeNode::Kind::kArithmetic &&
      (CodeNode(node.a).kind == ScriptCodeNode::Kind::kCall || CodeNode(node.b).kind == ScriptCodeNode::Kind::kCall))
    return false;
  if (guard.depth + root.levels > ScriptEngine::kMaxDepth) return false;
  const size_t start = index;  // NumberOf may leave it inside the tree
  if (!NumberOf(root.node, number)) {
    index = start;
    return false;
  }
  index = static_cast<size_t>(node.end);
  return true;
}

void Run::RunIf() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis after if.");
  Advance();
  const bool outer = dryRun;
  bool truth = false;
  const bool known = QuickCondition(&truth);
  Operand condition;
  if (!known) condition = EvalLogical();
  Expect(T::kRParen, u"Unmatched parenthesis in if statement.");
  Advance();
  Expect(T::kLBrace, u"If blocks require curly braces.");
  bool taken = !outer && (known ? truth : TruthOf(condition));
  dryRun = outer || !taken;
  RunBranch();
  if (returned) {
    dryRun = outer;
    return;
  }
  while (Type() == T::kElse) {
    Advance();
    if (Type() == T::kIf) {
      Advance();
      Expect(T::kLParen, u"Missing parenthesis after else if.");
      Advance();
      dryRun = outer || taken;
      Operand c = EvalLogical();
      Expect(T::kRParen, u"Unmatched parenthesis in else if statement.");
      Advance();
      Expect(T::kLBrace, u"Else-if blocks require curly braces.");
      const bool thisOne = !outer && !taken && TruthOf(c);
      dryRun = outer || !thisOne;
      taken = taken || thisOne;
      RunBranch();
      if (returned) break;
      continue;
    }
    Expect(T::kLBrace, u"Else blocks require curly braces.");
    dryRun = outer || taken;
    RunBranch();
    break;
  }
  dryRun = outer;
}

void Run::RunWhile() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in While statement.");
  const size_t start = index + 1;
  Advance();
  Value condition = EvalLogical().Take();
  Expect(T::kRParen, u"Mismatched parentheses in While statement.");
  Advance();
  Expect(T::kLBrace, u"While blocks require curly braces.");
  if (!dryRun && AsScriptData(condition.Get())) {
    const ScriptStatementList* entries = LoopEntries();
    for (;;) {
      IScriptData* d = AsScriptData(condition.Get());
      if (d->IsScalar() && !ScriptTruth(condition.Get())) break;
      Step();
      RunLoopBody(entries);
      if (returned) return;
      index = start;
      condition = EvalLogical().Take();
      Expect(T::kRParen, u"Mismatched parentheses in While statement.");
      Advance();
      if (!AsScriptData(condition.Get())) break;
    }
  }
  RunBlock(false);
}

bool Run::NumberOrDry(IScriptObject* v, double* out) const {
  if (dryRun) return true;
  if (ScriptDataObject* own = AsOwnData(v)) return own->NumberDirect(out);
  return AsScriptData(v) && ScriptNumberInFull(TextOf(v), out);
}

void Run::RunFor() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in foreach statement.");
  Advance();
  Expect(T::kVariable, u"Missing local variable in foreach statement.");
  Value variable = EvalVariable();
  Expect(T::kIn, u"Missing keyworkd 'in' in foreach statement.");
  Advance();
  double start = 0, end = 0, step = 1.0;
  Value v = EvalLogical().Take();
  if (!NumberOrDry(v.Get(), &start)) Raise(u"For loop start must evaluate to a numeric result.");
  Expect(T::kTo, u"Missing 'to' keyword in for loop.");
  Advance();
  v = EvalLogical().Take();
  if (!NumberOrDry(v.Get(), &end)) Raise(u"For loop end must evaluate to a numeric result.");
  if (Type() == T::kStep) {
    Advance();
    v = EvalLogical().Take();
    if (!NumberOrDry(v.Get(), &step)) Raise(u"For loop step must evaluate to a numeric result.");
    if (!dryRun && step == 0) Raise(u"For loop step must not be zero.");
  }
  Expect(T::kRParen, u"Mismatched parentheses in for statement.");
  const size_t body = index + 1;
  Advance();
  Expect(T::kLBrace, u"For blocks require curly braces.");
  if (!dryRun) {
    // The loop counts in the direction of its step.
    IScriptData* counter = AsScriptData(variable.Get());
    ScriptDataObject* own = AsOwnData(variable.Get());
    // From an integral start by an integral step every counter the loop
    // sets is an integer, and one of magnitude at most |end| <= 2^53 exact.
    const bool integral =
        fast && IsExactScriptInteger(start) && IsExactScriptInteger(step) && std::fabs(end) <= 9007199254740992.0;
    const ScriptStatementList* entries = LoopEntries();
    if (entries && own && integral && guard.depth <= ScriptEngine::kMaxDepth) {
      // Every pass's body is entered at the same level, which the guard
      // allows: the level is entered once for them all. Between the passes
      // only the budget's step and the counter's own value are set, which
      // read no depth.
      DepthScope depth(guard);  // RunLoopBody's
      for (double at = start; step > 0 ? at <= end : at >= end; at += step) {
        Step();
        if (!own->IsReadOnly())
          own->SetIntegralNumberDirect(at);
        else
          counter->SetText(FormatScriptNumber(at));
        ++index;  // the "{"
        RunEntries(*entries, false);
        if (returned) return;
        Expect(T::kRBrace, u"Missing } in block!");
        index = body;
      }
    } else {
      for (double at = start; step > 0 ? at <= end : at >= end; at += step) {
        Step();
        if (own && !own->IsReadOnly() && integral)
          own->SetIntegralNumberDirect(at);
        else if (own && !own->IsReadOnly())
          own->SetNumberDirect(at);
        else if (counter)
          counter->SetText(FormatScriptNumber(at));
        RunLoopBody(entries);
        if (returned) return;
        index = body;
      }
    }
  }
  RunBlock(false);
}

void Run::RunForeach() {
  Advance();
  Expect(T::kLParen, u"Missing parenthesis in foreach statement.");
  Advance();
  Expect(T::kVariable, u"Missing local variable in foreach statement.");
  Value variable = EvalVariable();
  Expect(T::kIn, u"Missing keyworkd 'in' in foreach statement.");
  Advance();
  Value collection = EvalLogical().Take();
  IScriptData* items = AsScriptData(collection.Get());
  if (!dryRun) {
    if (!items) Raise(u"Strange ForEach error - loop variable must be a data value");
    if (!items->IsArray()) Raise(u"ForEach only applies to arrays.");
  }
  Expect(T::kRParen, u"Mismatched parentheses in foreach statement.");
  const size_t body = index + 1;
  Advance();
  Expect(T::kLBrace, u"ForEach blocks require curly braces.");
  if (!dryRun && items->GetCount() > 0) {
    const ScriptStatementList* entries = LoopEntries();
    for (int i = 0; i < items->GetCount(); ++i) {
      Step();
      IScriptObject* element = items->GetElementAt(i, false);
      if (element && variable) variable->Assign(element, false);
      RunLoopBody(entries);
      if (returned) return;
      index = body;
    }
  }
  RunBlock(false);
}

Operand Run::RunReturn() {
  Advance();
  Operand v;
  if (Type() == T::kLParen) {
    Advance();
    double number = 0;
    if (QuickResult(&number))
      v = Operand::Exact(number);
    else
      v = EvalLogical();
    Expect(T::kRParen, u"Missing close parenthesis in return statement.");
    Advance();
  }
  Expect(T::kSemicolon, u"Missing semicolon after return statement.");
  v.Keep();
  return v.IsBare() || v.IsHeld() ? static_cast<Operand&&>(v) : Operand(NewEmpty());
}

// Expressions --------------------------------------------------------------

// The form starting at the current token, when it applies (ScriptForms.h):
// its value in *out and the index past it. False leaves the run as it was,
// for the walk: nothing a form reads has changed anything, and an error the
// form met is the walk's to report, at its own token.
bool Run::RunForm(const ScriptForm& form, Operand* out) {
  if (guard.depth + form.depth > ScriptEngine::kMaxDepth) return false;  // the walk's guard decides
  const ScriptFormNode& root = FormNode(form.root);
  IScriptObject* target = nullptr;
  ScriptDataObject* own = nullptr;
  if (root.kind == ScriptFormNode::Kind::kAssign) {
    // Found before the value is read, as the walk finds it.
    target = variables.Peek(root.slot);
    if (!target) return false;
    own = variables.PeekOwn(root.slot);
  }
  Operand value;
  try {
    if (!FormValue(target ? root.a : form.root, &value)) return false;
  } catch (const ScriptRaise&) {
    return false;
  }
  // From here on the walk would have read the whole expression: what the
  // assignment raises is reported after it, as the walk reports it.
  index = static_cast<size_t>(form.end);
  if (!target) {
    *out = static_cast<Operand&&>(value);
    return true;
  }
  *out = Operand::Borrowed(target);
  if (root.op != T::kAssign) {
    AssignByOperator(root.op, out, value);
    return true;
  }
  if (!AssignOperand(target, value, own)) Raise(u"Error in assignment.");
  return true;
}

// Whether every variable a node reads is one the slots hold: the walk reads
// an expression it does not run only to find its variables (making those
// not there yet), so one whose variables are all found may be passed over.
bool Run::FormFindsAll(int32_t at) const {
  using Kind = ScriptFormNode::Kind;
  const ScriptFormNode& node = FormNode(at);
  switch (node.kind) {
    case Kind::kExact:
      return true;
    case Kind::kVariable:
    case Kind::kElement:
      return variables.Holds(node.slot);
    default:
      return (node.a < 0 || FormFindsAll(node.a)) && (node.b < 0 || FormFindsAll(node.b));
  }
}

// ⟨target op= right⟩ for += -= *= /= %= and |=.
void Run::AssignByOperator(T op, Operand* target, Operand& right) {
  IScriptObject* to = target->Raw();
  if (op == T::kConcatAssign && AppendInPlace(to, right.Raw())) return;
  const Value combined = op == T::kConcatAssign
                             ? ScriptConcat(to, right.Raw())
                             : ScriptArithmeticOf(op == T::kPlusAssign     ? ScriptArithmetic::kAdd
                                                  : op == T::kMinusAssign  ? ScriptArithmetic::kSubtract
                                                  : op == T::kTimesAssign  ? ScriptArithmetic::kMultiply
                                                  : op == T::kDivideAssign ? ScriptArithmetic::kDivide
                                                                           : ScriptArithmetic::kModulo,
                                                  to, right.Raw());
  if (!to->Assign(combined.Get(), true)) Raise(u"Error in assignment.");
}

// A node's value the quick way, as the walk's levels give it; false where
// the walk takes another way.
bool Run::FormValue(int32_t at, Operand* out) {
  using Kind = ScriptFormNode::Kind;
  const ScriptFormNode& node = FormNode(at);
  switch (node.kind) {
    case Kind::kExact:
      *out = Operand::Exact(node.number);
      return true;
    case Kind::kVariable: {
      IScriptObject* found = variables.Peek(node.slot);
      if (!found) return false;
      *out = Operand::Borrowed(found);
      return true;
    }
    case Kind::kElement: {
      ScriptDataObject* own = variables.PeekOwn(node.slot);
      IScriptObject* element =
          own && own->IsArray() ? own->GetElementAt(static_cast<int>(node.number), false) : nullptr;
      if (!element) return false;
      *out = Retain(element);
      return true;
    }
    case Kind::kArithmetic: {
      double x = 0, y = 0;
      if (!FormNumber(node.a, &x) || !FormNumber(node.b, &y)) {
        Operand left, right;
        if (!FormValue(node.a, &left) || !FormValue(node.b, &right) || !QuickNumber(left, &x) ||
            !QuickNumber(right, &y))
          return false;
      }
      *out = Operand::Result(ScriptCompute(ArithmeticFor(node.op), x, y));
      return true;
    }
    case Kind::kCompare: {
      Operand left, right;
      if (!FormValue(node.a, &left) || !FormValue(node.b, &right)) return false;
      *out = Operand::Bool(Satisfies(node.op, CompareOperands(left, right)));
      return true;
    }
    case Kind::kLogical: {
      if (!FormValue(node.a, out)) return false;
      const bool a = TruthOf(*out);
      if ((node.op == T::kAnd && !a) || (node.op == T::kOr && a)) {
        // The left side settles it: the right side is only read.
        if (!FormFindsAll(node.b)) return false;
        *out = Operand::Bool(node.op == T::kOr);
        return true;
      }
      Operand right;
      if (!FormValue(node.b, &right)) return false;
      const bool isData = IsDataOperand(right);
      const bool b = isData && TruthOf(right);
      *out = Operand::Bool(node.op == T::kXor ? isData && a != b : b);
      return true;
    }
    case Kind::kUnary:
      if (!FormValue(node.a, out)) return false;
      ApplyPrefixes(out, node.negate, node.invert);
      return true;
    case Kind::kParens:
      if (!FormValue(node.a, out)) return false;
      if (!out->IsBare()) out->Get();  // a value in parentheses is the walk's own
      return true;
    case Kind::kAssign:
      break;
  }
  return false;
}

// The number a node's value reads as, where that needs no value made: an
// exact literal, a variable, parentheses around one, and arithmetic whose
// result is integral (a bare number). False for the rest, which FormValue
// reads: a fractional result is made into a value whose text the next
// operation reads back.
bool Run::FormNumber(int32_t at, double* out) {
  using Kind = ScriptFormNode::Kind;
  const ScriptFormNode& node = FormNode(at);
  switch (node.kind) {
    case Kind::kExact:
      *out = node.number;
      return true;
    case Kind::kVariable: {
      ScriptDataObject* own = variables.PeekOwn(node.slot);
      return own && own->NumberDirect(out);  // false for an array
    }
    case Kind::kParens:
      return FormNumber(node.a, out);
    case Kind::kArithmetic: {
      double x = 0, y = 0;
      if (!FormNumber(node.a, &x) || !FormNumber(node.b, &y)) return false;
      const double result = ScriptCompute(ArithmeticFor(node.op), x, y);
      if (!IsExactScriptInteger(result)) return false;
      *out = result + 0.0;  // as Exact writes it
      return true;
    }
    default:
      return false;
  }
}

// Trees ----------------------------------------------------------------------

// The run of the text a light frame calls: its statements as RunScript runs
// them, the value in *value (bare numbers as they are); kOk, or the answer
// after the report.
int RunBody(Run& run, const ScriptTokenList& tokens, IScriptObject* callingObject, Operand* value);

// A node's value as the walk gives it at the node's tokens, leaving the
// position where the walk would stand wherever something may raise.
Operand Run::Exec(int32_t at, uint32_t base) {
  using Kind = ScriptCodeNode::Kind;
  const ScriptCodeNode& node = CodeNode(at);
  switch (node.kind) {
    case Kind::kExact:
      return Operand::Exact(node.number);
    case Kind::kVariable:
      if (IScriptObject* found = LookupNode(node)) return Operand::Borrowed(found);
      return WalkNode(node, base);
    case Kind::kElement:
      return ExecElement(node, base);
    case Kind::kArithmetic:
    case Kind::kConcat:
      return ExecArithmetic(node, base);
    case Kind::kCompare: {
      double x = 0, y = 0;
      if (NumberOf(node.a, &x) && NumberOf(node.b, &y)) {
        index = static_cast<size_t>(node.end);
        return Operand::Bool(Satisfies(node.op, x < y   ? ScriptOrder::kLess
                                                : x > y ? ScriptOrder::kGreater
                                                        : ScriptOrder::kEqual));
      }
      Operand left = ExecOperand(node.a, base);
      Operand right = ExecOperand(node.b, base);
      index = static_cast<size_t>(node.end);
      return Operand::Bool(Satisfies(node.op, CompareOperands(left, right)));
    }
    case Kind::kLogical:
      return ExecLogical(node, base);
    case Kind::kUnary: {
      Operand value = Exec(node.a, base);
      index = static_cast<size_t>(node.end);
      ApplyPrefixes(&value, node.negate, node.invert);
      return value;
    }
    case Kind::kParens: {
      Operand value = Exec(node.a, base);
      if (!value.IsBare()) value.Get();  // a value in parentheses is the walk's own
      return value;
    }
    case Kind::kAssign:
      return ExecAssign(node, base);
    case Kind::kCall:
      return ExecCall(node, base);
    case Kind::kMethod:
      return ExecMethod(node, base);
    case Kind::kWalk:
      break;
  }
  return WalkNode(node, base);
}

// The bare number a node's Exec would give, where it is found without any
// effect or value made: exact literals, the elements a light frame holds as
// bare numbers where only their value is read, and + - * of such numbers
// whose result is integral (Combine's bare result), in parentheses or
// negated. The position is left where Exec would leave it. False where Exec
// must give the value: nothing was done then that Exec would not do again
// in the same order, so it starts over from the node.
inline bool Run::NumberOf(int32_t at, double* out) {
  using Kind = ScriptCodeNode::Kind;
  const ScriptCodeNode& node = CodeNode(at);
  if (node.kind == Kind::kExact) {
    *out = node.number + 0.0;  // as Exact writes it
    return true;
  }
  if (node.kind == Kind::kElement) {
    if (!node.byValue || !frameArguments || frameParams || node.slot != list.paramsSlot) return false;
    const int position = static_cast<int>(node.number);
    if (position >= frameArguments->count || !frameArguments->items[position].bare) return false;
    *out = frameArguments->items[position].number;
    return true;
  }
  return NumberOfInner(node, out);
}

// NumberOf of a node that is no leaf.
bool Run::NumberOfInner(const ScriptCodeNode& node, double* out) {
  using Kind = ScriptCodeNode::Kind;
  switch (node.kind) {
    case Kind::kParens:
      return NumberOf(node.a, out);
    case Kind::kUnary:
      if (node.invert || !NumberOf(node.a, out)) return false;
      index = static_cast<size_t>(node.end);
      if (node.negate) *out = -*out + 0.0;
      return true;
    case Kind::kArithmetic: {
      double x = 0, y = 0;
      if (node.op != T::kPlus && node.op != T::kMinus && node.op != T::kTimes) return false;
      if (!NumberOf(node.a, &x) || !NumberOf(node.b, &y)) return false;
      index = static_cast<size_t>(node.end);
      return ExactArithmetic(node.op, x, y, out);  // bare numbers are exact integers
    }
    default:
      return false;
  }
}

// Exec of an operand node, by NumberOf where it applies.
inline Operand Run::ExecOperand(int32_t at, uint32_t base) {
  const ScriptCodeNode& node = CodeNode(at);
  if (node.kind == ScriptCodeNode::Kind::kCall) return ExecCall(node, base);  // Exec's own way, without its switch
  double number = 0;
  if (NumberOf(at, &number)) return Operand::Exact(number);
  return Exec(at, base);
}

// The primary at the node read by the walk, at the depth it would read it.
Operand Run::WalkNode(const ScriptCodeNode& node, uint32_t base) {
  DepthAt at(base + node.depth, guard);
  index = static_cast<size_t>(node.start);
  return EvalPrimary();
}

// $v[k]: the element itself, or of a light frame's operands the number it
// holds where only its value is read.
Operand Run::ExecElement(const ScriptCodeNode& node, uint32_t base) {
  const int position = static_cast<int>(node.number);
  if (frameArguments && !frameParams && node.slot == list.paramsSlot) {
    if (position >= frameArguments->count) return WalkNode(node, base);  // the walk's error, on made params
    FrameArguments::Item& item = frameArguments->items[position];
    if (node.byValue) return item.bare ? Operand::Exact(item.number) : Operand::Borrowed(item.value);
    return Retain(frameArguments->Element(position, *store));
  }
  ScriptDataObject* own = variables.PeekOwn(node.slot);
  IScriptObject* element = own && own->IsArray() ? own->GetElementAt(position, false) : nullptr;
  if (!element) return WalkNode(node, base);
  return Retain(element);
}

Operand Run::ExecArithmetic(const ScriptCodeNode& node, uint32_t base) {
  Operand left = ExecOperand(node.a, base);
  Operand right = ExecOperand(node.b, base);
  index = static_cast<size_t>(node.end);
  return Combine(node.op, left, right);
}

// and, or, xor as EvalLogical joins them: a right side the left settles is
// read in a dry run, or passed over where that reading would only find
// variables that are there.
Operand Run::ExecLogical(const ScriptCodeNode& node, uint32_t base) {
  Operand left = Exec(node.a, base);
  const bool a = TruthOf(left);
  if (Settles(node.op, a)) {
    if (!CodeFindsAll(node.b)) {
      const ScriptCodeNode& right = CodeNode(node.b);
      DepthAt at(base + right.depth, guard);
      index = static_cast<size_t>(right.start);
      ReadComparisonDry();
    }
    return Operand::Bool(node.op == T::kOr);
  }
  Operand right = Exec(node.b, base);
  return Joined(node.op, a, right);
}

// Whether reading a node in a dry run would do nothing: every variable it
// names is there (nothing of a dry reading depends on values, and the
// levels it enters are the tree's own). A walked primary may be anything.
bool Run::CodeFindsAll(int32_t at) const {
  using Kind = ScriptCodeNode::Kind;
  const ScriptCodeNode& node = CodeNode(at);
  switch (node.kind) {
    case Kind::kExact:
      return true;
    case Kind::kWalk:
      return false;
    case Kind::kVariable:
    case Kind::kElement:
      return variables.Holds(node.slot);
    case Kind::kCall:
    case Kind::kMethod:
      if (node.kind == Kind::kCall && !variables.Holds(node.slot)) return false;
      for (int32_t i = 0; i < node.count; ++i)
        if (!CodeFindsAll(code.arguments[static_cast<size_t>(node.first + i)])) return false;
      return true;
    case Kind::kAssign:
      return variables.Holds(node.slot) && CodeFindsAll(node.a);
    default:
      return (node.a < 0 || CodeFindsAll(node.a)) && (node.b < 0 || CodeFindsAll(node.b));
  }
}

// $v = value and $v op= value: the variable found before the value is read,
// as the walk finds it.
Operand Run::ExecAssign(const ScriptCodeNode& node, uint32_t base) {
  IScriptObject* target = LookupNode(node);
  if (!target) return WalkNode(node, base);
  ScriptDataObject* own = variables.PeekOwn(node.slot);
  Operand right = Exec(node.a, base);
  index = static_cast<size_t>(node.end);
  Operand out = Operand::Borrowed(target);
  if (node.op != T::kAssign) {
    AssignByOperator(node.op, &out, right);
    return out;
  }
  if (!AssignOperand(target, right, own)) Raise(u"Error in assignment.");
  return out;
}

// $v(arguments) on a script value of this library: its arguments read into
// operands, and the call made in a light frame that holds them so (CallLight)
// where it may, else as EvalCall makes it with the params they make.
Operand Run::ExecCall(const ScriptCodeNode& node, uint32_t base) {
  IScriptObject* callee = LookupNode(node);
  ScriptDataObject* script = callee ? AsOwnData(callee) : nullptr;
  if (!script) return WalkNode(node, base);
  double number = 0;
  if (CallNumbers(node, script, base, &number)) {
    index = static_cast<size_t>(node.end);
    return Operand::Exact(number);
  }
  FrameArguments arguments;
  for (int32_t i = 0; i < node.count; ++i) {
    const int32_t at = code.arguments[static_cast<size_t>(node.first + i)];
    double number = 0;
    if (NumberOf(at, &number)) {
      arguments.AddNumber(number);
      continue;
    }
    Operand argument = Exec(at, base);
    arguments.Add(argument);
  }
  index = static_cast<size_t>(node.end);     // past the ")", where the walk calls
  DepthAt at(base + node.depth + 1, guard);  // EvalCall's level
  Operand current = Operand::Borrowed(callee);
  Operand owner = Operand::Borrowed(thisObject);
  Operand result;
  if (CallLight(script, &current, &owner, arguments, &result)) return result;
  Value params = static_cast<Value&&>((arguments.Materialize(*store), arguments.made));
  Value container;
  CallWith(&current, &owner, params, container, 0);
  return current;
}

// ExecCall of a script value whose text is a number function, with
// arguments that are exact integers (NumberArgument): the number the call
// gives in *out (the walk's bare result), made by NumberCalls; false leaves
// the call to ExecCall as it found it.
bool Run::CallNumbers(const ScriptCodeNode& node, ScriptDataObject* script, uint32_t base, double* out) {
  if (store->numberGiveUps >= FrameStore::kNumberGiveUps || (script->GetMarks() & kScriptMarkOutside) ||
      script->IsArray() || script->Text().IsEmpty() || script_runtime::Engine() != &engine)
    return false;
  std::shared_ptr<const ScriptTokenList> kept;
  const ScriptTokenList* parsed = store->Tokens(engine, script->Text(), &kept);
  if (!parsed->numbers.applies) return false;
  double arguments[kMaxScriptCallArguments];
  const size_t start = index;  // NumberOf may leave it inside the tree
  for (int32_t i = 0; i < node.count; ++i) {
    if (!NumberArgument(code.arguments[static_cast<size_t>(node.first + i)], &arguments[i])) {
      index = start;
      return false;
    }
  }
  NumberCalls calls(*this);
  if (calls.Call(*parsed, arguments, node.count, base + node.depth + 1, out)) return true;
  ++store->numberGiveUps;
  index = start;
  return false;
}

// An argument of a number function's call as an exact integer: a bare
// number NumberOf reads, or a variable holding an integral number an
// operation made (a loop's counter, a result). The light frame would hold
// such a variable itself, and every use of it there (its number read, or
// itself returned, whose copy is the number's value) is the number's.
bool Run::NumberArgument(int32_t at, double* out) {
  const ScriptCodeNode& node = CodeNode(at);
  if (node.kind != ScriptCodeNode::Kind::kVariable) return NumberOf(at, out) && IsExactScriptInteger(*out);
  IScriptObject* found = LookupNode(node);
  ScriptDataObject* own = found ? AsOwnData(found) : nullptr;
  return own && !own->IsReadOnly() && own->GetMarks() == kScriptMarkNone && own->IntegralNumber(out);
}

// CallScriptValue for a frame whose arguments are operands: where every
// argument is one Assign of nothing leaves as it is, the params are made
// only when the frame needs them, and the call's result is in *result (as
// EndFrame gives it; a tree reads nothing of the call but its result);
// false leaves the call to CallWith.
bool Run::CallLight(ScriptDataObject* script, Operand* current, Operand* owner, FrameArguments& arguments,
                    Operand* result) {
  Operand value;
  int rc = kOk;
  if (!arguments.light || !RunFrame(script, current, owner, nullptr, &arguments, &value, &rc)) return false;
  if (arguments.made) KeepFrameParams(arguments.made);
  arguments.Drop();                          // as the params let go of them
  if (rc != kOk) throw ScriptRaise{Text()};  // reported by the frame
  if (value.IsBare())
    *result = static_cast<Operand&&>(value);  // CallResult's own answer
  else
    *result = CallResult(static_cast<Operand&&>(value));
  return true;
}

// The global object and its function a method call site names, looked up
// as the walk's EvalGlobal and EvalMember find them in their own tables (no
// data value on the way, whose children depend on its text); false where
// the walk must look (and raise).
bool Run::ResolveSite(const ScriptCodeNode& node, FrameStore::MethodSite* site) {
  const Text& globalName = tokens[node.start + 1].text;
  const Text& memberName = tokens[node.start + 3].text;
  ScriptObjectCore* rootCore = ScriptObjectCore::CoreOf(engine.Root());
  const uint64_t rootVersion = rootCore->TableVersion();
  Value global = Hold(rootCore->OwnChild(globalName));
  if (!global || global->GetKind() == kScriptData) return false;
  ScriptObjectCore* globalCore = ScriptObjectCore::CoreOf(global.Get());
  if (!globalCore) return false;
  const uint64_t globalVersion = globalCore->TableVersion();
  Value function = Hold(globalCore->OwnChild(memberName));
  auto* callee =
      function ? static_cast<GenericObject*>(function->QueryScriptInterface(IID_OwnScriptFunction)) : nullptr;
  if (!callee) return false;
  site->global = static_cast<Value&&>(global);
  site->function = static_cast<Value&&>(function);
  site->callee = callee;
  site->rootCore = rootCore;
  site->globalCore = globalCore;
  site->rootVersion = rootVersion;
  site->globalVersion = globalVersion;
  return true;
}

// :name.name(arguments) as EvalGlobal, EvalMember and EvalCall make it, with
// the global and its function as the site found them while their tables
// stay as they were.
Operand Run::ExecMethod(const ScriptCodeNode& node, uint32_t base) {
  FrameStore::MethodSite* site = SiteOf(node);
  if (!site) return WalkNode(node, base);
  if (node.count == 0) return CallWithoutArguments(*site, node, base);
  Operand current = Operand::Borrowed(site->function.Get());
  Operand owner = Operand::Borrowed(site->global.Get());
  Value params, container;
  uint64_t version = spareVersion;
  if (spareArguments) {
    container = static_cast<Value&&>(spareArguments);
    params = static_cast<Value&&>(spareParams);
  } else {
    params = NewEmpty();
    params->SetName(script_texts::ParamsName());
  }
  auto* args = static_cast<ScriptDataObject*>(params.Get());  // NewEmpty's, or the spare
  for (int32_t i = 0; i < node.count; ++i) {
    Operand argument = Exec(code.arguments[static_cast<size_t>(node.first + i)], base);
    Value v = argument.IsBare() ? store->Number(argument.Number()) : argument.Take();
    if (v) args->AppendElement(v.Get());
  }
  index = static_cast<size_t>(node.end);
  DepthAt at(base + node.depth + 1, guard);
  // CallWith's way for a function of this library called on its global,
  // which Dereference answers as it is.
  params->Assign(nullptr, false);
  if (!container) MakeArguments(params, &container, &version);
  CallNative(site->callee, &current, &owner, container, params, version, true);
  return current;
}

// The site's global object and function while the tables that held them
// stay as they were, else as found again; null where the walk must look.
FrameStore::MethodSite* Run::SiteOf(const ScriptCodeNode& node) {
  if (!methodSites) methodSites = store->Sites(tokens, code.sites, TokensOutliveStore());
  if (!methodSites) return nullptr;
  FrameStore::MethodSite& site = methodSites[node.site];
  if (site.callee && site.rootCore->TableVersion() == site.rootVersion &&
      site.globalCore->TableVersion() == site.globalVersion)
    return &site;
  site.callee = nullptr;
  return ResolveSite(node, &site) ? &site : nullptr;
}

// ExecMethod's call without arguments (Assign of nothing has nothing to
// change) as CallNative makes it, with the run's spare arguments object and
// "params" where it has them (made there where not) left in place while
// KeepForNextCall would keep them: nothing else runs on this run while the
// native does, and no arguments are read after they were taken.
Operand Run::CallWithoutArguments(FrameStore::MethodSite& site, const ScriptCodeNode& node, uint32_t base) {
  Value params;
  if (!spareArguments) {
    params = NewEmpty();
    params->SetName(script_texts::ParamsName());
  }
  index = static_cast<size_t>(node.end);
  DepthAt at(base + node.depth + 1, guard);
  if (params) {
    MakeArguments(params, &spareArguments, &spareVersion);
    spareParams = static_cast<Value&&>(params);
  }
  auto* container = static_cast<ScriptObject*>(spareArguments.Get());
  auto* own = static_cast<ScriptDataObject*>(spareParams.Get());
  Value fresh;
  IScriptObject* answer = TakeAnswer(&fresh);
  const bool ok =
      site.callee->CallPrepared(store->callContext, answer, &engine, thisObject, site.global.Get(), container, own);
  if (KeepsAsMade(container, own, spareVersion)) {
    own->ClearDirect();
  } else {
    spareArguments.Reset();
    spareParams.Reset();
  }
  if (!ok) RaiseWith(u"Function call %s failed", NameOf(site.function.Get()));
  // ok: the answer was there.
  return fresh ? Operand(static_cast<Value&&>(fresh)) : Operand::Borrowed(answer);
}

Operand Run::EvalLogical() {
  if (!dryRun && HasTree()) {
    // A tree runs without the guard's counting where every level it would
    // enter is allowed; elsewhere the walk's own levels raise where they do.
    const ScriptCodeRoot& root = code.roots[static_cast<size_t>(code.at[index])];
    const uint32_t base = guard.depth;
    if (base + root.levels <= ScriptEngine::kMaxDepth) {
      Operand value = Exec(root.node, base);
      index = static_cast<size_t>(CodeNode(root.node).end);
      return value;
    }
  }
  return WalkLogical();
}

// EvalLogical by the walk: out of line, so a tree's way keeps a small frame.
Operand Run::WalkLogical() {
  DepthScope depth(guard);
  // A lone variable or literal the expression ends with meets no operator
  // on any level: the levels are skipped.
  if ((Type() == T::kVariable || Type() == T::kLiteral) && EndsExpression(tokens[index + 1].type)) return EvalPrimary();
  if (!dryRun && !forms.at.empty() && forms.at[index] >= 0) {
    Operand value;
    if (RunForm(forms.forms[static_cast<size_t>(forms.at[index])], &value)) return value;
  }
  Operand left = EvalComparison();
  for (;;) {
    const T op = Type();
    if (op != T::kAnd && op != T::kOr && op != T::kXor) return left;
    Advance();
    if (dryRun) {
      EvalComparison();
      continue;
    }
    const bool a = TruthOf(left);
    if (Settles(op, a)) {
      // The left side settles it: the right side is read, not run.
      ReadComparisonDry();
      left = Operand::Bool(op == T::kOr);
      continue;
    }
    Operand right = EvalComparison();
    left = Joined(op, a, right);
  }
}

// A comparison level read in a dry run, the flag set back also when it raises.
void Run::ReadComparisonDry() {
  dryRun = true;
  try {
    EvalComparison();
  } catch (...) {
    dryRun = false;
    throw;
  }
  dryRun = false;
}

Operand Run::EvalComparison() {
  Operand left = EvalAdditive();
  for (;;) {
    const T op = Type();
    if (op != T::kEqual && op != T::kNotEqual && op != T::kGreater && op != T::kGreaterEqual && op != T::kLess &&
        op != T::kLessEqual)
      return left;
    Advance();
    Operand right = EvalAdditive();
    if (dryRun) continue;
    left = Operand::Bool(Satisfies(op, CompareOperands(left, right)));
  }
}

Operand Run::EvalAdditive() {
  Operand left = EvalMultiplicative();
  for (;;) {
    const T op = Type();
    if (op != T::kPlus && op != T::kMinus && op != T::kConcat) return left;
    Advance();
    Operand right = EvalMultiplicative();
    if (dryRun) continue;
    left = Combine(op, left, right);
  }
}

Operand Run::EvalMultiplicative() {
  bool negate = false, invert = false;
  index = ScriptPrefixChain(tokens, index, &negate, &invert);
  Operand left = EvalPrimary();
  for (;;) {
    const T op = Type();
    if (op != T::kTimes && op != T::kDivide && op != T::kModulo) break;
    Advance();
    Operand right = EvalPrimary();
    if (dryRun) continue;
    left = Combine(op, left, right);
  }
  if (!dryRun) ApplyPrefixes(&left, negate, invert);
  return left;
}

Value Run::EvalVariable() {
  const ScriptToken& token = Cur();  // the token list outlives the run
  Advance();
  return Hold(variables.Find(token));
}

Operand Run::BorrowVariable() {
  const ScriptToken& token = Cur();
  Advance();
  bool borrowed = false;
  IScriptObject* found = variables.Borrow(token.text, token.slot, &borrowed);
  return Found(found, borrowed);
}

Operand Run::EvalGlobal() {
  Advance();
  if (Type() != T::kName) Raise(u"The :: symbol may only be followed by a valid object name.");
  const ScriptToken& token = Cur();
  IScriptObject* found = nullptr;
  bool borrowed = false;
  variables.BorrowMember(engine.Root(), token, &found, false, &borrowed);
  if (!found && !dryRun) RaiseWith(u"No global object named <%s> exists.", token.text);
  Advance();
  return Found(found, borrowed);
}

Operand Run::EvalName(Operand* owner) {
  if (!thisObject) Raise(u"Child referenced without context.");
  const Text& name = Cur().text;
  Advance();
  IScriptObject* found = nullptr;
  if (thisObject->GetChild(name, &found, false)) {
    *owner = Operand::Borrowed(thisObject);
    return Hold(found);
  }
  Value at = Retain(thisObject);
  for (;;) {
    if (NameOf(at.Get()) == name) {
      *owner = at;
      return at;
    }
    IScriptObject* up = nullptr;
    if (!at->GetParent(&up)) break;
    Value parent = Hold(up);
    if (parent->GetChild(name, &found, false)) {
      *owner = parent;
      return Hold(found);
    }
    at = parent;
  }
  if (Type() == T::kAssign && thisObject->GetChild(name, &found, true)) {
    *owner = Operand::Borrowed(thisObject);
    return Hold(found);
  }
  RaiseWith(u"No object named <%s> was found, and we can't create one.", name);
}

Value Run::EvalArrayLiteral() {
  DepthScope depth(guard);
  Value array = NewEmpty();
  IScriptData* items = AsScriptData(array.Get());
  do {
    Advance();  // the "{" or ","
    Text name;
    if (Type() == T::kLabel) {
      name = Cur().text;
      Advance();
    }
    Value element = EvalLogical().Take();
    if (dryRun || !element) continue;
    if (!AppendedItself(element.Get())) {
      Value copy = NewEmpty();
      copy->Assign(element.Get(), false);
      element = copy;
    }
    element->SetName(name);
    items->AppendElement(element.Get());
  } while (Type() == T::kComma);
  Expect(T::kRBrace, u"Arrays elements must be separated with commas and end with curly braces.");
  Advance();
  return array;
}

// The stamp of an arguments object and its "params" as MakeArguments made
// them: their change counts together where they are as made (the run's
// scope the base, "params" the one child, names, marks and the rest
// untouched), else kNotAsMade. As the counts only ever grow, their sum
// stays only while both stay (ScriptObjectCore::Changes).
uint64_t Run::ArgumentsStamp(IScriptObject* arguments, IScriptObject* params) const {
  auto* container = static_cast<ScriptObject*>(arguments);
  ScriptDataObject* own = AsOwnData(params);
  if (!own || container->ChildCount() != 1 || !container->IsAsMade(scope, nullptr, nullptr) ||
      !own->IsAsMade(script_runtime::DataBase(), arguments, &script_texts::ParamsName()) || own->ChildCount() != 0)
    return kNotAsMade;
  return container->Changes() + own->Changes();
}

// After a call: the arguments object and its "params" are kept for the next
// call when only this run holds them and they are as the call found them
// (nothing but the elements, text and marks of "params" changed since they
// were made as version tells); "params" is emptied. A call that kept or
// changed either leaves them to their holders. Every params a call site
// holds is a value of this library (NewEmpty's, the store's, the spare).
void Run::KeepForNextCall(Value& arguments, Value& params, uint64_t version) {
  auto* container = static_cast<ScriptObject*>(arguments.Get());
  auto* own = static_cast<ScriptDataObject*>(params.Get());
  if (!KeepsAsMade(container, own, version)) return;
  own->ClearDirect();
  spareArguments = static_cast<Value&&>(arguments);
  spareParams = static_cast<Value&&>(params);
  spareVersion = version;
}

void Run::EvalCall(Operand* current, Operand* owner) {
  DepthScope depth(guard);
  Advance();  // the "("
  Value params, container;
  uint64_t version = spareVersion;
  // A call of a script value takes the last light call's params, any other
  // the last call's arguments object: each kind as it will most likely run.
  ScriptDataObject* script = fast && !current->IsBare() ? AsOwnData(current->Raw()) : nullptr;
  if (script && !store->params.empty()) {
    params = static_cast<Value&&>(store->params.back());
    store->params.pop_back();
  } else if (spareArguments) {
    container = static_cast<Value&&>(spareArguments);
    params = static_cast<Value&&>(spareParams);
  } else {
    params = NewEmpty();
    params->SetName(script_texts::ParamsName());
  }
  IScriptData* args = AsScriptData(params.Get());
  if (Type() != T::kRParen) {
    for (;;) {
      Operand argument = EvalLogical();
      // A number made a value for the callee: a kept one in the fast paths.
      Value v = fast && argument.IsBare() ? store->Number(argument.Number()) : argument.Take();
      if (!dryRun && v) args->AppendElement(v.Get());
      if (Type() != T::kComma) break;
      Advance();
    }
  }
  Expect(T::kRParen, u"Mismatched parentheses, or missing comma between parameters.");
  Advance();
  if (dryRun) {
    if (container)
      KeepForNextCall(container, params, version);
    else if (fast)
      KeepFrameParams(params);
    return;
  }
  CallWith(current, owner, params, container, version);
}

// The arguments object of a call: params in a new container whose base is
// the run's scope, and their stamp as made (ArgumentsStamp).
void Run::MakeArguments(Value& params, Value* container, uint64_t* version) {
  *container = Hold(NewScriptContainer());
  if (!*container) Raise(u"Out of memory.");
  AsScriptContainer(container->Get())->AddChild(params.Get());
  (*container)->SetBase(MakeScope());
  *version = ArgumentsStamp(container->Get(), params.Get());
}

// EvalCall's call once its arguments are in params (and, when it took the
// last call's, the arguments object in container, as it was at version).
void Run::CallWith(Operand* current, Operand* owner, Value& params, Value& container, uint64_t version) {
  // Objects reach the callee as their handle texts.
  params->Assign(nullptr, false);
  // The arguments may have set the variable called.
  ScriptDataObject* script = fast && !container ? AsOwnData(current->Raw()) : nullptr;
  if (script && CallScriptValue(script, current, owner, params)) return;
  if (!container) MakeArguments(params, &container, &version);
  if (fast) {
    auto* function = static_cast<GenericObject*>(current->Raw()->QueryScriptInterface(IID_OwnScriptFunction));
    if (function) return CallNative(function, current, owner, container, params, version);
  }
  const Value self = Dereferenced(owner);
  IScriptObject* answer = nullptr;
  const bool ok = current->Raw()->Call(&answer, &engine, thisObject, self.Get(), container.Get());
  Value result = Hold(answer);
  KeepForNextCall(container, params, version);
  if (!ok) {
    if (AsScriptData(current->Raw())) throw ScriptRaise{Text()};
    RaiseWith(u"Function call %s failed", NameOf(current->Raw()));
  }
  *owner = static_cast<Operand&&>(*current);
  *current = result ? static_cast<Value&&>(result) : NewEmpty();
}

// ScriptDataObject::Call of a script value of this library from a run, in
// a light frame: the callee runs on this stack as a Run of its own, with the
// params made here and no arguments object or scope until it needs them
// (VariableSlots::Frame). Every check and effect of Call and Execute is
// kept: outside text and empty texts are left to Call (false: not called
// here), the executor is held (by the hold the outermost run was started
// under), the parsed form is the engine's, the object
// called on is dereferenced as the walk does; a text that reads $params
// other than by element runs the full way.
bool Run::CallScriptValue(ScriptDataObject* script, Operand* current, Operand* owner, Value& params) {
  Operand value;
  int rc = kOk;
  if (!RunFrame(script, current, owner, params.Get(), nullptr, &value, &rc)) return false;
  KeepFrameParams(params);
  EndFrame(rc, current, owner, value);
  return true;
}

// The light frame of a call of script (on the object owner names), with
// its params or its arguments as operands: its value in *value and the
// run's answer in *rc; false (nothing run) where the text is left to Call.
bool Run::RunFrame(ScriptDataObject* script, Operand* current, Operand* owner, IScriptObject* params,
                   FrameArguments* arguments, Operand* value, int* rc) {
  if ((script->GetMarks() & kScriptMarkOutside) || script->Text().IsEmpty() || script_runtime::Engine() != &engine)
    return false;
  // The store holds the text for the run: the script may assign to this very value.
  std::shared_ptr<const ScriptTokenList> kept;
  const ScriptTokenList* parsed = store->Tokens(engine, script->Text(), &kept);
  if (!parsed->paramsByElement) return false;
  const Value self = Dereferenced(owner);
  // Execute holds the executor for its run: every run runs under the hold
  // of the Execute that started the outermost one (RunScript's), which
  // lasts longer than the frame, so the frame takes no hold of its own.
  Run frame(engine, *parsed, self.Get(), nullptr, this, params, arguments);
  *rc = RunBody(frame, *parsed, current->Raw(), value);
  return true;
}

// After a light frame: its error reported already, or its value the
// call's result.
void Run::EndFrame(int rc, Operand* current, Operand* owner, Operand& value) {
  if (rc != kOk) throw ScriptRaise{Text()};  // reported by the frame
  *owner = static_cast<Operand&&>(*current);
  *current = CallResult(static_cast<Operand&&>(value));
}

// Execute's result is a copy of the value: of a bare number, or of an
// unmarked scalar holding an integral number an operation made, the copy is
// the value NewScriptNumber makes, which a bare number stands for.
Operand Run::CallResult(Operand value) {
  double number = 0;
  ScriptDataObject* own = value.IsHeld() ? AsOwnData(value.Raw()) : nullptr;
  if (own && own->GetMarks() == kScriptMarkNone && own->IntegralNumber(&number)) value = Operand::Exact(number);
  if (value.IsBare()) return value;
  Value copy = NewEmpty();
  AssignOperand(copy.Get(), value);
  return copy;
}

// After a light call: its params are the next light call's when only this
// run holds them and they are as made (no parent, base or name changed, no
// child); they are emptied.
void Run::KeepFrameParams(Value& params) {
  ScriptDataObject* own = AsOwnData(params.Get());
  if (!own || own->HolderCount() != 1 ||
      !own->IsAsMade(script_runtime::DataBase(), nullptr, &script_texts::ParamsName()) || own->ChildCount() != 0 ||
      store->params.size() >= FrameStore::kSpares)
    return;
  store->KeepNumbers(own);
  own->ClearDirect();
  store->params.push_back(static_cast<Value&&>(params));
}

// Up a light frame's callers to the first that has a scope: the scopes and
// arguments objects between would answer nothing but their own "params".
bool Run::FindAbove(const Text& name, uint32_t hash, IScriptObject** out, ScriptObjectCore::Keeping* keeping) {
  Run* at = caller;
  while (!at->scope) at = at->caller;
  return ScriptObjectCore::CoreOf(at->scope)->FindKeeping(name, hash, out, keeping);
}

// The scope a light frame would have had from its start: an arguments
// object holding its params with the caller's scope as base, as EvalCall
// makes it, and a scope on that, as RunScript makes it (the caller's made
// first).
IScriptObject* Run::MakeScope() {
  if (scope) return scope;
  IScriptObject* base = caller->MakeScope();
  madeArguments = Hold(NewScriptContainer());
  madeScope = Hold(NewScriptContainer());
  if (!madeArguments || !madeScope) Raise(u"Out of memory.");
  AsScriptContainer(madeArguments.Get())->AddChild(Params());
  madeArguments->SetBase(base);
  madeScope->SetBase(madeArguments.Get());
  scope = madeScope.Get();
  variables.Rebind(scope);
  return scope;
}

// The arguments the report's trace shows: "params" as the run's scope finds
// it, or a light frame's own.
Value Run::ParamsForReport() {
  if (!scope) return Retain(Params());
  IScriptObject* found = nullptr;
  scope->GetChild(script_texts::ParamsName(), &found, false);
  return Hold(found);
}

// The answer value for a native call. The run's spare, lent to the
// statement (borrowed: statements end every operand), when no operand of
// this statement borrows it already, only the run holds it and nothing but
// its text, elements and marks changed (which are cleared); else a new
// value: the run's spare from now on when the old one is not lent, else
// the statement's own (*fresh). Null when memory ran out.
inline IScriptObject* Run::TakeAnswer(Value* fresh) {
  auto* spare = static_cast<ScriptDataObject*>(spareAnswer.Get());  // NewScriptData's
  if (answerLent || !spare || spare->HolderCount() != 1) return TakeNewAnswer(fresh);
  std::atomic_thread_fence(std::memory_order_acquire);  // what a holder changed before it let go
  // Made by this run, so on the data base there is now: unchanged, it is bare.
  if (!spare->IsUnchanged() && !spare->IsBare(script_runtime::DataBase())) return TakeNewAnswer(fresh);
  spare->ClearDirect();
  answerLent = true;
  return spare;
}

// TakeAnswer where the spare may not be used: a new value.
IScriptObject* Run::TakeNewAnswer(Value* fresh) {
  if (answerLent) {
    *fresh = Value(NewScriptData());
    return fresh->Get();
  }
  spareAnswer = Value(NewScriptData());
  answerLent = spareAnswer.Get() != nullptr;
  return spareAnswer.Get();
}

// EvalCall's call of a native function of this library, where the call site
// made the arguments object: its "params" is the one made, the answer value
// may be the last call's, and the object called on is taken without a count
// when Dereference would answer the object itself (any object of this
// library that is not a data value).
void Run::CallNative(GenericObject* function, Operand* current, Operand* owner, Value& arguments, Value& params,
                     uint64_t version, bool selfAsIs) {
  Value held;
  IScriptObject* self = owner->Raw();
  if (!selfAsIs && self && (self->GetKind() == kScriptData || !ScriptObjectCore::CoreOf(self))) {
    IScriptObject* deref = nullptr;
    self->Dereference(&deref);
    held = Hold(deref);
    self = deref;
  }
  Value fresh;
  IScriptObject* answer = TakeAnswer(&fresh);
  const bool ok =
      function->CallPrepared(store->callContext, answer, &engine, thisObject, self, arguments.Get(), params.Get());
  KeepForNextCall(arguments, params, version);
  if (!ok) RaiseWith(u"Function call %s failed", NameOf(current->Raw()));
  *owner = static_cast<Operand&&>(*current);
  // ok: the answer was there.
  *current = fresh ? Operand(static_cast<Value&&>(fresh)) : Operand::Borrowed(answer);
}

void Run::EvalIndex(Operand* current) {
  Advance();  // the "["
  IScriptData* items = dryRun ? nullptr : AsScriptData(current->Raw());
  if (!dryRun && (!items || !items->IsArray())) {
    Text message(W(u"Unable to index non-array. Contents are:\n"));
    message += DescribeRaw(current->Raw());
    throw ScriptRaise{message};
  }
  Operand index = EvalLogical();
  Expect(T::kRBracket, u"Unmatched open bracket in array index.");
  Advance();
  if (dryRun) return;
  // A bare number selects by position, as its digits would.
  ScriptDataObject* own = index.IsBare() ? AsOwnData(current->Raw()) : nullptr;
  if (own && index.Number() >= 0 && index.Number() <= 0x7FFFFFFF) {
    if (IScriptObject* element = own->GetElementAt(static_cast<int>(index.Number()), false)) {
      *current = Retain(element);
      return;
    }
  }
  Value key = index.Take();
  IScriptData* keyData = AsScriptData(key.Get());
  if (keyData && keyData->IsArray()) Raise(u"Unable to use array to index array.");
  // A secret index is not named by the line about a missing member.
  const bool secret = keyData && (keyData->GetMarks() & kScriptMarkSecret);
  const Text keyText = TextOf(key.Get());
  IScriptObject* element = items->GetMemberByName(keyText, false, !secret);
  uint32_t position = 0;
  if (!element && secret && ReadTextUnsigned(keyText, &position) == 0) {
    Text message;
    message.Format(W(script_texts::kNoArrayValue), script_texts::kSecretShown);
    script_runtime::ReportError(NameOf(current->Raw()), message);
  }
  if (!element) {
    Text message(W(u"Invalid index. Array is:\n"));
    message += DescribeRaw(current->Raw());
    throw ScriptRaise{message};
  }
  *current = Retain(element);
}

void Run::EvalMember(Operand* current, Operand* owner) {
  Advance();  // the "."
  if (dryRun) {
    Advance();
    return;
  }
  switch (Type()) {
    case T::kName: {
      const ScriptToken& token = Cur();
      Advance();
      *owner = static_cast<Operand&&>(*current);
      const bool create = Type() == T::kAssign;
      IScriptObject* child = nullptr;
      bool borrowed = false;
      if (!variables.BorrowMember(owner->Raw(), token, &child, create, &borrowed))
        RaiseWith(
            create ? u"No child object found named <%s> or object is read-only" : u"No child object found named <%s>",
            token.text);
      *current = Found(child, borrowed);
      return;
    }
    case T::kThis:
      Advance();
      return;
    case T::kParent: {
      *owner = *current;
      IScriptObject* up = nullptr;
      if (!current->Raw()->GetParent(&up)) RaiseWith(u"Item <%s> does not have a parent!", NameOf(current->Raw()));
      *current = Hold(up);
      Advance();
      return;
    }
    default:
      Raise(u"Child names must be valid identifiers.");
  }
}

void Run::Increment(Operand* current, int prefix, bool lvalue) {
  if (prefix != 0) {
    if (!lvalue) Raise(u"Unable to preincrement non lValue");
    if (!dryRun) {
      Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, current->Raw(), NewScriptNumber(prefix).Get());
      current->Raw()->Assign(sum.Get(), true);
    }
  }
  int n = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    n += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  if (n == 0) return;
  if (!lvalue) Raise(u"Unable to postincrement non lValue");
  if (dryRun) return;
  Value old = NewEmpty();
  old->Assign(current->Raw(), false);
  Value sum = ScriptArithmeticOf(ScriptArithmetic::kAdd, old.Get(), NewScriptNumber(n).Get());
  current->Raw()->Assign(sum.Get(), false);
  *current = static_cast<Value&&>(old);
}

Operand Run::EvalPrimary() {
  int prefix = 0;
  while (Type() == T::kIncrement || Type() == T::kDecrement) {
    prefix += Type() == T::kIncrement ? 1 : -1;
    Advance();
  }
  // The owner is the object a call's this is taken from.
  Operand current, owner;
  bool lvalue = false;
  switch (Type()) {
    case T::kLiteral: {
      const ScriptToken& token = Cur();
      if (token.exact && prefix == 0 && !IsPostfix(tokens[index + 1].type)) {
        Advance();
        return Operand::Exact(token.number);
      }
      Value literal;
      if (token.handle) literal = Hold(engine.LookupNumber(token.handle));
      current = literal ? static_cast<Value&&>(literal) : NewScriptLiteral(token);
      owner = Operand::Borrowed(thisObject);
      Advance();
      break;
    }
    case T::kVariable:
      current = BorrowVariable();
      owner = Operand::Borrowed(thisObject);
      lvalue = true;
      break;
    case T::kGlobal:
    case T::kColon:
      current = EvalGlobal();
      break;
    case T::kName:
      lvalue = true;
      if (dryRun) {
        Advance();
        break;
      }
      current = EvalName(&owner);
      break;
    case T::kThis:
      lvalue = true;
      if (!dryRun && !thisObject) Raise(u"Cannot get this without a object context.");
      current = Operand::Borrowed(thisObject);
      Advance();
      break;
    case T::kParent: {
      lvalue = true;
      if (dryRun) {
        Advance();
        break;
      }
      if (!thisObject) Raise(u"Parent of what?");
      IScriptObject* up = nullptr;
      if (!thisObject->GetParent(&up)) RaiseWith(u"Item <%s> does not have a parent!", NameOf(thisObject));
      current = Hold(up);
      Advance();
      break;
    }
    case T::kLParen: {
      DepthScope depth(guard);
      Advance();
      Operand inner = EvalLogical();
      Expect(T::kRParen, u"Mismatched parenthesis.");
      Advance();
      if (inner.IsBare() && prefix == 0 && !IsPostfix(Type())) return inner;
      current = static_cast<Operand&&>(inner);
      current.Get();  // a bare number becomes its value
      owner = Operand::Borrowed(thisObject);
      break;
    }
    case T::kLBrace:
      current = EvalArrayLiteral();
      break;
    default:
      RaiseWith(u"I don't know what to do with this token! - %s", Cur().text);
  }
  for (;;) {
    switch (Type()) {
      case T::kLParen:
        EvalCall(&current, &owner);
        lvalue = false;
        continue;
      case T::kLBracket:
        EvalIndex(&current);
        continue;
      case T::kDot:
        EvalMember(&current, &owner);
        lvalue = true;
        continue;
      case T::kAssign: {
        Advance();
        if (!lvalue) Raise(u"lValue required for assignment.");
        Operand right = EvalLogical();
        if (!dryRun && !AssignOperand(current.Raw(), right)) Raise(u"Error in assignment.");
        return current;
      }
      case T::kPlusAssign:
      case T::kMinusAssign:
      case T::kTimesAssign:
      case T::kDivideAssign:
      case T::kModuloAssign:
      case T::kConcatAssign: {
        const T op = Type();
        Advance();
        if (!lvalue) Raise(u"lValue required for += operation");
        Operand right = EvalLogical();
        if (!dryRun) AssignByOperator(op, &current, right);
        return current;
      }
      default:
        break;
    }
    break;
  }
  Increment(&current, prefix, lvalue);
  return current;
}

}  // namespace

bool ScriptFastPaths() { return FastPathsFlag().load(std::memory_order_relaxed); }
void SetScriptFastPaths(bool on) { FastPathsFlag().store(on, std::memory_order_relaxed); }

namespace {

int RunBody(Run& run, const ScriptTokenList& tokens, IScriptObject* callingObject, Operand* value) {
  Value params;
  try {
    // $params, found or made as the text's own $params will be (a light
    // frame's are its own and held by its caller).
    if (!run.caller) params = Hold(run.variables.Find(script_texts::ParamsName(), tokens.paramsSlot));
    DepthScope depth(run.guard);
    Value last;
    const std::vector<int32_t>& lists = run.statements.at;
    if (run.fast && !run.dryRun && run.index < lists.size() && lists[run.index] >= 0) {
      // RunStatements' way to the entries, without its call.
      DepthScope statements(run.guard);
      last = run.RunEntries(run.statements.lists[static_cast<size_t>(lists[run.index])], true);
    } else {
      last = run.RunStatements(true);
    }
    *value = run.returned ? static_cast<Operand&&>(run.returnValue) : Operand(static_cast<Value&&>(last));
    return kOk;
  } catch (const ScriptRaise& raised) {
    const int32_t position = tokens.tokens[run.index].end;
    const Value reported = run.ParamsForReport();
    ReportScriptError(run.engine, tokens.source, position, reported.Get(), callingObject, raised.message);
    return kErrInvalidParameter;
  }
}

}  // namespace

int EvaluateScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result,
                   IScriptObject* thisObject, IScriptObject* arguments, IScriptObject* callingObject) {
  Value scope = Hold(NewScriptContainer());
  if (!scope) return kErrOutOfMemory;
  if (arguments) scope->SetBase(arguments);
  const Value self = Retain(thisObject);  // held for the run, so registers may borrow it
  script_eval::Frame frame(engine, tokens, thisObject, scope.Get(), script_run::ThreadDepth().depth);
  script_eval::Reg value;
  const int rc = frame.Run(callingObject, &value);
  if (rc != kOk || !result) return rc;
  script_eval::Reg copy;
  frame.CallResult(value, &copy);
  ScriptDataObject* made = NewScriptData();
  if (!made) return kErrOutOfMemory;
  if (copy.IsNumber())
    made->SetNumberDirect(copy.number);
  else if (copy.kind == script_eval::Reg::kToken)
    made->SetTextAndNumber(copy.token->text, copy.token->isNumber, copy.token->number);
  else if (copy.kind == script_eval::Reg::kText) {
    made->SetTextDirect(copy.TextRef());
    made->SetMarks(copy.marks);
  } else
    made->Assign(copy.object, false);
  if (*result) (*result)->Release();
  *result = made;
  return kOk;
}

int RunScript(ScriptEngine& engine, const ScriptTokenList& tokens, IScriptObject** result, IScriptObject* thisObject,
              IScriptObject* arguments, IScriptObject* callingObject) {
  if (!ScriptFastPaths()) return WalkScript(engine, tokens, result, thisObject, arguments, callingObject);
  if (getenv("ZB2_SCRIPT_OLD") == nullptr) return EvaluateScript(engine, tokens, result, thisObject, arguments, callingObject);
  Value scope = Hold(NewScriptContainer());
  if (!scope) return kErrOutOfMemory;
  if (arguments) scope->SetBase(arguments);
  // Held for the run, so operands may borrow it.
  const Value self = Retain(thisObject);
  Run run(engine, tokens, thisObject, scope.Get());
  Operand value;
  const int rc = RunBody(run, tokens, callingObject, &value);
  if (rc != kOk || !result) return rc;
  ScriptDataObject* copy = NewScriptData();
  if (!copy) return kErrOutOfMemory;
  if (*result) (*result)->Release();
  *result = copy;
  AssignOperand(copy, value);
  return kOk;
}
