#include "zml/script/ScriptFrames.h"

#include <atomic>

#include "framework/foundation/BasicErrors.h"
#include "zml/script/GenericObject.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptEngine.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptOperators.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptValueHost.h"

namespace script_eval {

using namespace script_run;

Reg::Owned ClassOf(IScriptObject* object) {
  if (AsOwnData(object)) return Reg::kOwnYes;
  if (!object || object->GetKind() == kScriptData || !ScriptObjectCore::CoreOf(object)) return Reg::kOwnNo;
  return object->QueryScriptInterface(IID_OwnScriptFunction) ? Reg::kOwnFunction : Reg::kOwnCore;
}

// VariableSlots ----------------------------------------------------------------

VariableSlots::VariableSlots(IScriptObject* scope, int32_t count, int32_t members, Frame* frame, int32_t paramsSlot)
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

VariableSlots::~VariableSlots() {
  DropRetired();
  for (int32_t i = 0; i < m_count; ++i)
    if (m_slots[i].object && !m_slots[i].borrowed) m_slots[i].object->Release();
}

void MemberSlot::Take(IScriptObject* object, ScriptObjectCore* ownerCore, bool counted, IScriptObject* child,
                      ScriptObjectCore* childCore, uint64_t tableVersion) {
  if (counted) object->AddRef();
  child->AddRef();
  owner = object;
  ownerCounted = counted;
  core = ownerCore;
  found = child;
  foundCore = childCore;
  own = ClassOf(child);
  version = tableVersion;
}

bool IsUnder(IScriptObject* object, IScriptObject* root) {
  Value at = Retain(object);
  for (int depth = 0; at && depth < 64; ++depth) {
    if (at.Get() == root) return true;
    IScriptObject* up = nullptr;
    if (!at->GetParent(&up)) return false;
    at = Hold(up);
  }
  return false;
}

MemberSlots::~MemberSlots() {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_slots[i].owner && m_slots[i].ownerCounted) m_slots[i].owner->Release();
    if (m_slots[i].found) m_slots[i].found->Release();
  }
}

void VariableSlots::DropAllRetired() {
  // Released one by one from a copy: a release may run a destructor that
  // retires more.
  std::vector<IScriptObject*> retired;
  retired.swap(m_retired);
  for (IScriptObject* o : retired) o->Release();
}

bool VariableSlots::BorrowMemberSlow(IScriptObject* object, const ScriptToken& token, IScriptObject** out,
                                     bool create, bool* borrowed) {
  *borrowed = false;
  ScriptObjectCore* core = nullptr;
  bool counted = true;
  if (token.slot >= 0 && token.slot < m_memberCount) {
    if (object->GetKind() != kScriptData) {
      core = ScriptObjectCore::CoreOf(object);
    } else if (ScriptDataObject* data = AsOwnData(object)) {
      // A value's children are its own while its text names no object.
      if (!data->MayNameObject()) core = data;
      counted = false;
    }
  }
  MemberSlot* slot = nullptr;
  uint64_t version = 0;
  if (core) {
    if (!m_members) m_members.reset(new MemberSlots(m_memberCount));
    slot = &(*m_members)[token.slot];
    version = core->TableVersion();
  }
  if (!object->GetChild(token.text, out, create)) return false;
  if (slot && *out) {
    IScriptObject* own = core->OwnChild(token.text);
    ScriptObjectCore* ownCore = own ? ScriptObjectCore::CoreOf(own) : nullptr;
    if (own == *out && (counted || (ownCore && ownCore->ParentIs(object)))) {
      // The old ones live on until the statement ends: registers may borrow them.
      if (slot->ownerCounted) Retire(slot->owner);
      Retire(slot->found);
      slot->owner = nullptr;
      slot->found = nullptr;
      slot->Take(object, core, counted, own, ownCore, version);
      // The run keeps the first member of the slot for the text's later
      // frames: of a value, or of an object the engine's globals hold (the
      // run's own slots hold such owners as long), never a frame's scope.
      if (m_shared && !(*m_shared)[token.slot].found && (!counted || (m_root && IsUnder(object, m_root))))
        (*m_shared)[token.slot].Take(object, core, counted, own, ownCore, version);
    }
    if (own) own->Release();
  }
  return true;
}

void VariableSlots::Rebind(IScriptObject* scope) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (!m_slots[i].borrowed) Retire(m_slots[i].object);
    m_slots[i].borrowed = false;
    m_slots[i].object = nullptr;
    m_slots[i].own = Reg::kOwnUnknown;
  }
  m_scope = scope;
  m_core = ScriptObjectCore::CoreOf(scope);
  m_frame = nullptr;
}

IScriptObject* VariableSlots::BorrowSlow(const Text& name, int32_t slotNumber, bool* borrowed) {
  *borrowed = false;
  if (m_frame) return BorrowLight(name, slotNumber, borrowed);
  Slot* slot = m_core && slotNumber >= 0 && slotNumber < m_count ? &m_slots[slotNumber] : nullptr;
  if (!slot) {
    IScriptObject* found = nullptr;
    m_scope->GetChild(name, &found, true);
    return found;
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

bool VariableSlots::IsParams(const Text& name, int32_t slotNumber) const {
  return slotNumber >= 0 ? slotNumber == m_paramsSlot : name == script_texts::ParamsName();
}

IScriptObject* VariableSlots::PeekLight(int32_t slotNumber) const {
  if (slotNumber < 0 || slotNumber >= m_count) return nullptr;
  if (slotNumber == m_paramsSlot) return m_frame->Params();
  const Slot& slot = m_slots[slotNumber];
  if (!slot.object || !(ScriptObjectCore::StampOf(slot.hash) == slot.stamp)) return nullptr;
  return slot.object;
}

IScriptObject* VariableSlots::BorrowLight(const Text& name, int32_t slotNumber, bool* borrowed) {
  if (IsParams(name, slotNumber)) {
    *borrowed = true;  // the frame holds its params for the run
    return m_frame->Params();
  }
  Slot* slot = slotNumber >= 0 && slotNumber < m_count ? &m_slots[slotNumber] : nullptr;
  if (IScriptObject* kept = PeekLight(slotNumber)) {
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
    Reg::Owned own = Reg::kOwnUnknown;
    return Borrow(name, slotNumber, borrowed, &own);
  }
  // Found through the arguments object, which a lookup passes first: kept
  // as a lookup up the bases is.
  if (slot) KeepIn(slot, found, keeping, 0, stamp);
  return found;
}

// A slot takes what a lookup found when it may keep it (a frame's slot is
// kept by the stamp alone).
void VariableSlots::KeepIn(Slot* slot, IScriptObject* found, Keeping keeping, uint64_t version,
                           ScriptObjectCore::LookupStamp stamp) {
  if (keeping == Keeping::kNot) return;
  found->AddRef();
  if (!slot->borrowed) Retire(slot->object);
  slot->borrowed = false;
  slot->object = found;
  slot->own = AsOwnData(found) ? Reg::kOwnYes : Reg::kOwnNo;
  if (!m_frame) {
    slot->version = keeping == Keeping::kOwnTable ? m_core->TableVersion() : version;
    slot->keeping = keeping;
  }
  slot->stamp = stamp;
}

// A light slot taken from the caller's (SameSlotsAbove) while it holds.
bool VariableSlots::Inherit(int32_t slotNumber) {
  const VariableSlots* above = m_frame->SameSlotsAbove();
  if (!above || !above->m_frame || !above->PeekLight(slotNumber)) return false;
  const Slot& theirs = above->m_slots[slotNumber];
  Slot& mine = m_slots[slotNumber];
  if (!mine.borrowed) Retire(mine.object);
  mine = theirs;
  mine.borrowed = true;
  return true;
}

uint32_t VariableSlots::SlotHash(Slot* slot, const Text& name) {
  if (!slot->hashed) {
    slot->hash = ScriptObjectCore::NameHash(name);
    slot->hashed = true;
  }
  return slot->hash;
}

// FrameStore and FrameArguments -------------------------------------------------

const ScriptTokenList* FrameStore::Tokens(ScriptEngine& engine, const Text& text,
                                          std::shared_ptr<const ScriptTokenList>* keep, MemberSlots** members) {
  *members = nullptr;
  for (Parsed& known : texts) {
    if (!known.text.SharesBufferWith(text)) continue;
    if (!known.members && known.tokens->memberNames > 0)
      known.members.reset(new MemberSlots(known.tokens->memberNames));
    *members = known.members.get();
    return known.tokens.get();
  }
  *keep = engine.Parsed(text);
  if (texts.size() < kTexts) texts.push_back({text, *keep, nullptr});
  return keep->get();
}

Value FrameStore::Number(const Reg& number) {
  if (numbers.empty()) return NewScriptNumber(number.number);
  Value v = static_cast<Value&&>(numbers.back());
  numbers.pop_back();
  ScriptDataObject* own = AsOwnData(v.Get());
  own->ClearDirect();
  own->SetNumberDirect(number.number);
  return v;
}

void FrameStore::KeepNumbers(ScriptDataObject* params) {
  for (int i = 0; i < params->GetCount() && numbers.size() < kSpares; ++i) {
    IScriptObject* element = params->GetElementAt(i, false);
    ScriptDataObject* own = AsOwnData(element);
    if (own && own->IsFreeTemporary()) numbers.push_back(Retain(element));
  }
}

IScriptObject* FrameArguments::Element(int i, FrameStore& store) {
  Reg& item = Item(i);
  if (item.IsNumber())
    item.Hold(store.Number(item));
  else if (item.kind == Reg::kToken)
    item.Hold(NewLiteral(*item.token));
  else if (item.kind == Reg::kText)
    item.Hold(NewText(item), Reg::kOwnYes);
  return item.object;
}

IScriptObject* FrameArguments::Materialize(FrameStore& store) {
  if (made) return made.Get();
  if (!store.params.empty()) {
    made = static_cast<Value&&>(store.params.back());
    store.params.pop_back();
  } else {
    made = NewParams();
  }
  IScriptData* data = AsScriptData(made.Get());
  for (int i = 0; i < count; ++i) data->AppendElement(Element(i, store));
  for (int i = 0; i < count; ++i) Item(i).Clear();  // the params hold them now, and only they
  return made.Get();
}

// Frames ------------------------------------------------------------------------

Frame::Frame(ScriptEngine& engine, const ScriptTokenList& list, IScriptObject* thisObject, IScriptObject* scope,
             uint32_t base, Frame* caller, IScriptObject* params, FrameArguments* arguments)
    : m_engine(engine),
      m_list(list),
      m_tokens(list.tokens.data()),
      m_program(*list.program),
      m_this(thisObject),
      m_scope(scope),
      m_caller(caller),
      m_frameParams(params),
      m_frameArguments(arguments),
      m_ownStore(caller ? nullptr : new FrameStore),
      m_store(caller ? caller->m_store : m_ownStore.get()),
      m_guard(caller ? caller->m_guard : ThreadDepth()),
      m_base(base),
      m_stepsLeft(engine.StepBudget()),
      m_variables(scope, list.variableNames, list.memberNames, this, list.paramsSlot) {
  const uint32_t count = m_program.registers;
  if (count > kInlineRegisters) {
    m_heap.reset(new Reg[count]);
    m_regs = m_heap.get();
  } else {
    m_regs = reinterpret_cast<Reg*>(m_inline);
    for (uint32_t i = 0; i < count; ++i) new (&m_regs[i]) Reg;
  }
}

Frame::~Frame() {
  if (!m_heap)
    for (uint32_t i = 0; i < m_program.registers; ++i) m_regs[i].~Reg();
  m_heap.reset();
}

int Frame::Run(IScriptObject* callingObject, Reg* value) {
  Value params;
  try {
    // $params, found or made as the walk finds it before the run's own level
    // (a light frame's are its own and held by its caller).
    if (!m_caller) params = Hold(m_variables.Find(script_texts::ParamsName(), m_list.paramsSlot));
    if (!m_program.enters || m_base + m_program.deepest <= kMaxDepth)
      Execute<false>(value);
    else
      Execute<true>(value);
    return kOk;
  } catch (const ScriptRaise& raised) {
    const int32_t at = m_raiseAt >= 0 ? m_raiseAt : m_ip ? m_ip->at : 0;
    const Value reported = ParamsForReport();
    return ReportRun(m_engine, m_list, static_cast<size_t>(at), reported.Get(), callingObject, raised.message);
  }
}

IScriptObject* Frame::Params() {
  if (!m_frameParams && m_frameArguments) m_frameParams = m_frameArguments->Materialize(*m_store);
  return m_frameParams;
}

// Up a light frame's callers to the first that has a scope: the scopes and
// arguments objects between would answer nothing but their own "params".
bool Frame::FindAbove(const Text& name, uint32_t hash, IScriptObject** out, ScriptObjectCore::Keeping* keeping) {
  Frame* at = m_caller;
  while (!at->m_scope) at = at->m_caller;
  return ScriptObjectCore::CoreOf(at->m_scope)->FindKeeping(name, hash, out, keeping);
}

// The scope a light frame would have had from its start: an arguments
// object holding its params with the caller's scope as base, as the walk's
// call makes it, and a scope on that, as a run makes it (the caller's made
// first).
IScriptObject* Frame::MakeScope() {
  if (m_scope) return m_scope;
  IScriptObject* base = m_caller->MakeScope();
  m_madeArguments = Hold(NewScriptContainer());
  m_madeScope = Hold(NewScriptContainer());
  if (!m_madeArguments || !m_madeScope) Raise(u"Out of memory.");
  AsScriptContainer(m_madeArguments.Get())->AddChild(Params());
  m_madeArguments->SetBase(base);
  m_madeScope->SetBase(m_madeArguments.Get());
  m_scope = m_madeScope.Get();
  m_variables.Rebind(m_scope);
  return m_scope;
}

// The arguments the report's trace shows: "params" as the run's scope finds
// it, or a light frame's own.
Value Frame::ParamsForReport() {
  if (!m_scope) return Retain(Params());
  IScriptObject* found = nullptr;
  m_scope->GetChild(script_texts::ParamsName(), &found, false);
  return Hold(found);
}

IScriptObject* NewText(const Reg& text) {
  ScriptDataObject* made = NewScriptData();
  if (!made) Raise(u"Out of memory.");
  made->SetTextDirect(text.TextRef());
  made->SetMarks(text.marks);
  return made;
}

IScriptObject* Frame::MakeObject(Reg& r) {
  switch (r.kind) {
    case Reg::kNone:
      return nullptr;
    case Reg::kExact:
    case Reg::kGeneral:
    case Reg::kRaw:
      r.Hold(NewScriptNumber(r.number).Detach(), Reg::kOwnYes);
      break;
    case Reg::kToken:
      r.Hold(NewLiteral(*r.token).Detach(), Reg::kOwnYes);
      break;
    case Reg::kText:
      r.Hold(NewText(r), Reg::kOwnYes);
      break;
    case Reg::kParams:
      r.Borrow(Params(), Reg::kOwnYes);  // the frame holds its params for the run
      break;
    default:
      break;
  }
  return r.object;
}

// Calls -------------------------------------------------------------------------

// The walk's call: the arguments appended to a new params value, objects
// among them turned into their handle texts, the call container made on the
// run's scope, Call on the object with the owner dereferenced. A script
// value of this library runs in a light frame, a native function of this
// library with what the frame keeps for its calls.
void Frame::Call(const ScriptInstruction& ins) {
  Reg& called = m_regs[ins.a];
  if (called.own == Reg::kOwnFunction && called.IsObject())
    return CallNative(static_cast<GenericObject*>(called.object), ins);
  IScriptObject* callee = Object(called);
  if (!callee) RaiseWith(u"Function call %s failed", Text());
  if (ScriptDataObject* script = called.Own()) {
    if (CallLight(script, ins)) return;
  } else if (auto* function = static_cast<GenericObject*>(callee->QueryScriptInterface(IID_OwnScriptFunction))) {
    return CallNative(function, ins);
  }
  CallOther(ins);
}

void Frame::FillParams(IScriptObject* params, const ScriptInstruction& ins) {
  if (ins.arg == 0) return;
  IScriptData* args = AsScriptData(params);
  // Every element a writable scalar of this library, which the Assign below
  // leaves as it is (it reports a read-only one).
  bool plain = true;
  for (int32_t i = 0; i < ins.arg; ++i) {
    Reg& argument = m_regs[ins.c + i];
    if (argument.IsNumber()) {
      // A number made a value for the callee: a kept one when there is one.
      const Value v = m_store->Number(argument);
      args->AppendElement(v.Get());
    } else if (IScriptObject* v = Object(argument)) {
      ScriptDataObject* own = argument.Own();
      plain = plain && own && !own->IsArray() && !own->IsReadOnly();
      args->AppendElement(v);
    }
  }
  // Objects reach the callee as their handle texts.
  if (!plain) params->Assign(nullptr, false);
}

// The spare params of the last call made this call's: elements it kept
// filled in place with numbers of the same count, else emptied and filled.
void Frame::TakeSpareParams(IScriptObject* params, const ScriptInstruction& ins) {
  auto* own = static_cast<ScriptDataObject*>(params);  // NewParams'
  const int kept = m_spareElements;
  m_spareElements = 0;
  if (kept == 0) return FillParams(params, ins);
  // Each argument a number where the element is a free temporary, or the
  // element itself as a writable scalar (which FillParams would append and
  // leave as it is).
  bool same = ins.arg == kept;
  for (int32_t i = 0; i < ins.arg && same; ++i) {
    Reg& argument = m_regs[ins.c + i];
    auto* element = static_cast<ScriptDataObject*>(own->GetElementAt(i, false));  // kept as values of this library
    if (argument.IsNumber()) {
      same = element->IsFreeTemporary();
    } else {
      ScriptDataObject* given = argument.IsObject() ? argument.Own() : nullptr;
      same = given == element && !given->IsArray() && !given->IsReadOnly();
    }
  }
  if (!same) {
    m_store->KeepNumbers(own);
    own->ClearDirect();
    return FillParams(params, ins);
  }
  for (int32_t i = 0; i < ins.arg; ++i) {
    Reg& argument = m_regs[ins.c + i];
    if (!argument.IsNumber()) continue;
    auto* element = static_cast<ScriptDataObject*>(own->GetElementAt(i, false));
    element->ClearDirect();
    element->SetNumberDirect(argument.number);
  }
}

IScriptObject* Frame::Self(const ScriptInstruction& ins, Value* held) {
  if (ins.flag & kFlagOwnerNone) return nullptr;
  IScriptObject* owner = nullptr;
  Reg::Owned kind = Reg::kOwnUnknown;
  if (ins.flag & kFlagOwnerThis) {
    owner = m_this;
  } else {
    Reg& r = m_regs[ins.b];
    owner = Object(r);
    if (r.Own()) kind = Reg::kOwnYes;
    if (r.own == Reg::kOwnCore || r.own == Reg::kOwnFunction) kind = r.own;
  }
  // Dereference answers the object itself: for an object of this library
  // that is no value, and for a value whose text names no object. The
  // register holds it through the call.
  if (kind == Reg::kOwnCore || kind == Reg::kOwnFunction) return owner;
  if (kind == Reg::kOwnYes && !static_cast<ScriptDataObject*>(owner)->MayNameObject()) return owner;
  *held = Dereferenced(owner);
  return held->Get();
}

// A call of a script value of this library in a light frame: the callee
// runs on this stack, with its arguments as registers (or the params made
// here) and no arguments object or scope until it needs them. Every check
// and effect of Call and Execute is kept: outside text and empty texts are
// left to Call (false: not called here), the engine is the one Call is
// handed, the executor is held (by the hold the outermost run was started
// under), the parsed form is the engine's; a text that reads $params other
// than by element runs the full way.
bool Frame::CallLight(ScriptDataObject* script, const ScriptInstruction& ins) {
  if ((script->GetMarks() & kScriptMarkOutside) || script->Text().IsEmpty()) return false;
  // The store holds the text for the run: the script may assign to this very value.
  std::shared_ptr<const ScriptTokenList> kept;
  MemberSlots* members = nullptr;
  const ScriptTokenList* parsed = m_store->Tokens(m_engine, script->Text(), &kept, &members);
  if (!parsed->paramsByElement) return false;
  if (parsed->program->numberFunction && CallNumbers(*parsed, ins)) return true;
  // The arguments stay registers when the walk's Assign of nothing would
  // leave every one as it is: numbers, literals, writable scalars.
  bool light = ins.arg <= FrameArguments::kMax;
  for (int32_t i = 0; i < ins.arg && light; ++i) {
    Reg& argument = m_regs[ins.c + i];
    if (argument.IsObject()) {
      ScriptDataObject* own = argument.Own();
      light = own && !own->IsArray() && !own->IsReadOnly();
    } else {
      light = argument.kind != Reg::kParams;
    }
  }
  FrameArguments arguments;
  Value params;
  if (light) {
    for (int32_t i = 0; i < ins.arg; ++i) {
      Reg& argument = m_regs[ins.c + i];
      if (argument.kind == Reg::kNone) continue;  // the walk appends no null
      Reg& item = arguments.Add();
      if (argument.IsObject()) {
        item.Borrow(argument.object, argument.own);  // the caller's register holds it through the call
      } else if (argument.kind == Reg::kToken) {
        item.Token(argument.token);
      } else if (argument.kind == Reg::kText) {
        item.SetText(argument.TextRef(), argument.marks);
      } else if (argument.kind == Reg::kExact) {
        item.Exact(argument.number);
      } else {
        item.General(argument.number);
      }
    }
  } else {
    if (!m_store->params.empty()) {
      params = static_cast<Value&&>(m_store->params.back());
      m_store->params.pop_back();
    } else {
      params = NewParams();
    }
    FillParams(params.Get(), ins);
  }
  Value heldSelf;
  IScriptObject* const self = Self(ins, &heldSelf);
  Reg result;
  int rc = kOk;
  {
    Frame frame(m_engine, *parsed, self, nullptr, m_base + ins.level, this, params.Get(),
                light ? &arguments : nullptr);
    frame.m_variables.ShareMembers(members, m_engine.Root());
    // The owner register tells what the this object is, when it is the owner.
    if (!(ins.flag & (kFlagOwnerNone | kFlagOwnerThis)) && m_regs[ins.b].IsObject() && self == m_regs[ins.b].object)
      frame.m_thisOwn = m_regs[ins.b].own;
    Reg value;
    rc = frame.Run(script, &value);
    if (rc == kOk) frame.CallResult(value, &result);
  }
  if (params) KeepFrameParams(params);
  if (arguments.made) KeepFrameParams(arguments.made);
  if (rc != kOk) throw ScriptRaise{Text()};  // reported by the frame
  m_regs[ins.b].MoveFrom(m_regs[ins.a]);
  m_regs[ins.a].MoveFrom(result);
  return true;
}

// Execute's result is a copy of the run's value: of a number, or of an
// unmarked scalar holding a number an operation made, the copy is the value
// of that number; of a literal, a value holding its text.
void Frame::CallResult(Reg& value, Reg* into) {
  switch (value.kind) {
    case Reg::kExact:
      return into->Exact(value.number);
    case Reg::kGeneral:
      return into->General(value.number);
    case Reg::kToken:
      into->Token(value.token);
      return;
    case Reg::kText:
      into->MoveFrom(value);
      return;
    default:
      break;
  }
  IScriptObject* object = Object(value);
  ScriptDataObject* own = object ? value.Own() : nullptr;
  double number = 0;
  if (own && own->GetMarks() == kScriptMarkNone) {
    const ScriptDataObject::Made made = own->MadeNumber(&number);
    if (made == ScriptDataObject::Made::kExact) return into->Exact(number);
    if (made == ScriptDataObject::Made::kGeneral) return into->General(number);
  }
  Value copy = NewEmpty();
  if (object) copy->Assign(object, false);
  into->Hold(static_cast<Value&&>(copy));
}

// After a light call: its params are the next light call's when only this
// run holds them and they are as made (no parent, base or name changed, no
// child); they are emptied.
void Frame::KeepFrameParams(Value& params) {
  ScriptDataObject* own = AsOwnData(params.Get());
  if (!own || own->HolderCount() != 1 ||
      !own->IsAsMade(script_values::DataBase(), nullptr, &script_texts::ParamsName()) || own->ChildCount() != 0 ||
      m_store->params.size() >= FrameStore::kSpares)
    return;
  m_store->KeepNumbers(own);
  own->ClearDirect();
  m_store->params.push_back(static_cast<Value&&>(params));
}

// A stamp no arguments object and params ever have together.
constexpr uint64_t kNotAsMade = ~uint64_t{0};

// The stamp of an arguments object and its "params" as MakeArguments made
// them: their change counts together where they are as made (the run's
// scope the base, "params" the one child, names, marks and the rest
// untouched), else kNotAsMade. As the counts only ever grow, their sum
// stays only while both stay (ScriptObjectCore::Changes).
uint64_t Frame::ArgumentsStamp(IScriptObject* arguments, IScriptObject* params) const {
  auto* container = static_cast<ScriptObject*>(arguments);
  ScriptDataObject* own = AsOwnData(params);
  if (!own || container->ChildCount() != 1 || !container->IsAsMade(m_scope, nullptr, nullptr) ||
      !own->IsAsMade(script_values::DataBase(), arguments, &script_texts::ParamsName()) || own->ChildCount() != 0)
    return kNotAsMade;
  return container->Changes() + own->Changes();
}

// The arguments object of a call: params in a new container whose base is
// the run's scope, and their stamp as made (ArgumentsStamp).
void Frame::MakeArguments(Value& params, Value* container, uint64_t* version) {
  *container = Hold(NewScriptContainer());
  if (!*container) Raise(u"Out of memory.");
  AsScriptContainer(container->Get())->AddChild(params.Get());
  (*container)->SetBase(MakeScope());
  *version = ArgumentsStamp(container->Get(), params.Get());
}

// After a call: the arguments object and its "params" are kept for the next
// call when only this run holds them and they are as the call found them
// (nothing but the elements, text and marks of "params" changed since they
// were made as version tells); "params" is emptied. A call that kept or
// changed either leaves them to their holders.
void Frame::KeepForNextCall(Value& arguments, Value& params, uint64_t version) {
  auto* container = static_cast<ScriptObject*>(arguments.Get());
  auto* own = static_cast<ScriptDataObject*>(params.Get());
  if (version == kNotAsMade || container->OwnRefCount() != 1 || own->HolderCount() != 2) return;
  std::atomic_thread_fence(std::memory_order_acquire);  // what a holder changed before it let go
  if (container->Changes() + own->Changes() != version) return;
  // Elements that are values of this library stay for the next call, which
  // fills those only these params hold (as bare as new values) in place and
  // keeps those it is handed again.
  const int count = own->GetCount();
  bool inPlace = count > 0 && count <= kInPlaceElements;
  for (int i = 0; i < count && inPlace; ++i) inPlace = AsOwnData(own->GetElementAt(i, false)) != nullptr;
  if (inPlace) {
    own->SetMarks(kScriptMarkNone);
  } else {
    if (count > 0) m_store->KeepNumbers(own);
    own->ClearDirect();
  }
  m_spareArguments = static_cast<Value&&>(arguments);
  m_spareParams = static_cast<Value&&>(params);
  m_spareVersion = version;
  m_spareElements = inPlace ? count : 0;
}

// KeepForNextCall for the spare arguments object and params a call without
// arguments was made with, where they would be kept without elements: they
// stay, "params" emptied; false leaves them to KeepForNextCall.
bool Frame::KeptInPlace(uint64_t version) {
  auto* container = static_cast<ScriptObject*>(m_spareArguments.Get());
  auto* own = static_cast<ScriptDataObject*>(m_spareParams.Get());
  if (version == kNotAsMade || container->OwnRefCount() != 1 || own->HolderCount() != 2) return false;
  std::atomic_thread_fence(std::memory_order_acquire);  // what a holder changed before it let go
  if (container->Changes() + own->Changes() != version || own->GetCount() != 0) return false;
  own->ClearDirect();
  return true;
}

// The answer value for a native call. The frame's spare, lent to the
// statement (borrowed: statements end every register they wrote), when no
// register of this statement borrows it already, only the frame holds it
// and nothing but its text, elements and marks changed (which are cleared);
// else a new value: the spare from now on when the old one is not lent,
// else the statement's own (*fresh). Null when memory ran out.
IScriptObject* Frame::TakeAnswer(Value* fresh) {
  auto* spare = static_cast<ScriptDataObject*>(m_spareAnswer.Get());  // NewScriptData's
  if (m_answerLent || !spare || spare->HolderCount() != 1) return TakeNewAnswer(fresh);
  std::atomic_thread_fence(std::memory_order_acquire);  // what a holder changed before it let go
  // Made by this frame, so on the data base there is now: unchanged, it is bare.
  if (!spare->IsUnchanged() && !spare->IsBare(script_values::DataBase())) return TakeNewAnswer(fresh);
  spare->ClearDirect();
  m_answerLent = true;
  return spare;
}

IScriptObject* Frame::TakeNewAnswer(Value* fresh) {
  if (m_answerLent) {
    *fresh = Value(NewScriptData());
    return fresh->Get();
  }
  m_spareAnswer = Value(NewScriptData());
  m_answerLent = m_spareAnswer.Get() != nullptr;
  return m_spareAnswer.Get();
}

// A native function of this library, with the arguments object and params
// of the last call when they are as made, the answer value lent by the
// frame, and the object called on taken without a count where Dereference
// would answer the object itself (an object of this library that is no
// data value).
bool Frame::CallNativeNumbers(GenericObject* function, const ScriptInstruction& ins) {
  constexpr int32_t kMaxArguments = 4;
  if (ins.arg > kMaxArguments || (ins.flag & (kFlagOwnerThis | kFlagOwnerNone))) return false;
  // Called on an object Dereference answers as itself, as CallNative's plain owner.
  const Reg& owner = m_regs[ins.b];
  if (!owner.IsObject() || (owner.own != Reg::kOwnCore && owner.own != Reg::kOwnFunction)) return false;
  // Each argument as the callback's reading of the params would find it:
  // a number register is a new value holding that number; a writable
  // scalar of this library is itself an element of the params.
  ScriptMadeNumber arguments[kMaxArguments];
  for (int32_t i = 0; i < ins.arg; ++i) {
    Reg& argument = m_regs[ins.c + i];
    if (argument.IsNumber()) {
      arguments[i] = {argument.number, argument.kind == Reg::kGeneral};
      continue;
    }
    ScriptDataObject* own = argument.IsObject() ? argument.Own() : nullptr;
    if (!own || own->IsArray() || own->IsReadOnly()) return false;
    double made = 0;
    const ScriptDataObject::Made kind = own->MadeNumber(&made);
    if (kind == ScriptDataObject::Made::kNone) return false;
    arguments[i] = {made, kind == ScriptDataObject::Made::kGeneral};
  }
  double answer = 0;
  if (!function->CallNumbers(owner.object, arguments, ins.arg, &answer)) return false;
  m_regs[ins.b].MoveFrom(m_regs[ins.a]);
  // The number the answer value would hold (a new value of it where it is
  // written as a text, NaN and the infinities).
  Reg& into = m_regs[ins.a];
  if (IsExactScriptInteger(answer))
    into.Exact(answer);
  else if (std::isfinite(answer))
    into.General(answer);
  else
    into.Hold(NewScriptNumber(answer).Detach(), Reg::kOwnYes);
  return true;
}

void Frame::CallNative(GenericObject* function, const ScriptInstruction& ins) {
  if (function->HasNumbers() && CallNativeNumbers(function, ins)) return;
  // A call without arguments leaves the spare arguments object and params
  // where they are for the call: nothing else runs on this frame meanwhile,
  // and they stay there after it when KeepForNextCall would keep them.
  const bool inPlace = ins.arg == 0 && m_spareArguments && m_spareElements == 0;
  Value params, container;
  uint64_t version = m_spareVersion;
  if (inPlace) {
  } else if (m_spareArguments) {
    container = static_cast<Value&&>(m_spareArguments);
    params = static_cast<Value&&>(m_spareParams);
    if (ins.arg > 0 || m_spareElements > 0) TakeSpareParams(params.Get(), ins);
  } else {
    params = NewParams();
    FillParams(params.Get(), ins);
  }
  if (!inPlace && !container) MakeArguments(params, &container, &version);
  Value held;
  IScriptObject* self = nullptr;
  const Reg& owner = m_regs[ins.b];
  bool plain = false;  // an object Dereference answers as itself
  if (!(ins.flag & kFlagOwnerNone)) {
    self = ins.flag & kFlagOwnerThis ? m_this : Object(m_regs[ins.b]);
    plain = !(ins.flag & kFlagOwnerThis) && (owner.own == Reg::kOwnCore || owner.own == Reg::kOwnFunction);
  }
  if (self && !plain && (self->GetKind() == kScriptData || !ScriptObjectCore::CoreOf(self))) {
    held = Dereferenced(self);
    self = held.Get();
  }
  Value fresh;
  IScriptObject* answer = TakeAnswer(&fresh);
  bool ok = false;
  {
    DepthAt depth(m_guard, m_base + ins.level);
    ok = function->CallPrepared(m_store->callContext, answer, &m_engine, m_this, self,
                                inPlace ? m_spareArguments.Get() : container.Get(),
                                inPlace ? m_spareParams.Get() : params.Get());
  }
  if (!inPlace || !KeptInPlace(version)) {
    if (inPlace) {
      container = static_cast<Value&&>(m_spareArguments);
      params = static_cast<Value&&>(m_spareParams);
    }
    KeepForNextCall(container, params, version);
  }
  if (!ok) RaiseWith(u"Function call %s failed", NameOf(m_regs[ins.a].object));
  m_regs[ins.b].MoveFrom(m_regs[ins.a]);
  if (fresh)
    m_regs[ins.a].Hold(static_cast<Value&&>(fresh));
  else
    m_regs[ins.a].Borrow(answer);  // ok: the answer was there
}

// CallNative's way for a call without arguments on self, an object
// Dereference answers as itself (or none), with the spare arguments object,
// params and answer value there are: the answer, lent to the statement;
// null, with nothing done, where one of them is not at hand.
ScriptDataObject* Frame::CallNativeBare(GenericObject* function, IScriptObject* self, const ScriptInstruction& ins) {
  if (!m_spareArguments || m_spareElements != 0 || m_answerLent) return nullptr;
  auto* answer = static_cast<ScriptDataObject*>(m_spareAnswer.Get());  // NewScriptData's
  if (!answer || answer->HolderCount() != 1) return nullptr;
  std::atomic_thread_fence(std::memory_order_acquire);  // what a holder changed before it let go
  if (!answer->IsUnchanged() && !answer->IsBare(script_values::DataBase())) return nullptr;
  answer->ClearDirect();
  m_answerLent = true;
  const uint64_t version = m_spareVersion;
  bool ok = false;
  {
    DepthAt depth(m_guard, m_base + ins.level);
    ok = function->CallPrepared(m_store->callContext, answer, &m_engine, m_this, self, m_spareArguments.Get(),
                                m_spareParams.Get());
  }
  Value params, container;
  if (!KeptInPlace(version)) {
    container = static_cast<Value&&>(m_spareArguments);
    params = static_cast<Value&&>(m_spareParams);
    KeepForNextCall(container, params, version);
  }
  if (!ok) RaiseWith(u"Function call %s failed", NameOf(function));
  return answer;
}

// The object a call without arguments is made on, where Dereference answers
// it as itself: an object of this library that is no value, or none.
bool Frame::BareOwner(const ScriptInstruction& ins, IScriptObject** self) const {
  if (ins.flag & kFlagOwnerThis) return false;
  *self = nullptr;
  if (ins.flag & kFlagOwnerNone) return true;
  const Reg& owner = m_regs[ins.b];
  if (!owner.IsObject() || (owner.own != Reg::kOwnCore && owner.own != Reg::kOwnFunction)) return false;
  *self = owner.object;
  return true;
}

// Any other call, as the walk makes it.
void Frame::CallOther(const ScriptInstruction& ins) {
  Value params, container;
  uint64_t version = m_spareVersion;
  if (m_spareArguments) {
    container = static_cast<Value&&>(m_spareArguments);
    params = static_cast<Value&&>(m_spareParams);
    TakeSpareParams(params.Get(), ins);
  } else {
    params = NewParams();
    FillParams(params.Get(), ins);
  }
  if (!container) MakeArguments(params, &container, &version);
  Value heldSelf;
  IScriptObject* const self = Self(ins, &heldSelf);
  IScriptObject* callee = m_regs[ins.a].object;
  IScriptObject* answer = nullptr;
  bool ok = false;
  {
    DepthAt depth(m_guard, m_base + ins.level);
    ok = callee->Call(&answer, &m_engine, m_this, self, container.Get());
  }
  Value result = Hold(answer);
  KeepForNextCall(container, params, version);
  if (!ok) {
    if (IsData(callee)) throw ScriptRaise{Text()};  // the script reported its own error
    RaiseWith(u"Function call %s failed", NameOf(callee));
  }
  m_regs[ins.b].MoveFrom(m_regs[ins.a]);
  m_regs[ins.a].Hold(result ? static_cast<Value&&>(result) : NewEmpty());
}

}  // namespace script_eval
