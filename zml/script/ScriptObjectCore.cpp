/*
 * Keeps an object's children, finds names along its chain of bases, and holds its parent link,
 * help and class chain. A child sits in a list, which owns the reference, and normally also in a
 * name table, which lookups read. A lookup tries the own table, then a small memo, then the base;
 * answers from bases are kept in the memo with two global epochs, and changes of tables or bases
 * move those epochs so that older memos stop matching. Functions ending in Locked expect the
 * caller to hold m_lock.
 */
#include "zml/script/ScriptObjectCore.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "framework/foundation/TextCompare.h"
#include "ioworks/languages/ILanguageServices.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/ScriptTexts.h"

namespace {

// The value text of every object until it is attached: one shared buffer, so
// making a value (which happens for every intermediate result) allocates no
// text.
const TString<unsigned short>& UnattachedText() {
  // IsAsMade recognises an untouched value by this very buffer, so there must be one instance that
  // everything shares. As a local static it is made on first use, whatever the order in which
  // globals are set up.
  static const TString<unsigned short> text(W(u"#NULL"));
  return text;
}

// The epochs the lookup memos are checked against: one per bucket of names,
// moved whenever a table enters or drops a name of the bucket, and one moved
// whenever an object a lookup went through to its base gets another base.
constexpr uint32_t kNameEpochs = 256;
// The epochs are shared by all objects. Names whose hashes agree modulo 256 share one, so a change
// to either name also makes memos of the other stale; that costs a new walk but gives no wrong
// answer.
std::atomic<uint64_t> g_nameEpochs[kNameEpochs];
std::atomic<uint64_t> g_baseEpoch{0};

uint64_t NameEpoch(uint32_t hash) { return g_nameEpochs[hash % kNameEpochs].load(std::memory_order_acquire); }
void MoveNameEpoch(uint32_t hash) { g_nameEpochs[hash % kNameEpochs].fetch_add(1, std::memory_order_acq_rel); }

}  // namespace

ScriptObjectCore::ScriptObjectCore() : m_value(UnattachedText()) {}

// The list's references go last to first, then those of the memo, and the base goes last.
ScriptObjectCore::~ScriptObjectCore() {
  if (m_children) {
    // Children outlive their container when others hold them; they must not
    // keep a link to it.
    for (auto it = m_children->list.rbegin(); it != m_children->list.rend(); ++it) {
      // The link is cut before the Release, which may be the child's last and leave nothing to
      // call.
      ForgetChild(*it);
      (*it)->Release();
    }
    delete m_children;
  }
  if (m_memo) {
    for (Memo::Entry& e : m_memo->entries)
      if (e.found) e.found->Release();
    delete m_memo;
  }
  if (m_base) m_base->Release();
}

// Takes a reference but, unlike SetBase, releases no earlier base and moves no epoch or version.
// It is for an object under construction, before a base is set and before lookups run.
void ScriptObjectCore::InitBase(IScriptObject* base) {
  m_base = base;
  if (m_base) m_base->AddRef();
}

// Each step shifts by four bits and folds the top four back in, so the result stays below 2^28.
// Code units are hashed unfolded, which makes names case-sensitive. For "ab": 97, then 97 * 16 +
// 98 = 1650, which is child bucket 18 (1650 & 31) and name epoch 114 (1650 % 256).
uint32_t ScriptObjectCore::NameHash(const TString<unsigned short>& name) {
  uint32_t h = 0;
  for (int i = 0; i < name.Length(); ++i) {
    h = (h << 4) + name[i];
    uint32_t g = h & 0xF0000000u;
    if (g) h = (h & 0x0FFFFFFFu) ^ (g >> 24);
  }
  return h;
}

ScriptObjectCore::ChildTable& ScriptObjectCore::TableLocked() {
  if (!m_children) m_children = new ChildTable;
  return *m_children;
}

// Buckets hold positions in entries, not pointers, so they must be rebuilt whenever an erase
// shifts those positions. Up to kDirectEntries entries the buckets stay empty, which tells lookups
// to scan the entries directly.
void ScriptObjectCore::ChildTable::Reindex() {
  buckets.clear();
  if (entries.size() <= kDirectEntries) return;
  buckets.resize(32);
  for (size_t i = 0; i < entries.size(); ++i) buckets[entries[i].hash & 31].push_back(static_cast<uint32_t>(i));
}

// The order is by the low five bits of the hash, then by time of entry: hash 33 (bucket 1) comes
// before hash 2. It works from the entries alone, so listings keep the same order whether or not
// the index has been built.
template <typename F>
void ScriptObjectCore::ChildTable::ForEachInBucketOrder(F&& visit) const {
  for (uint32_t b = 0; b < 32; ++b)
    for (const Entry& e : entries)
      if ((e.hash & 31) == b) visit(e);
}

// The pointer returned is borrowed: a caller that needs it beyond the lock must AddRef it before
// unlocking. Comparing hashes first spares most text comparisons.
IScriptObject* ScriptObjectCore::LookupLocked(const TString<unsigned short>& name, uint32_t hash) const {
  if (!m_children) return nullptr;
  const std::vector<Entry>& entries = m_children->entries;
  if (!m_children->buckets.empty()) {
    for (uint32_t i : m_children->buckets[hash & 31])
      if (entries[i].hash == hash && entries[i].name == name) return entries[i].child;
    return nullptr;
  }
  for (const Entry& e : entries)
    if (e.hash == hash && e.name == name) return e.child;
  return nullptr;
}

// The first holder of a name keeps it; a second entry is refused with false. The table takes no
// reference, since the list owns the children. The epoch moves even for a name new to this table,
// because the entry may now hide one that memos found further down a base chain.
bool ScriptObjectCore::EnterNameLocked(const TString<unsigned short>& name, IScriptObject* child) {
  const uint32_t hash = NameHash(name);
  if (LookupLocked(name, hash)) return false;
  ChildTable& table = TableLocked();
  table.entries.push_back({name, child, hash});
  if (!table.buckets.empty())
    table.buckets[hash & 31].push_back(static_cast<uint32_t>(table.entries.size() - 1));
  else if (table.entries.size() > ChildTable::kDirectEntries)
    table.Reindex();
  m_tableVersion.fetch_add(1, std::memory_order_release);
  MoveNameEpoch(hash);
  Changed();
  return true;
}

// A null child removes the name whoever holds it; otherwise the entry goes only if it belongs to
// that child. The child's place in the list and its reference are left to the caller.
bool ScriptObjectCore::RemoveNameLocked(const TString<unsigned short>& name, IScriptObject* child) {
  if (!m_children) return false;
  const uint32_t hash = NameHash(name);
  std::vector<Entry>& entries = m_children->entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->hash == hash && it->name == name && (!child || it->child == child)) {
      entries.erase(it);
      if (!m_children->buckets.empty()) m_children->Reindex();
      m_tableVersion.fetch_add(1, std::memory_order_release);
      MoveNameEpoch(hash);
      Changed();
      return true;
    }
  }
  return false;
}

// The result is uncounted, and null for a null object or one that gives no core.
ScriptObjectCore* ScriptObjectCore::CoreOf(IScriptObject* object) {
  return object ? static_cast<ScriptObjectCore*>(object->QueryScriptInterface(IID_OwnScriptCore)) : nullptr;
}

// The test and the clearing share one hold of the lock, so a new parent set by another thread in
// between cannot be wiped out.
void ScriptObjectCore::ClearParentIf(IScriptObject* parent) {
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  if (m_parent.load(std::memory_order_relaxed) != parent) return;
  m_parent.store(nullptr, std::memory_order_release);
  Changed();
}

void ScriptObjectCore::ForgetChild(IScriptObject* child) {
  // A child that was moved under another container keeps that link.
  if (ScriptObjectCore* core = CoreOf(child))
    core->ClearParentIf(Self());
  else
    child->SetParent(nullptr);
}

void ScriptObjectCore::GetValue(TString<unsigned short>& out) { out = m_value; }

// Texts are compared by buffer, not content, which is quick and strict: a value set to an equal
// "#NULL" from another buffer counts as changed. Without a name given, the object's name must be
// empty.
bool ScriptObjectCore::IsAsMade(IScriptObject* base, IScriptObject* parent, const TString<unsigned short>* name) const {
  return m_base == base && m_parent.load(std::memory_order_acquire) == parent && !m_readOnly && m_tag == 0 &&
         (name ? m_name.SharesBufferWith(*name) : m_name.IsEmpty()) && m_help.IsEmpty() && !m_helpIsKey &&
         m_classChain.IsEmpty() && m_value.SharesBufferWith(UnattachedText());
}

// Must follow each change of the list while the lock is still held, so that the published total
// matches the list.
void ScriptObjectCore::CountChildrenLocked() {
  m_childTotal.store(static_cast<uint32_t>(m_children ? m_children->list.size() : 0), std::memory_order_release);
  Changed();
}

bool ScriptObjectCore::FindChild(const TString<unsigned short>& name, IScriptObject** out) {
  return GetChild(name, out, false);
}

// An entry matches only if both epochs still equal those read at the start of the current lookup.
// Stale entries are not cleared here; they keep their reference until MemoStore overwrites them or
// the object ends.
IScriptObject* ScriptObjectCore::MemoLookupLocked(const TString<unsigned short>& name, uint64_t nameEpoch,
                                                  uint64_t baseEpoch) const {
  if (!m_memo) return nullptr;
  for (const Memo::Entry& e : m_memo->entries)
    if (e.found && e.nameEpoch == nameEpoch && e.baseEpoch == baseEpoch && e.name == name) return e.found;
  return nullptr;
}

// Slots are reused in turn, the oldest first. The epochs passed in must be those read before the
// walk: newer ones would make an answer look current although a change had overtaken it. If the
// memo cannot be allocated, the answer is simply not kept.
void ScriptObjectCore::MemoStore(const TString<unsigned short>& name, IScriptObject* found, uint64_t nameEpoch,
                                 uint64_t baseEpoch) {
  IScriptObject* dropped = nullptr;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (!m_memo) m_memo = new (std::nothrow) Memo;
    if (!m_memo) return;
    Memo::Entry& e = m_memo->entries[m_memo->next];
    m_memo->next = (m_memo->next + 1) % Memo::kEntries;
    dropped = e.found;
    found->AddRef();
    e.name = name;
    e.found = found;
    e.nameEpoch = nameEpoch;
    e.baseEpoch = baseEpoch;
  }
  // Released after the lock is given up, since a last Release runs a destructor that may take
  // locks of other objects.
  if (dropped) dropped->Release();
}

ScriptObjectCore::LookupStamp ScriptObjectCore::StampOf(uint32_t hash) {
  LookupStamp stamp;
  stamp.names = NameEpoch(hash);
  stamp.bases = g_baseEpoch.load(std::memory_order_acquire);
  return stamp;
}

// Tells the caller how far a found answer may be kept: kOwnTable when this object's table held it,
// kBases when it came through bases that the epochs cover, kNot when nothing was found or some
// base on the way is not covered.
bool ScriptObjectCore::FindKeeping(const TString<unsigned short>& name, uint32_t hash, IScriptObject** out,
                                   Keeping* keeping) {
  *out = nullptr;
  bool memoable = true, own = false;
  const bool found = ChainLookup(name, hash, out, &memoable, &own);
  *keeping = !found ? Keeping::kNot : own ? Keeping::kOwnTable : memoable ? Keeping::kBases : Keeping::kNot;
  return found;
}

// Leaves a counted reference in out when it finds the name. memoable is only ever cleared, so the
// caller sets it to true first. Say A has base B, B has base C, and C holds x: asking A stores x
// in the memos of B and A, and the next lookup ends at A. If x is then entered in B, its name
// epoch moves, A's memo no longer matches, and the walk finds B's x.
bool ScriptObjectCore::ChainLookup(const TString<unsigned short>& name, uint32_t hash, IScriptObject** out,
                                   bool* memoable, bool* own) {
  // The epochs are read before the walk: a change made while it runs leaves
  // the memo stale, never wrong.
  const uint64_t nameEpoch = NameEpoch(hash);
  const uint64_t baseEpoch = g_baseEpoch.load(std::memory_order_acquire);
  QorPtr<IScriptObject> base;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (IScriptObject* child = LookupLocked(name, hash)) {
      child->AddRef();
      *out = child;
      if (own) *own = true;
      return true;
    }
    if (!m_base) return false;
    // From here on memos may depend on this object's base, so SetBase has to move the global base
    // epoch. Objects never asked can change base without making everybody's memos stale.
    m_asked = true;
    if (IScriptObject* known = MemoLookupLocked(name, nameEpoch, baseEpoch)) {
      known->AddRef();
      *out = known;
      return true;
    }
    m_base->AddRef();
    base = QorPtr<IScriptObject>(m_base);
  }
  // The base is asked without this object's lock: base chains (a called
  // script's scope, its call, the caller's scope ...) may be long, and no
  // thread holds more than one object's lock at a time.
  ScriptObjectCore* core = base->GetKind() == kScriptData ? nullptr : CoreOf(base.Get());
  // Ends false when the base is a data value or has no core, or when a deeper level met such a
  // base. The answer is then passed up without entering a memo at this level or at those above.
  bool inner = true;
  const bool found = core ? core->ChainLookup(name, hash, out, &inner) : base->GetChild(name, out, false);
  if (!core) inner = false;
  if (found && inner) MemoStore(name, *out, nameEpoch, baseEpoch);
  if (!inner) *memoable = false;
  return found;
}

// Searches the whole base chain first; only a name found nowhere is created, and then in this
// object, not in a base. A read-only object creates nothing.
bool ScriptObjectCore::GetChild(const TString<unsigned short>& name, IScriptObject** out, bool create) {
  *out = nullptr;
  bool memoable = true;
  if (ChainLookup(name, NameHash(name), out, &memoable)) return true;
  *out = nullptr;
  if (!create || m_readOnly) return false;
  QorPtr<IScriptObject> made(NewScriptValue());
  if (!made) return false;
  made->SetName(name);
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (IScriptObject* child = LookupLocked(name)) {  // made meanwhile by another thread
      child->AddRef();
      *out = child;
      return true;
    }
    ChildTable& table = TableLocked();
    if (!name.IsEmpty()) EnterNameLocked(name, made.Get());
    // This reference is the list's; the one held by made goes to the caller through Detach.
    made->AddRef();
    table.list.push_back(made.Get());
    CountChildrenLocked();
  }
  made->SetParent(Self());
  *out = made.Detach();
  return true;
}

IScriptObject* ScriptObjectCore::OwnChild(const TString<unsigned short>& name) {
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  IScriptObject* child = LookupLocked(name);
  if (child) child->AddRef();
  return child;
}

// The parent link carries no reference, so the load and the AddRef are done under the lock that
// clearing the link also needs.
bool ScriptObjectCore::GetParent(IScriptObject** out) {
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  IScriptObject* parent = m_parent.load(std::memory_order_relaxed);
  *out = parent;
  if (parent) parent->AddRef();
  return parent != nullptr;
}

// The parent is not counted: it holds references to its children, and a counted link back would
// keep both alive for good.
void ScriptObjectCore::SetParent(IScriptObject* parent) {
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  m_parent.store(parent, std::memory_order_release);
  Changed();
}

// Only the name entry changes; the child stays in the list and owned. While not indexed it is not
// found by name and does not appear in ListChildren. Indexing fails when the name is already
// taken.
bool ScriptObjectCore::SetChildIndexed(IScriptObject* child, bool indexed) {
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  if (!m_children || std::find(m_children->list.begin(), m_children->list.end(), child) == m_children->list.end())
    return false;
  TString<unsigned short> name;
  child->GetName(name);
  if (!indexed) return RemoveNameLocked(name, nullptr);
  return EnterNameLocked(name, child);
}

// Reads the name table, so children without an entry (unnamed, or second holders of a name) are
// left out. The base's children come first, and one hidden by an own child of the same name is
// still listed.
void ScriptObjectCore::ListChildren(ScriptObjectList& out, int kind, bool includeBase) {
  if (includeBase && m_base) m_base->ListChildren(out, kind, includeBase);
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  if (!m_children) return;
  m_children->ForEachInBucketOrder([&](const Entry& e) {
    if (kind != kScriptAnyKind && e.child->GetKind() != kind) return;
    e.child->AddRef();
    out.Append(e.child);
  });
}

// Each level sorts only its own names and appends them after those of its base, so the whole list
// is in order only within a level. Case is ignored and a prefix comes first: "ab", "ABC", "b".
// Names equal but for case keep their bucket order.
void ScriptObjectCore::ListChildNames(StringArray<unsigned short>& out, int kind, bool includeBase) {
  if (includeBase && m_base) m_base->ListChildNames(out, kind, includeBase);
  std::vector<TString<unsigned short>> names;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (m_children) {
      m_children->ForEachInBucketOrder([&](const Entry& e) {
        if (kind == kScriptAnyKind || e.child->GetKind() == kind) names.push_back(e.name);
      });
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const TString<unsigned short>& a, const TString<unsigned short>& b) {
    const int n = std::min(a.Length(), b.Length());
    for (int i = 0; i < n; ++i) {
      unsigned short x = FoldTextCase(a[i]), y = FoldTextCase(b[i]);
      if (x != y) return x < y;
    }
    return a.Length() < b.Length();
  });
  for (const auto& n : names) out.Append(n);
}

void ScriptObjectCore::SetHelp(const TString<unsigned short>& text, bool isKey) {
  m_help = text;
  m_helpIsKey = isKey;
  Changed();
}

void ScriptObjectCore::Help(TString<unsigned short>& out, bool quiet) {
  if (!m_helpIsKey) {
    out = m_help;
    return;
  }
  if (m_help.IsEmpty()) {
    out = W(u"No help available");
    return;
  }
  int slash = -1;
  for (int i = 1; i < m_help.Length(); ++i) {
    if (m_help[i] == '/') {
      slash = i;
      break;
    }
  }
  // The key itself stands as the answer when it has no second "/", and also when no translator is
  // found below.
  out = m_help;
  if (slash < 0) return;
  // "/zml/help/console/Write": module "zml", rest "/help/console/Write".
  TString<unsigned short> module = m_help.Mid(1, slash - 1);
  TString<char> rest(m_help.Mid(slash));
  ILanguageServices* languages = script_values::Languages();
  QorPtr<ITranslator> translator;
  if (languages &&
      languages->GetTranslator(module.Chars(), W(u"English"), reinterpret_cast<ITranslator**>(translator.Out())) &&
      translator) {
    translator->GetText(out, rest.Chars());
    return;
  }
  if (!quiet) ReportError(TString<unsigned short>(W(script_texts::kNoTranslations)));
}

// Calls build the chain from left to right: "A", then "B", gives "A->B".
void ScriptObjectCore::AddClassName(const TString<unsigned short>& name) {
  if (!m_classChain.IsEmpty()) m_classChain += W(u"->");
  m_classChain += name;
  Changed();
}

void ScriptObjectCore::Describe(TString<unsigned short>& out, bool, int) {
  out.Format(W(u"(%s - Object:<%s> @ %s)"), m_name.Chars(), m_classChain.Chars(), m_value.Chars());
}

// A null engine means the host's. All children get their parent link set again, but only functions
// are attached with the container. The list is copied because these calls take the children's own
// locks.
bool ScriptObjectCore::Attach(IScriptEngine* engine) {
  if (!engine) engine = script_values::Engine();
  if (!engine || !engine->RegisterObject(Self(), m_value)) return false;
  Changed();  // the handle text
  std::vector<IScriptObject*> children;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (m_children) children = m_children->list;
  }
  for (IScriptObject* child : children) {
    if (child->GetKind() == kScriptFunction) child->Attach(engine);
    child->SetParent(Self());
  }
  return true;
}

bool ScriptObjectCore::Detach(IScriptEngine* engine) {
  if (!engine) engine = script_values::Engine();
  if (!engine) return false;
  std::vector<IScriptObject*> children;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (m_children) {
      children = m_children->list;
      // Counted so that a child removed by another thread stays alive until its Detach below has
      // returned.
      for (IScriptObject* c : children) c->AddRef();
    }
  }
  for (IScriptObject* child : children) {
    child->Detach(engine);
    child->Release();
  }
  // Children are detached before the object itself, and the result reports only the object's own
  // unregistering.
  return engine->UnregisterObject(Self());
}

void ScriptObjectCore::Dereference(IScriptObject** out) {
  AddRef();
  *out = Self();
}

bool ScriptObjectCore::SetBase(IScriptObject* base) {
  if (m_readOnly) return false;
  std::lock_guard<ScriptObjectLock> hold(m_lock);
  // The new base is counted before the old one is released, so setting the same base again cannot
  // end its life in between.
  if (base) base->AddRef();
  if (m_base) m_base->Release();
  m_base = base;
  m_tableVersion.fetch_add(1, std::memory_order_release);
  Changed();
  // What went through the old base may be kept by memos here and below.
  if (m_asked) g_baseEpoch.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

bool ScriptObjectCore::IsAncestorOrSelf(IScriptObject* candidate) {
  // Walks up from this object; a container met on the way would close a
  // cycle. This object itself is not counted: it may be under construction.
  if (candidate == Self()) return true;
  IScriptObject* up = nullptr;
  GetParent(&up);
  QorPtr<IScriptObject> at(up);
  for (int steps = 0; at && steps < 100000; ++steps) {
    if (at.Get() == candidate) return true;
    // Cleared so that a call which leaves it untouched ends the walk, rather than having the old
    // pointer taken over twice.
    up = nullptr;
    at->GetParent(&up);
    at = QorPtr<IScriptObject>(up);
  }
  return false;
}

// A second child with the same name draws a warning but is still added and owned. With two
// children x, the total is 2, a lookup gives the first, and removing the first by name does not
// make the second findable.
bool ScriptObjectCore::AddChildObject(IScriptObject* child) {
  if (m_readOnly) {
    ReportError(TString<unsigned short>(W(script_texts::kNotWritableArray)));
    return false;
  }
  if (!child) return false;
  if (IsAncestorOrSelf(child)) {
    ReportError(TString<unsigned short>(W(script_texts::kChildOfItself)));
    return false;
  }
  TString<unsigned short> name;
  child->GetName(name);
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    ChildTable& table = TableLocked();
    if (!name.IsEmpty() && !EnterNameLocked(name, child)) {
      TString<unsigned short> warning;
      warning.Format(W(script_texts::kDuplicateChildren), name.Chars());
      if (IScriptEngine* engine = script_values::Engine()) engine->Log(kScriptLogWarning, warning);
    }
    child->AddRef();
    table.list.push_back(child);
    CountChildrenLocked();
  }
  child->SetParent(Self());
  return true;
}

bool ScriptObjectCore::RemoveChildByObject(IScriptObject* child) {
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (!m_children) return false;
    auto& list = m_children->list;
    auto it = std::find(list.begin(), list.end(), child);
    if (it == list.end()) return false;
    TString<unsigned short> name;
    child->GetName(name);
    // The name goes only if this child holds it; removing a second holder leaves the first one's
    // entry in place.
    if (!name.IsEmpty() && LookupLocked(name) == child) RemoveNameLocked(name, child);
    list.erase(it);
    CountChildrenLocked();
  }
  ForgetChild(child);
  child->Release();
  return true;
}

bool ScriptObjectCore::RemoveChildByName(const TString<unsigned short>& name) {
  if (m_readOnly) {
    if (script_values::Engine()) ReportError(TString<unsigned short>(W(script_texts::kNotWritableArray)));
    return false;
  }
  if (name.IsEmpty()) return false;
  // Once out of the list, the child is kept alive by the list's reference, which passes to this
  // function and is released at its end.
  IScriptObject* child = nullptr;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    child = LookupLocked(name);
    if (child) {
      RemoveNameLocked(name, child);
      auto& list = m_children->list;
      list.erase(std::find(list.begin(), list.end(), child));
      CountChildrenLocked();
    }
  }
  if (!child) {
    TString<unsigned short> message;
    message.Format(W(script_texts::kRemoveNonExistent), name.Chars());
    ReportError(message);
    return false;
  }
  child->SetParent(nullptr);
  child->Release();
  return true;
}

// Works on a copy because each removal takes the lock and erases from the list itself. Children go
// last to first, and the result tells whether there were any at the start.
bool ScriptObjectCore::RemoveEveryChild() {
  std::vector<IScriptObject*> children;
  {
    std::lock_guard<ScriptObjectLock> hold(m_lock);
    if (m_children) children = m_children->list;
  }
  for (auto it = children.rbegin(); it != children.rend(); ++it) RemoveChildByObject(*it);
  return !children.empty();
}

void ScriptObjectCore::ReportError(const TString<unsigned short>& message) {
  script_values::ReportError(m_name, message);
}
