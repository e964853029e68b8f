// ScriptObjectCore: the state and the shared IScriptObject behaviour of every
// script object (containers, data values, native functions): name, class
// chain, version, help, tag, the child table, the value text (the handle once
// attached), the parent link and the base object.
//
// Threading: the object's lock guards the child table and the parent link;
// it is never held while another object is asked (the base, a child), so a
// thread holds one object's lock at a time. The other fields are set while
// the object is built and read without it.
//
// Lookups: what a base chain answered for a name is kept (a memo of a few
// names) while no table anywhere entered or dropped that name and no object a
// lookup went through got another base.
//
// Ownership: the child list counts its children; the name table and the
// parent link do not. A child that leaves, or whose container is destroyed,
// loses its parent link, so it never reaches a freed container.
//
// Changes: every change of the object's own state but its kept lookups
// (name, help, tag, class chain, version, the read-only flag, the handle
// text, the parent link, the base, the child list and the name table) moves
// its change count (Changes), which never goes back: an object whose count
// stands where it stood is in every one of those as it was then.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/foundation/TString.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/ScriptLocks.h"

// Answers the core itself from QueryScriptInterface; never crosses the library.
// {6E2B9C41-1D7A-4C5E-8F30-5A9B2D7E4C18}
inline constexpr Guid IID_OwnScriptCore = {
    0x6E2B9C41, 0x1D7A, 0x4C5E, {0x8F, 0x30, 0x5A, 0x9B, 0x2D, 0x7E, 0x4C, 0x18}};

class ScriptObjectCore : public IScriptObject {
 public:
  void GetValue(TString<unsigned short>& out) override;
  bool FindChild(const TString<unsigned short>& name, IScriptObject** out) override;
  bool GetChild(const TString<unsigned short>& name, IScriptObject** out, bool create) override;
  bool GetParent(IScriptObject** out) override;
  void SetParent(IScriptObject* parent) override;
  bool SetChildIndexed(IScriptObject* child, bool indexed) override;
  void GetName(TString<unsigned short>& out) override { out = m_name; }
  void GetClassName(TString<unsigned short>& out) override { out = m_classChain; }
  int GetVersion() override { return m_version; }
  void ListChildren(ScriptObjectList& out, int kind, bool includeBase) override;
  void ListChildNames(StringArray<unsigned short>& out, int kind, bool includeBase) override;
  void SetHelp(const TString<unsigned short>& text, bool isKey) override;
  void Help(TString<unsigned short>& out, bool quiet) override;
  void SetName(const TString<unsigned short>& name) override {
    m_name = name;
    Changed();
  }
  void SetVersion(int version) override {
    m_version = version;
    Changed();
  }
  void AddClassName(const TString<unsigned short>& name) override;
  void SetReadOnly(bool readOnly) override {
    m_readOnly = readOnly;
    Changed();
  }
  bool IsReadOnly() override { return m_readOnly; }
  void Describe(TString<unsigned short>& out, bool raw, int depth) override;
  int GetTag() override { return m_tag; }
  bool SetTag(int tag) override {
    m_tag = tag;
    Changed();
    return true;
  }
  bool Attach(IScriptEngine* engine) override;
  bool Detach(IScriptEngine* engine) override;
  void Dereference(IScriptObject** out) override;
  bool SetBase(IScriptObject* base) override;

  const TString<unsigned short>& Name() const { return m_name; }
  // The core behind an object of this library, else null. Every class
  // answers IID_OwnScriptCore from QueryScriptInterface.
  static ScriptObjectCore* CoreOf(IScriptObject* object);
  // Clears the parent link when it names parent (no counting: parent may be
  // in its destructor).
  void ClearParentIf(IScriptObject* parent);
  // The value text as stored ("#NULL" or the handle text), for the engine
  // to change.
  TString<unsigned short>& ValueText() {
    Changed();
    return m_value;
  }
  // The child the own name table holds for name (counted), not asking the
  // base; null for none.
  IScriptObject* OwnChild(const TString<unsigned short>& name);
  // True when nothing but the text may tell this object from a new one with
  // the given base: no name, children, parent, handle, tag, help, class
  // chain, kept lookups, and writable. An object never changed since it was
  // made is all that but for its base and kept lookups.
  bool IsBare(IScriptObject* base) const {
    if (Changes() == 0) return !m_memo && m_base == base;
    return !m_children && !m_memo && IsAsMade(base, nullptr, nullptr);
  }
  // True when the object was never changed since it was made and keeps no
  // lookups: as bare as it was made, on the base it was made with.
  bool IsUnchanged() const { return Changes() == 0 && !m_memo; }
  // True when the object is as made with this base, parent and name (null:
  // none): writable, without handle, tag, help or class chain; its children
  // and kept lookups are not looked at.
  bool IsAsMade(IScriptObject* base, IScriptObject* parent, const TString<unsigned short>* name) const;
  // The number of changes made to the object's own state (see the top):
  // while it stays, so does all of that. Read after the holders were
  // counted, behind an acquire fence, it takes in every change a holder
  // made before it let go of the object.
  uint64_t Changes() const { return m_changes.load(std::memory_order_acquire); }
  // The children listed, read without the lock (a count kept beside the
  // list, which changes only under it).
  size_t ChildCount() const { return m_childTotal.load(std::memory_order_acquire); }
  // Whether the parent link names candidate now, read without the lock
  // (nothing is counted: a caller that holds candidate may use it as the
  // parent).
  bool ParentIs(IScriptObject* candidate) const { return m_parent.load(std::memory_order_acquire) == candidate; }
  // How long what FindKeeping answered stays what GetChild would answer:
  // kOwnTable while TableVersion stays, kBases while TableVersion and the
  // LookupStamp of the name stay, kNot not beyond the call.
  enum class Keeping { kNot, kOwnTable, kBases };
  struct LookupStamp {
    uint64_t names = 0;  // the epoch of the name's bucket
    uint64_t bases = 0;  // the epoch of base changes
    bool operator==(const LookupStamp& o) const { return names == o.names && bases == o.bases; }
  };
  static uint32_t NameHash(const TString<unsigned short>& name);
  // Read before a lookup whose answer is to be kept.
  static LookupStamp StampOf(uint32_t hash);
  // GetChild(name, out, false), telling how long the answer may be kept.
  bool FindKeeping(const TString<unsigned short>& name, uint32_t hash, IScriptObject** out, Keeping* keeping);
  // Changes whenever the own name table or the base changes, so a caller
  // may keep what OwnChild answered while it stays the same.
  uint64_t TableVersion() const { return m_tableVersion.load(std::memory_order_acquire); }

 protected:
  ScriptObjectCore();
  ~ScriptObjectCore();

  // Sets the base at construction (no read-only check, no reference juggling
  // with a previous base).
  void InitBase(IScriptObject* base);

  // Child list management shared by containers (and GetChild with create).
  bool AddChildObject(IScriptObject* child);
  bool RemoveChildByObject(IScriptObject* child);
  bool RemoveChildByName(const TString<unsigned short>& name);
  bool RemoveEveryChild();
  void ReportError(const TString<unsigned short>& message);

  // The object that stands for this one in parent links and child checks.
  IScriptObject* Self() { return this; }

 private:
  struct Entry {
    TString<unsigned short> name;
    IScriptObject* child;  // not counted: the list counts it
    uint32_t hash;         // NameHash(name)
  };
  // The name table: its entries in the order entered, searched in place
  // while few, through 32 buckets of their positions beyond kDirectEntries.
  // Listings go bucket by bucket (hash modulo 32), entries of one bucket in
  // the order entered.
  struct ChildTable {
    static constexpr size_t kDirectEntries = 16;
    std::vector<Entry> entries;
    std::vector<std::vector<uint32_t>> buckets;  // empty while entries are few
    std::vector<IScriptObject*> list;            // counted, in the order of adding
    void Reindex();
    template <typename F>
    void ForEachInBucketOrder(F&& visit) const;
  };

  // What the base chain answered for a name, kept while no table anywhere
  // entered or dropped that name and no base asked already changed.
  struct Memo {
    static constexpr int kEntries = 4;
    struct Entry {
      TString<unsigned short> name;
      IScriptObject* found = nullptr;  // counted
      uint64_t nameEpoch = 0;
      uint64_t baseEpoch = 0;
    };
    Entry entries[kEntries];
    int next = 0;
  };

  // GetChild without create: the own table, the memo, then the base chain.
  // *memoable turns false when a base on the way is not a plain container
  // of this library (its answer may depend on more than the tables).
  bool ChainLookup(const TString<unsigned short>& name, uint32_t hash, IScriptObject** out, bool* memoable,
                   bool* own = nullptr);
  IScriptObject* MemoLookupLocked(const TString<unsigned short>& name, uint64_t nameEpoch, uint64_t baseEpoch) const;
  void MemoStore(const TString<unsigned short>& name, IScriptObject* found, uint64_t nameEpoch, uint64_t baseEpoch);

  IScriptObject* LookupLocked(const TString<unsigned short>& name) const { return LookupLocked(name, NameHash(name)); }
  IScriptObject* LookupLocked(const TString<unsigned short>& name, uint32_t hash) const;
  bool EnterNameLocked(const TString<unsigned short>& name, IScriptObject* child);
  bool RemoveNameLocked(const TString<unsigned short>& name, IScriptObject* child);
  ChildTable& TableLocked();
  void ForgetChild(IScriptObject* child);
  bool IsAncestorOrSelf(IScriptObject* candidate);
  void CountChildrenLocked();
  // Moves the change count. Changes to one object from two threads at once
  // may move it by one only, which still tells it from every count read
  // before: a count is only ever stored one past one read, and no reader
  // keeps a count it read before the object reached another holder.
  void Changed() { m_changes.store(m_changes.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  ScriptObjectLock m_lock;
  bool m_readOnly = false;
  bool m_helpIsKey = false;
  int m_version = 0;
  int m_tag = 0;
  TString<unsigned short> m_name;
  TString<unsigned short> m_classChain;
  TString<unsigned short> m_help;
  ChildTable* m_children = nullptr;
  TString<unsigned short> m_value;
  // Changed under the lock; atomic so the link may also be compared
  // without it (ParentIs, IsAsMade).
  std::atomic<IScriptObject*> m_parent{nullptr};
  IScriptObject* m_base = nullptr;  // counted
  std::atomic<uint64_t> m_tableVersion{0};
  std::atomic<uint32_t> m_childTotal{0};
  Memo* m_memo = nullptr;
  bool m_asked = false;  // a lookup went through this object to its base
  std::atomic<uint64_t> m_changes{0};
};
