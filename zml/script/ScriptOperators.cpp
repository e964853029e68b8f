/*
 * Evaluates the script operators on object values: arithmetic, joining, negation, logical not and
 * comparison. Operands are asked for their data interface, then read as text, number or array, and
 * arrays are worked through element by element, with arithmetic and comparison recursing into
 * nested ones. A result comes back in a ScriptValuePtr that owns one reference, while a failed
 * operation throws ScriptRaise with a message. Truth results are two shared objects, so
 * MakeScriptBools has to run before ScriptBool or ScriptNot and DropScriptBools after their last
 * use.
 */
#include "zml/script/ScriptOperators.h"

#include <cmath>

#include "framework/foundation/TextCompare.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptInterpreter.h"
#include "zml/script/ScriptNumbers.h"

namespace {

using Text = TString<unsigned short>;

struct ArithmeticTexts {
  const char16_t* mixed;    // an array with a scalar
  const char16_t* sizes;    // arrays of different sizes
  const char16_t* numeric;  // a text that is no number
};

// Indexed by the numeric value of ScriptArithmetic, so the rows must stay in the order of that
// enum: add, subtract, multiply, divide, mod.
constexpr ArithmeticTexts kTexts[] = {
    {u"Cannot add arrays and scalars", u"Can only add arrays of the same size.", u"Can only add numeric values."},
    {u"Cannot subtract arrays and scalars", u"Can only subtract arrays of the same size.",
     u"Can only subtract numeric values."},
    {u"Cannot multiply arrays and scalars", u"Can only multiply arrays of the same size.",
     u"Can only multiply numeric values."},
    {u"Cannot divide arrays and scalars", u"Can only divide arrays of the same size.",
     u"Can only divide numeric values."},
    {u"Cannot mod arrays and scalars", u"Can only mod arrays of the same size.", u"Can only mod numeric values."},
};

// One counted reference each, held from MakeScriptBools to DropScriptBools; null outside that
// span.
IScriptObject* g_true = nullptr;
IScriptObject* g_false = nullptr;

[[noreturn]] void Raise(const char16_t* message) { throw ScriptRaise{Text(W(message))}; }

bool IsArrayValue(IScriptObject* v) {
  IScriptData* d = AsScriptData(v);
  return d && d->IsArray();
}

// The text of a value: a data value's text, else the object's value text.
Text TextOf(IScriptObject* v) {
  Text t;
  if (ScriptDataObject* own = AsOwnData(v)) return own->Text();
  if (IScriptData* d = AsScriptData(v))
    d->GetText(t);
  else if (v)
    v->GetValue(t);
  return t;
}

// The number a value's text reads as in full; the text is read in place.
bool NumberOf(IScriptObject* v, double* x) {
  if (ScriptDataObject* own = AsOwnData(v)) return own->NumberDirect(x);
  return ScriptNumberInFull(TextOf(v), x);
}

// Gives v back when its storage may be overwritten with a result, else null. Callers ask only
// under kHeldByCaller.
ScriptDataObject* FreeTemporary(IScriptObject* v) {
  ScriptDataObject* own = AsOwnData(v);
  return own && own->IsFreeTemporary() ? own : nullptr;
}

// An object without the data interface contributes no marks, so the answer can be or-ed in without
// a check.
uint32_t MarksOf(IScriptObject* v) {
  IScriptData* d = AsScriptData(v);
  return d ? d->GetMarks() : kScriptMarkNone;
}

// The result of op on two numbers, into the value that takes it.
void Compute(ScriptArithmetic op, double x, double y, ScriptDataObject* made) {
  made->SetNumberDirect(ScriptCompute(op, x, y));
}

}  // namespace

double ScriptQuotient(ScriptArithmetic op, double x, double y) { return ScriptDivideOrModulo(op, x, y); }

void ScriptRaiseByZero(ScriptArithmetic op) {
  Raise(op == ScriptArithmetic::kDivide ? u"Divide by zero." : u"Mod by zero.");
}

bool ScriptNumberOf(IScriptObject* v, double* x) { return NumberOf(v, x); }

// The pointer takes over the reference that came with the new object, which is why there is no
// AddRef here, unlike in ScriptBool.
ScriptValuePtr NewScriptText(const Text& text) {
  ScriptDataObject* v = NewScriptData();
  if (!v) throw ScriptRaise{Text(W(u"Out of memory."))};
  v->SetTextDirect(text);
  return ScriptValuePtr(v);
}

ScriptValuePtr NewScriptNumber(double value) {
  ScriptDataObject* v = NewScriptData();
  if (!v) throw ScriptRaise{Text(W(u"Out of memory."))};
  v->SetNumberDirect(value);
  return ScriptValuePtr(v);
}

void MakeScriptBools() {
  ScriptDataObject* t = NewScriptData();
  ScriptDataObject* f = NewScriptData();
  t->SetTextDirect(Text(W(u"1")));
  f->SetTextDirect(Text(W(u"0")));
  // Shared by every run at once: nothing may change them.
  t->SetReadOnly(true);
  f->SetReadOnly(true);
  g_true = t;
  g_false = f;
}

void DropScriptBools() {
  if (g_true) g_true->Release();
  if (g_false) g_false->Release();
  // Cleared so that a second call releases nothing and IsScriptBool no longer matches a stale
  // pointer.
  g_true = g_false = nullptr;
}

// Compares identity, not text: another value holding "1" is not a script bool. The null test
// matters while the globals are null, when a null value would otherwise match.
bool IsScriptBool(IScriptObject* value) { return value && (value == g_true || value == g_false); }

IScriptObject* SharedScriptBool(bool value) { return value ? g_true : g_false; }

ScriptValuePtr ScriptBool(bool value) {
  IScriptObject* v = SharedScriptBool(value);
  v->AddRef();
  return ScriptValuePtr(v);
}

// The left operand picks the path: a scalar there computes one number, an array there pairs
// elements by position and recurses. So [1, [2, 3]] plus [10, [20, 30]] gives [11, [22, 33]].
ScriptValuePtr ScriptArithmeticOf(ScriptArithmetic op, IScriptObject* a, IScriptObject* b, ScriptOperands operands) {
  const ArithmeticTexts& texts = kTexts[static_cast<int>(op)];
  if (!IsArrayValue(a)) {
    double x = 0, y = 0;
    if (!NumberOf(a, &x) || !NumberOf(b, &y)) Raise(texts.numeric);
    // An operand that is an intermediate result nobody else holds takes the
    // result in its place.
    ScriptDataObject* target = nullptr;
    // Both numbers are already copied into x and y, so overwriting an operand loses nothing. In (2
    // * 3) + 4 the object holding 6 is a; if it is free, it takes 10 and no new object is made.
    if (operands == ScriptOperands::kHeldByCaller) {
      target = FreeTemporary(a);
      if (!target) target = FreeTemporary(b);
    }
    if (target) {
      Compute(op, x, y, target);
      // The reused object may still carry marks from its earlier value; an arithmetic result must
      // not inherit them.
      target->SetMarks(kScriptMarkNone);
      // The caller keeps its own reference to the operand, so the returned pointer needs one more.
      target->AddRef();
      return ScriptValuePtr(target);
    }
    ScriptDataObject* made = NewScriptData();
    if (!made) Raise(u"Out of memory.");
    ScriptValuePtr r(made);
    Compute(op, x, y, made);
    return r;
  }
  ScriptDataObject* made = NewScriptData();
  if (!made) Raise(u"Out of memory.");
  // Owned before the checks below, so a raise from them or from a nested element releases the
  // partial array.
  ScriptValuePtr r(made);
  {
    if (!IsArrayValue(b)) Raise(texts.mixed);
    IScriptData* da = AsScriptData(a);
    IScriptData* db = AsScriptData(b);
    if (da->GetCount() != db->GetCount()) Raise(texts.sizes);
    for (int i = 0; i < da->GetCount(); ++i) {
      ScriptValuePtr e = ScriptArithmeticOf(op, da->GetElement(i), db->GetElement(i));
      made->AppendElement(e.Get());
    }
    return r;
  }
}

// With an array on the right, the result is a copy of a followed by copies of b's elements;
// otherwise the two texts are joined, so 1 and 2 give "12".
ScriptValuePtr ScriptConcat(IScriptObject* a, IScriptObject* b) {
  ScriptDataObject* made = NewScriptData();
  if (!made) Raise(u"Out of memory.");
  ScriptValuePtr r(made);
  if (IsArrayValue(b)) {
    made->Assign(a, false);
    // A left scalar is accepted only when its text is empty, which lets an array be built up from
    // an empty value.
    if (IsArrayValue(a) ? false : !TextOf(a).IsEmpty()) Raise(u"Cannot concatenate arrays and scalars");
    IScriptData* da = AsScriptData(a);
    IScriptData* db = AsScriptData(b);
    if (made->GetCount() + db->GetCount() > kMaxScriptElements) Raise(u"Array too large.");
    for (int i = 0; i < db->GetCount(); ++i) {
      IScriptObject* e = db->GetElement(i);
      Text name;
      e->GetName(name);
      // Only named elements can clash; unnamed ones are appended freely. The test on da covers a
      // left operand without the data interface.
      if (!name.IsEmpty() && da && da->IsArray() && da->GetMemberByName(name, false, false)) {
        Text message;
        message.Format(W(u"Array concatenation will make two members named %s"), name.Chars());
        throw ScriptRaise{message};
      }
      IScriptObject* added = made->AddElement();
      if (!added) Raise(u"Out of memory.");
      added->Assign(e, false);
      added->SetName(name);
    }
    // Unlike arithmetic, joining keeps the marks of both operands.
    made->SetMarks(MarksOf(a) | MarksOf(b));
    return r;
  }
  if (IsArrayValue(a)) Raise(u"Cannot concatenate arrays and scalars");
  Text joined = TextOf(a);
  const Text tail = TextOf(b);
  if (joined.Length() + tail.Length() > kMaxScriptText) Raise(u"Text too long.");
  joined += tail;
  made->SetTextDirect(joined);
  made->SetMarks(MarksOf(a) | MarksOf(b));
  return r;
}

ScriptValuePtr ScriptNot(IScriptObject* v) {
  IScriptData* d = AsScriptData(v);
  if (!d) Raise(u"Can only negate values");
  if (d->IsArray()) Raise(u"Cannot negate arrays");
  return ScriptBool(!ScriptTextTruth(TextOf(v)));
}

// Negates in place under the same conditions as ScriptArithmeticOf, and otherwise makes a new
// number.
ScriptValuePtr ScriptNegate(IScriptObject* v, ScriptOperands operands) {
  IScriptData* d = AsScriptData(v);
  if (!d) Raise(u"Can only invert values");
  if (d->IsArray()) Raise(u"Cannot invert arrays");
  double x = 0;
  if (!NumberOf(v, &x)) Raise(u"Can only invert the sign of numeric values!");
  ScriptDataObject* target = operands == ScriptOperands::kHeldByCaller ? FreeTemporary(v) : nullptr;
  if (target) {
    target->SetNumberDirect(-x);
    target->SetMarks(kScriptMarkNone);
    target->AddRef();
    return ScriptValuePtr(target);
  }
  return NewScriptNumber(-x);
}

// Expects texts that differ, since it has no equal answer; ScriptCompare rules equality out first.
// Code unit order puts "Z" before "a", and "ab" before "abc".
ScriptOrder ScriptTextOrder(const Text& ta, const Text& tb) {
  // By 16-bit code units, the shorter text first on a common prefix.
  const int n = ta.Length() < tb.Length() ? ta.Length() : tb.Length();
  for (int i = 0; i < n; ++i)
    if (ta[i] != tb[i]) return ta[i] < tb[i] ? ScriptOrder::kLess : ScriptOrder::kGreater;
  return ta.Length() < tb.Length() ? ScriptOrder::kLess : ScriptOrder::kGreater;
}

// Scalars can come out less, equal or greater; arrays only equal or kNone, which stands for no
// order between the two.
ScriptOrder ScriptCompare(IScriptObject* a, IScriptObject* b) {
  if (a == b) return ScriptOrder::kEqual;
  IScriptData* da = AsScriptData(a);
  IScriptData* db = AsScriptData(b);
  if (!da || !db) return ScriptOrder::kNone;
  if (da->IsScalar()) {
    // Two numbers order as numbers; equal texts are equal numbers.
    ScriptDataObject* ownA = AsOwnData(a);
    ScriptDataObject* ownB = AsOwnData(b);
    double x = 0, y = 0;
    if (ownA && ownB && ownA->NumberDirect(&x) && ownB->NumberDirect(&y)) {
      if (x < y) return ScriptOrder::kLess;
      if (x > y) return ScriptOrder::kGreater;
      return ScriptOrder::kEqual;
    }
    const Text ta = TextOf(a);
    // A right operand that is not scalar takes part as an empty text.
    const Text tb = db->IsScalar() ? TextOf(b) : Text();
    if (ta == tb) return ScriptOrder::kEqual;
    // Numbers are tried before text order, so "10" is greater than "9" although its first
    // character is smaller.
    if (ScriptNumberInFull(ta, &x) && ScriptNumberInFull(tb, &y)) {
      if (x < y) return ScriptOrder::kLess;
      if (x > y) return ScriptOrder::kGreater;
      if (x == y) return ScriptOrder::kEqual;
      // Reached when a number is NaN, for which all three comparisons fail.
      return ScriptOrder::kNone;
    }
    return ScriptTextOrder(ta, tb);
  }
  if (!db->IsArray() || da->GetCount() != db->GetCount()) return ScriptOrder::kNone;
  for (int i = 0; i < da->GetCount(); ++i) {
    IScriptObject* e = da->GetElement(i);
    Text name;
    e->GetName(name);
    IScriptObject* other = nullptr;
    // Named elements are matched by name wherever they stand, so [x=1, y=2] equals [y=2, x=1].
    // Unnamed ones are matched by position, and the partner must be unnamed too.
    if (!name.IsEmpty()) {
      other = db->GetMemberByName(name, false, true);
      if (!other) return ScriptOrder::kNone;
    } else {
      other = db->GetElement(i);
      Text otherName;
      other->GetName(otherName);
      if (!otherName.IsEmpty()) return ScriptOrder::kNone;
    }
    if (ScriptCompare(e, other) != ScriptOrder::kEqual) return ScriptOrder::kNone;
  }
  return ScriptOrder::kEqual;
}
