// ScriptFrames: what the evaluator of the compiled form (ScriptProgram.h)
// runs a text in: the registers of a frame, the variables it found by the
// slot of their token, the arguments of a call held as registers, and the
// frames of calls of script values made on the caller's stack.
//
// A frame is one run of a text: RunScript's, or a light frame, which a run
// makes for its call of a script value of this library (Frame::Call). A
// light frame starts without a scope: its scope would hold nothing yet and
// its arguments object nothing but "params", so "params" is the frame's and
// any other name is what the caller's scope chain finds. The first variable
// it must make gives it its scope and arguments object, made as the walk's
// call would have made them (Frame::MakeScope); its params are made when
// anything but the number of an element is asked of them
// (FrameArguments::Materialize).
//
// What a frame keeps between reads answers exactly what a fresh lookup
// would: a variable by the slot of its token while the table that held it
// stays as it was (up the scope's bases also while no table entered or
// dropped the name), a member while the owner's table stays, the arguments
// object and params of a finished native call for the next one while
// nothing else holds them, the answer value of a native call while only the
// frame holds it and nothing but its text changed.
//
// Threading: frames live on the stack of the thread that runs the script,
// under the engine's executor lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptNumbers.h"
#include "zml/script/ScriptObjectCore.h"
#include "zml/script/ScriptProgram.h"
#include "zml/script/ScriptRunSupport.h"
#include "zml/script/ScriptTokenizer.h"

class GenericObject;
class ScriptEngine;

namespace script_eval {

using script_run::Text;
using script_run::Value;

// A register: a number (exact: an integer written as its digits; general:
// any other finite number, written "%g"; raw: a loop's count, never a
// value), a literal's token, a text an operation made with its marks (the
// scalar a new value holding them would be), a light frame's params not made
// yet, or an object, borrowed (kept alive by its holder for the statement)
// or counted.
struct Reg {
  enum Kind : uint8_t { kNone, kExact, kGeneral, kRaw, kToken, kText, kParams, kBorrowed, kHeld };
  // Of an object, once asked: a value of this library (kOwnYes), or not
  // (kOwnNo), and of the others, where known, a native function of this
  // library (kOwnFunction) or another object of this library that is no data
  // value (kOwnCore).
  enum Owned : uint8_t { kOwnUnknown, kOwnYes, kOwnNo, kOwnFunction, kOwnCore };
  // Kind and own are written together, as one store, and read together so:
  // a read of both right after a write of one alone would wait on the write.
  Kind kind;
  Owned own;
  uint32_t marks;  // kText's
  union {
    double number;
    IScriptObject* object;
    const ScriptToken* token;
    alignas(Text) unsigned char textStore[sizeof(Text)];
  };
  // The first word (kind, own, marks) written as one store.
  Reg() : number(0) {
    const uint64_t none = 0;
    static_assert(kNone == 0 && kOwnUnknown == 0, "an empty register is all zero");
    std::memcpy(&kind, &none, sizeof none);
  }
  Reg(const Reg&) = delete;
  Reg& operator=(const Reg&) = delete;
  ~Reg() { Clear(); }

  Text& TextRef() { return *std::launder(reinterpret_cast<Text*>(textStore)); }
  const Text& TextRef() const { return *std::launder(reinterpret_cast<const Text*>(textStore)); }

  bool IsNumber() const { return kind == kExact || kind == kGeneral; }
  bool IsObject() const { return kind >= kBorrowed; }
  void Set(Kind k, Owned o = kOwnUnknown) {
    const uint16_t tag = static_cast<uint16_t>(k | (o << 8));
    std::memcpy(&kind, &tag, sizeof tag);
  }
  [[gnu::always_inline]] void Clear() {
    if (kind == kHeld)
      object->Release();
    else if (kind == kText)
      TextRef().~Text();
    Set(kNone);
  }
  // A text with its marks.
  void SetText(Text&& text, uint32_t textMarks) {
    Clear();
    new (textStore) Text(static_cast<Text&&>(text));
    Set(kText);
    marks = textMarks;
  }
  void SetText(const Text& text, uint32_t textMarks) { SetText(Text(text), textMarks); }
  // Takes over a count of counted (null: none).
  void Hold(IScriptObject* counted, Owned isOwn = kOwnUnknown) { Put(counted, kHeld, isOwn); }
  void Borrow(IScriptObject* held, Owned isOwn = kOwnUnknown) { Put(held, kBorrowed, isOwn); }
  void Hold(Value&& value) { Hold(value.Detach()); }
  // A value of this library made here, counted.
  void HoldOwn(ScriptDataObject* made) { Hold(made, kOwnYes); }
  // The object as the value of this library it is, else null.
  ScriptDataObject* Own() {
    if (own == kOwnUnknown) Set(kind, AsOwnData(object) ? kOwnYes : kOwnNo);
    return own == kOwnYes ? static_cast<ScriptDataObject*>(object) : nullptr;
  }
  // An exact integer (IsExactScriptInteger); -0 is kept as 0, as it is written.
  void Exact(double x) {
    Clear();
    Set(kExact);
    number = x + 0.0;
  }
  void General(double x) {
    Clear();
    Set(kGeneral);
    number = x;
  }
  void Raw(double x) {
    Clear();
    Set(kRaw);
    number = x;
  }
  void Token(const ScriptToken* t) {
    Clear();
    Set(kToken);
    token = t;
  }
  // A light frame's params, not made yet.
  void Params() {
    Clear();
    Set(kParams);
  }
  // Counts a borrowed object, so the register may outlive its statement.
  void Keep() {
    if (kind == kBorrowed) {
      object->AddRef();
      Set(kHeld, own);
    }
  }
  // Moves from into this register, leaving from empty (a text's buffer
  // moves with its bits).
  void MoveFrom(Reg& from) {
    if (&from == this) return;
    Clear();
    uint16_t tag;
    std::memcpy(&tag, &from.kind, sizeof tag);
    std::memcpy(&kind, &tag, sizeof tag);
    marks = from.marks;
    std::memcpy(textStore, from.textStore, sizeof textStore);
    from.Set(kNone);
  }
  // The number a register holding one reads as: an exact one as it is, any
  // other as its "%g" writing reads back.
  double NumberRead() const { return kind == kExact ? number : ScriptGeneralReading(number); }

 private:
  // The object o as k (kHeld or kBorrowed); what the register held goes
  // after, as o may be held only by it.
  [[gnu::always_inline]] void Put(IScriptObject* o, Kind k, Owned isOwn) {
    IScriptObject* old = kind == kHeld ? object : nullptr;
    if (kind == kText) TextRef().~Text();
    Set(o ? k : kNone, isOwn);
    object = o;
    if (old) old->Release();
  }
};

static_assert(offsetof(Reg, own) == offsetof(Reg, kind) + 1 && offsetof(Reg, marks) == 4 && offsetof(Reg, kind) == 0,
              "kind, own and marks are the first word");
static_assert(sizeof(Text) == sizeof(void*) && sizeof(Reg) == 16, "a register is two words");

// What an object is, as Reg::Owned tells it in full.
Reg::Owned ClassOf(IScriptObject* object);
// A new value holding a text register's text and marks, counted.
IScriptObject* NewText(const Reg& text);
// Whether object is root or a child of a child ... of root.
bool IsUnder(IScriptObject* object, IScriptObject* root);

// The arguments of a light call held as registers: numbers, literals and
// writable scalars of this library (values the walk's Assign of nothing
// leaves as they are), borrowed from the caller's registers, which hold them
// through the call. The params value the walk's call would have
// made of them is made only when something needs it (Materialize): anything
// but the read of an element's value.
struct FrameStore;
struct FrameArguments {
  static constexpr int kMax = 16;
  int count = 0;
  Value made;  // the params value, once made

  FrameArguments() = default;
  ~FrameArguments() {
    for (int i = 0; i < count; ++i) items()[i].~Reg();
  }
  FrameArguments(const FrameArguments&) = delete;
  FrameArguments& operator=(const FrameArguments&) = delete;
  // Only the items used are made: a light call makes one per call.
  Reg& Add() { return *new (&items()[count++]) Reg; }
  Reg& Item(int i) { return items()[i]; }
  // The element's value itself, made of its number or literal when it is one.
  IScriptObject* Element(int i, FrameStore& store);
  // The params value holding every argument, as the walk's call makes it.
  IScriptObject* Materialize(FrameStore& store);

 private:
  Reg* items() { return reinterpret_cast<Reg*>(m_items); }
  alignas(Reg) unsigned char m_items[kMax * sizeof(Reg)];
};

// A member found in an owner's own table. A container or function owner
// is counted; a value owner is not (holding it would keep its children's
// parent link alive past the value's last holder): a value of this library
// asked about is the owner still while the member's parent link names it,
// which the owner ends as it goes (and a value becomes a parent only of
// the new values it makes, so no other value at its place is named so).
struct MemberSlot {
  IScriptObject* owner = nullptr;    // counted when ownerCounted
  ScriptObjectCore* core = nullptr;  // the owner's
  IScriptObject* found = nullptr;    // counted
  ScriptObjectCore* foundCore = nullptr;
  uint64_t version = 0;
  Reg::Owned own = Reg::kOwnUnknown;  // ClassOf(found)
  bool ownerCounted = true;

  // Whether the slot holds the child of object a lookup would find now
  // (ownerIsData: object is known to be a value of this library).
  bool Holds(IScriptObject* object, bool ownerIsData) const {
    return owner == object && found && (ownerCounted || (ownerIsData && IsStillDataOwner())) &&
           version == core->TableVersion();
  }
  // A value owner that is alive and names no other object by its text.
  bool IsStillDataOwner() const {
    return foundCore->ParentIs(owner) && !static_cast<ScriptDataObject*>(owner)->MayNameObject();
  }
  // Holds found, a child of object's own table as its core stood at version.
  void Take(IScriptObject* object, ScriptObjectCore* ownerCore, bool counted, IScriptObject* child,
            ScriptObjectCore* childCore, uint64_t tableVersion);
};

// The member slots of a text's frames: each frame's own, and the first
// member each slot found in a run, kept by the run for the light frames of
// the same text it makes later.
class MemberSlots {
 public:
  explicit MemberSlots(int32_t count) : m_slots(new MemberSlot[static_cast<size_t>(count)]), m_count(count) {}
  ~MemberSlots();
  MemberSlots(const MemberSlots&) = delete;
  MemberSlots& operator=(const MemberSlots&) = delete;
  MemberSlot& operator[](int32_t i) { return m_slots[i]; }
  const MemberSlot& operator[](int32_t i) const { return m_slots[i]; }

 private:
  std::unique_ptr<MemberSlot[]> m_slots;
  int32_t m_count;
};

// The variables a frame found in its own scope, by the slot of their name:
// each is taken again without a lookup while the scope's name table stays
// as it was; a variable found further up the scope's bases is kept while
// the name's lookup stamp stays too.
//
// What a slot holds is dropped only between statements (DropRetired): a
// slot that takes another object keeps the old one until then, so a value a
// statement borrowed from a slot lives as long as the statement.
class VariableSlots {
 public:
  using Keeping = ScriptObjectCore::Keeping;
  class Frame {
   public:
    // The frame's params, made now when the frame holds its arguments as
    // registers.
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

  VariableSlots(IScriptObject* scope, int32_t count, int32_t members, Frame* frame, int32_t paramsSlot);
  ~VariableSlots();
  VariableSlots(const VariableSlots&) = delete;
  VariableSlots& operator=(const VariableSlots&) = delete;

  void DropRetired() {
    if (!m_retired.empty()) DropAllRetired();
  }
  // Whether DropRetired would drop anything.
  bool HasRetired() const { return !m_retired.empty(); }

  // object->GetChild(token's name, out, create), where a child the object's
  // own name table held is taken again without a lookup while that table
  // stays as it was (containers and functions of this library only: a data
  // value's children may depend on its text). A child a slot holds is
  // answered borrowed (*borrowed set, not counted), any other counted.
  // *own: what the child is (ClassOf), when known. ownerIsData: the object
  // is known to be a value of this library.
  bool BorrowMember(IScriptObject* object, const ScriptToken& token, IScriptObject** out, bool create, bool* borrowed,
                    Reg::Owned* own, bool ownerIsData = false) {
    if (const MemberSlot* slot = HeldMember(object, token.slot, ownerIsData)) {
      *out = slot->found;
      *borrowed = true;
      *own = slot->own;
      return true;
    }
    *own = Reg::kOwnUnknown;
    return BorrowMemberSlow(object, token, out, create, borrowed);
  }
  // The slot that holds the child of object a lookup of the member slot's
  // name would find now, else null: nothing is looked up.
  [[gnu::always_inline]] const MemberSlot* HeldMember(IScriptObject* object, int32_t slotNumber,
                                                       bool ownerIsData) const {
    if (slotNumber < 0 || slotNumber >= m_memberCount) return nullptr;
    if (m_members && (*m_members)[slotNumber].Holds(object, ownerIsData)) return &(*m_members)[slotNumber];
    if (m_shared && (*m_shared)[slotNumber].Holds(object, ownerIsData)) return &(*m_shared)[slotNumber];
    return nullptr;
  }

  // The variable of a slot when the slot holds it still (borrowed), else
  // null: nothing is looked up or made.
  IScriptObject* Peek(int32_t slotNumber) const {
    if (m_frame) return PeekLight(slotNumber);
    if (!m_core || slotNumber < 0 || slotNumber >= m_count) return nullptr;
    const Slot& slot = m_slots[slotNumber];
    return IsFound(slot) ? slot.object : nullptr;
  }
  // The same as a value of this library, else null.
  ScriptDataObject* PeekOwn(int32_t slotNumber) const {
    if (!m_frame && m_core && slotNumber >= 0 && slotNumber < m_count && IsFound(m_slots[slotNumber])) {
      const Slot& slot = m_slots[slotNumber];
      return slot.own == Reg::kOwnYes ? static_cast<ScriptDataObject*>(slot.object) : nullptr;
    }
    return AsOwnData(Peek(slotNumber));
  }
  // PeekOwn for a statement that reads several variables while the scope's
  // table stands still (HasOwnScope): version is its TableVersion().
  bool HasOwnScope() const { return !m_frame && m_core; }
  ScriptDataObject* PeekOwnAt(int32_t slotNumber, uint64_t version) const {
    if (slotNumber < 0 || slotNumber >= m_count) return nullptr;
    const Slot& slot = m_slots[slotNumber];
    if (!slot.object || slot.version != version || slot.own != Reg::kOwnYes ||
        (slot.keeping != Keeping::kOwnTable && !(ScriptObjectCore::StampOf(slot.hash) == slot.stamp)))
      return nullptr;
    return static_cast<ScriptDataObject*>(slot.object);
  }
  // Whether Peek would answer the variable: a light frame holds its params
  // whether they are made or not.
  bool Holds(int32_t slotNumber) const {
    if (m_frame && slotNumber >= 0 && slotNumber == m_paramsSlot) return true;
    return Peek(slotNumber) != nullptr;
  }
  // Whether the slot holds its variable as found in the scope's own table
  // (held then while the table stays as it is), and the table's version.
  bool HeldInOwnTable(int32_t slotNumber) const {
    return Peek(slotNumber) != nullptr && m_slots[slotNumber].keeping == Keeping::kOwnTable;
  }
  uint64_t TableVersion() const { return m_core ? m_core->TableVersion() : 0; }
  // The frame's run has its scope now: every slot is found again in it.
  void Rebind(IScriptObject* scope);
  // The member slots the run keeps for the frames of this text, and the
  // engine's root of globals.
  void ShareMembers(MemberSlots* shared, IScriptObject* root) {
    m_shared = shared;
    m_root = root;
  }

  // The variable a token names, found or made in the scope as GetChild
  // does, answered borrowed (*borrowed set, not counted) when its slot
  // holds it, else counted; null when none could be made.
  // *own tells whether the variable is a value of this library, when known.
  IScriptObject* Borrow(const Text& name, int32_t slotNumber, bool* borrowed, Reg::Owned* own) {
    if (!m_frame && m_core && slotNumber >= 0 && slotNumber < m_count && IsFound(m_slots[slotNumber])) {
      *borrowed = true;
      *own = m_slots[slotNumber].own;
      return m_slots[slotNumber].object;
    }
    *own = Reg::kOwnUnknown;
    return BorrowSlow(name, slotNumber, borrowed);
  }
  // Borrow's answer where the slot of a run with its scope holds the
  // variable, else null: nothing is looked up or made.
  IScriptObject* PeekFound(int32_t slotNumber, Reg::Owned* own) const {
    if (m_frame || !m_core || slotNumber < 0 || slotNumber >= m_count || !IsFound(m_slots[slotNumber])) return nullptr;
    *own = m_slots[slotNumber].own;
    return m_slots[slotNumber].object;
  }
  // The same, counted.
  IScriptObject* Find(const Text& name, int32_t slotNumber) {
    bool borrowed = false;
    Reg::Owned own = Reg::kOwnUnknown;
    IScriptObject* found = Borrow(name, slotNumber, &borrowed, &own);
    if (borrowed && found) found->AddRef();
    return found;
  }

 private:
  struct Slot {
    IScriptObject* object = nullptr;  // counted
    uint64_t version = 0;             // of the scope's table when found
    Keeping keeping = Keeping::kNot;
    Reg::Owned own = Reg::kOwnUnknown;  // whether the object is a value of this library
    ScriptObjectCore::LookupStamp stamp;  // when found up the bases
    uint32_t hash = 0;
    bool hashed = false;
    // Not counted: taken from the caller's light slot (Inherit), which
    // counts it while the caller's statement lasts, longer than this frame.
    bool borrowed = false;
  };
  void Retire(IScriptObject* o) {
    if (o) m_retired.push_back(o);
  }
  void DropAllRetired();
  bool BorrowMemberSlow(IScriptObject* object, const ScriptToken& token, IScriptObject** out, bool create,
                        bool* borrowed);
  IScriptObject* BorrowSlow(const Text& name, int32_t slotNumber, bool* borrowed);
  bool IsParams(const Text& name, int32_t slotNumber) const;
  // Peek of a frame without its scope: its params, or what the caller's
  // chain answered while the name's stamp stays.
  IScriptObject* PeekLight(int32_t slotNumber) const;
  IScriptObject* BorrowLight(const Text& name, int32_t slotNumber, bool* borrowed);
  void KeepIn(Slot* slot, IScriptObject* found, Keeping keeping, uint64_t version, ScriptObjectCore::LookupStamp stamp);
  bool Inherit(int32_t slotNumber);
  static uint32_t SlotHash(Slot* slot, const Text& name);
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
  std::unique_ptr<MemberSlots> m_members;  // made at the first member looked up
  MemberSlots* m_shared = nullptr;         // the run's for the text, or null
  IScriptObject* m_root = nullptr;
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
    std::unique_ptr<MemberSlots> members;  // the first member each slot found, null while none
  };
  std::vector<Parsed> texts;
  std::vector<Value> params;
  std::vector<Value> numbers;
  // Speculative calls of number functions that gave up (Frame::CallNumbers):
  // past the limit the run and its frames make every call their own way, so
  // a text that gives up late is not run twice over and over.
  static constexpr uint32_t kNumberGiveUps = 32;
  uint32_t numberGiveUps = 0;

  // The engine's parsed form of text; *keep holds it when the store is full.
  // *members: the store's member slots for the text (null when it keeps none).
  const ScriptTokenList* Tokens(ScriptEngine& engine, const Text& text, std::shared_ptr<const ScriptTokenList>* keep,
                                MemberSlots** members);
  // A new value holding the number of a register (exact or general), from a
  // kept value when there is one.
  Value Number(const Reg& number);
  // Keeps the elements of params that only params holds, as new values.
  void KeepNumbers(ScriptDataObject* params);
};

// One run of a text's compiled form.
class Frame final : public VariableSlots::Frame {
 public:
  // A run with its scope (RunScript's), or a light frame (caller set, scope
  // null) with its params made or its arguments as registers.
  Frame(ScriptEngine& engine, const ScriptTokenList& list, IScriptObject* thisObject, IScriptObject* scope,
        uint32_t base, Frame* caller = nullptr, IScriptObject* params = nullptr,
        FrameArguments* arguments = nullptr);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Runs the text: kOk with its value in *value, or kErrInvalidParameter
  // after its report (callingObject names the script in the trace).
  int Run(IScriptObject* callingObject, Reg* value);

  // VariableSlots::Frame
  IScriptObject* Params() override;
  bool FindAbove(const Text& name, uint32_t hash, IScriptObject** out, ScriptObjectCore::Keeping* keeping) override;
  IScriptObject* MakeScope() override;
  const VariableSlots* SameSlotsAbove() const override {
    return m_caller && m_caller->m_tokens == m_tokens ? &m_caller->m_variables : nullptr;
  }

  // The evaluator's loop (ScriptEvaluator.cpp): the run's value in *value.
  template <bool kGuarded>
  void Execute(Reg* value);

  // Calls (ScriptFrames.cpp).
  void Call(const ScriptInstruction& ins);
  bool CallLight(ScriptDataObject* script, const ScriptInstruction& ins);
  // A light call of a number function with exact numbers, run on numbers
  // alone (ScriptNumberCalls.cpp); false leaves everything as it was.
  bool CallNumbers(const ScriptTokenList& parsed, const ScriptInstruction& ins);
  void CallNative(GenericObject* function, const ScriptInstruction& ins);
  // A native call by the function's number form, where it has one and every
  // argument is a number held as the callback would read it; false, with
  // nothing done, where the call must be made.
  bool CallNativeNumbers(GenericObject* function, const ScriptInstruction& ins);
  ScriptDataObject* CallNativeBare(GenericObject* function, IScriptObject* self, const ScriptInstruction& ins);
  bool BareOwner(const ScriptInstruction& ins, IScriptObject** self) const;
  void CallOther(const ScriptInstruction& ins);
  // The params value of a call holding the values of its argument registers.
  void FillParams(IScriptObject* params, const ScriptInstruction& ins);
  void TakeSpareParams(IScriptObject* params, const ScriptInstruction& ins);
  void MakeArguments(Value& params, Value* container, uint64_t* version);
  uint64_t ArgumentsStamp(IScriptObject* arguments, IScriptObject* params) const;
  void KeepForNextCall(Value& arguments, Value& params, uint64_t version);
  bool KeptInPlace(uint64_t version);
  void KeepFrameParams(Value& params);
  IScriptObject* TakeAnswer(Value* fresh);
  IScriptObject* TakeNewAnswer(Value* fresh);
  // The object a call is made on: its owner dereferenced (null for none),
  // counted in *held where the dereference made it.
  IScriptObject* Self(const ScriptInstruction& ins, Value* held);
  // The value of a callee's run as its caller receives it: a copy.
  void CallResult(Reg& value, Reg* into);
  Value ParamsForReport();

  // The object a register stands for, made now where it is a number, a
  // literal or the params (the register holds it from then on).
  IScriptObject* Object(Reg& r) { return r.IsObject() ? r.object : MakeObject(r); }
  IScriptObject* MakeObject(Reg& r);

  ScriptEngine& m_engine;
  const ScriptTokenList& m_list;
  const ScriptToken* m_tokens;
  const ScriptProgram& m_program;
  IScriptObject* m_this;
  // What the this object is (ClassOf), once asked or told by the caller.
  Reg::Owned m_thisOwn = Reg::kOwnUnknown;
  IScriptObject* m_scope;  // null while a light frame has none
  Frame* m_caller;
  IScriptObject* m_frameParams;       // null while a light frame's arguments are registers
  FrameArguments* m_frameArguments;   // a light frame's registers, when its call held them so
  std::unique_ptr<FrameStore> m_ownStore;  // the outermost run's only
  FrameStore* m_store;
  script_run::DepthState& m_guard;
  uint32_t m_base;  // the level of the guard the run starts at
  uint64_t m_stepsLeft;
  VariableSlots m_variables;
  Value m_madeArguments;  // a light frame's arguments object and scope, once made
  Value m_madeScope;
  // The arguments object of a finished call with its "params", kept for the
  // next call while nothing else holds them, and the stamp they had as made.
  Value m_spareArguments;
  Value m_spareParams;
  uint64_t m_spareVersion = 0;
  static constexpr int kInPlaceElements = 8;
  int m_spareElements = 0;  // the elements the spare params kept (KeepForNextCall)
  // The answer value of native calls (TakeAnswer): lent to the statement
  // as a borrowed register, so it lives as long as the statement, as the
  // values slots hold do.
  Value m_spareAnswer;
  bool m_answerLent = false;
  // Of a run with its scope from the start: by dry reading, the version of
  // the scope's table + 1 at which every variable the reading finds was
  // held from that table (ReadDry), else 0.
  std::vector<uint64_t> m_dryHeld;
  // The registers.
  static constexpr uint32_t kInlineRegisters = 24;
  alignas(Reg) unsigned char m_inline[kInlineRegisters * sizeof(Reg)];  // the first registers, made as Regs
  std::unique_ptr<Reg[]> m_heap;
  Reg* m_regs;
  // Where the run stands: the instruction run last, or the token a raise
  // stands at when it is not that instruction's.
  const ScriptInstruction* m_ip = nullptr;
  int32_t m_raiseAt = -1;
};

}  // namespace script_eval
