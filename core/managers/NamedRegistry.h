// NamedRegistry: the one design behind the player and playlist managers
// (IPlaylistManager.h gives the contract): unique names, compared without
// regard to case, mapped to counted engine objects, in order of creation.
//
// A manager derives from NamedRegistry<its interface, its engine> and supplies
// the per-kind steps: CreateEngine (the new object, counted once), OnAdded
// (after the name is set, before it is listed) and OnRemoved (after the
// engine's Shutdown, before it is released).
//
// Threading: one re-entrant lock (the registry lock) guards both lists and
// every operation; engines are created, shut down and released under it, and
// listeners are called inside it, so a listener sees the registry as the
// change left it (and may read it again, on the same thread).
#pragma once

#include <cstdint>

#include "core/common/ConsoleLevels.h"
#include "core/managers/IRegistryListener.h"
#include "core/playlist/PlaylistRandom.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"

// True for the names MakeTemp makes: at least 10 characters, of which the
// last 8 are hexadecimal digits after a '_'. Their changes are not logged.
bool IsQuietName(const TString<unsigned short>& name);

// Where an engine's name came from: the caller, or MakeTemp (the kind may
// treat a temporary engine apart).
enum class NameOrigin { kGiven, kTemporary };

template <class Interface, class Engine>
class NamedRegistry : public Interface {
 public:
  // kind: the word of the console lines ("player", "playlist").
  explicit NamedRegistry(const unsigned short* kind) : m_kind(kind) {
    void* log = nullptr;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, &log, nullptr) == kOk)
      m_log = static_cast<IConsoleLog*>(log);
  }
  NamedRegistry(const NamedRegistry&) = delete;
  NamedRegistry& operator=(const NamedRegistry&) = delete;

  int SetListener(IRegistryListener* listener, bool add) override {
    LockGuard guard(m_lock);
    return SetListed(m_listeners, listener, add);
  }

  int Manipulate(const TString<unsigned short>& name, bool add) override {
    if (add) return Insert(name, NameOrigin::kGiven);
    if (name.IsEmpty()) return kErrInvalidParameter;
    LockGuard guard(m_lock);
    return Remove(name, !IsQuietName(name));
  }

  int Rename(const TString<unsigned short>& oldName, const TString<unsigned short>& newName) override {
    if (oldName.IsEmpty() || newName.IsEmpty()) return kErrInvalidParameter;
    LockGuard guard(m_lock);
    if (IndexOf(newName) >= 0) return kErrAlreadyExists;
    int at = IndexOf(oldName);
    if (at < 0) {
      Log(kConsoleError, u"Error: %s \"%s\" was not found for renaming.\n", oldName);
      return kErrNotFound;
    }
    m_engines[at]->SetName(newName);
    Tell(kRegistryRenamed, oldName, newName);
    Log(kConsoleDebug, u"%s \"%s\" renamed to \"%s\".\n", oldName, &newName);
    return kOk;
  }

  // Releases what *out held and answers the engine, counted.
  int Find(const TString<unsigned short>& name, Engine** out) override {
    LockGuard guard(m_lock);
    int at = IndexOf(name);
    if (at < 0) return kErrNotFound;
    if (out) {
      if (*out) (*out)->Release();
      *out = m_engines[at];
      (*out)->AddRef();
    }
    return kOk;
  }

  int MakeTemp(const TString<unsigned short>& base, TString<unsigned short>* name) override {
    LockGuard guard(m_lock);
    // Names collide only by chance; the bound keeps a broken generator from
    // spinning for ever.
    for (int attempt = 0; attempt < kMaxTempAttempts; ++attempt) {
      TString<unsigned short> candidate;
      candidate.Format(W(u"%s_%08x"), base.Chars(), PlaylistRandom::Step());
      int rc = Insert(candidate, NameOrigin::kTemporary);
      if (rc == kErrAlreadyExists) continue;
      if (rc == kOk && name) *name = candidate;
      return rc;
    }
    return kErrAlreadyExists;
  }

  int GetList(StringArray<unsigned short>* out) override {
    LockGuard guard(m_lock);
    if (!out) return kErrInvalidParameter;
    out->RemoveAll();
    for (Engine* e : m_engines) {
      TString<unsigned short> n;
      e->GetName(&n);
      out->Append(n);
    }
    return kOk;
  }

  // The name of the first engine; false when there is none.
  bool FirstName(TString<unsigned short>* out) {
    LockGuard guard(m_lock);
    if (m_engines.Count() == 0) return false;
    m_engines[0]->GetName(out);
    return true;
  }
  int Count() {
    LockGuard guard(m_lock);
    return m_engines.Count();
  }

 protected:
  static constexpr int kMaxTempAttempts = 1000;

  ~NamedRegistry() {
    ReleaseAll();
    if (m_log) m_log->Release();
  }

  virtual int CreateEngine(Engine** out, NameOrigin origin) = 0;
  virtual void OnAdded(Engine* engine) = 0;
  virtual void OnRemoved(Engine* engine) = 0;

  // Every engine still listed, without shutting it down (the manager goes).
  // Only the destructors call it, when nobody else reaches the registry, so
  // it takes no lock: it may run inside the framework's unload, under the
  // framework's lock, which Add takes in turn under the registry lock
  // (engines draw from the core's counter through the framework).
  void ReleaseAll() {
    for (int i = m_engines.Count() - 1; i >= 0; --i) m_engines[i]->Release();
    m_engines.RemoveAll();
  }
  // Calls f(engine) for each listed engine as the manager goes: like
  // ReleaseAll, only from the destructors and without the lock.
  template <class F>
  void ForEachEngineAsTheManagerGoes(F f) {
    for (Engine* e : m_engines) f(e);
  }
  // Calls f(engine) for each listed engine, under the lock.
  template <class F>
  void ForEachEngine(F f) {
    LockGuard guard(m_lock);
    for (Engine* e : m_engines) f(e);
  }

  CriticalSection m_lock;  // the registry lock

 private:
  int IndexOf(const TString<unsigned short>& name) {
    for (int i = 0; i < m_engines.Count(); ++i) {
      TString<unsigned short> n;
      m_engines[i]->GetName(&n);
      if (CompareTextW(n.Chars(), name.Chars(), false) == 0) return i;
    }
    return decltype(m_engines)::kNoIndex;
  }

  // A new engine of the name, logged unless the name is a quiet one.
  int Insert(const TString<unsigned short>& name, NameOrigin origin) {
    const bool verbose = !IsQuietName(name);
    LockGuard guard(m_lock);
    if (IndexOf(name) >= 0) {
      if (verbose) Log(kConsoleError, u"Error: %s \"%s\" already exists.\n", name);
      return kErrAlreadyExists;
    }
    Engine* engine = nullptr;
    if (CreateEngine(&engine, origin) < 0 || !engine) {
      // The kind word and the name stand in this order in the line.
      Log(kConsoleError, u"Error: \"%s\" %s was not created.", name);
      return kErrOutOfMemory;
    }
    engine->SetName(name);
    OnAdded(engine);
    if (!m_engines.Append(engine)) {
      engine->Shutdown();
      OnRemoved(engine);
      engine->Release();
      return kErrOutOfMemory;
    }
    Tell(kRegistryAdded, name, TString<unsigned short>());
    if (verbose) Log(kConsoleDebug, u"%s \"%s\" added.\n", name);
    return kOk;
  }

  int Remove(const TString<unsigned short>& name, bool verbose) {
    int at = IndexOf(name);
    if (at < 0) {
      Log(kConsoleError, u"Error: %s \"%s\" was not found for removal.\n", name);
      return kErrNotFound;
    }
    Engine* engine = m_engines[at];
    engine->Shutdown();
    OnRemoved(engine);
    m_engines.RemoveAt(at);
    engine->Release();
    Tell(kRegistryRemoved, name, TString<unsigned short>());
    if (verbose) Log(kConsoleDebug, u"%s \"%s\" removed.\n", name);
    return kOk;
  }

  // Every listener, with the lock held; one that leaves (or joins) during the
  // round is skipped.
  void Tell(int32_t change, const TString<unsigned short>& name, const TString<unsigned short>& newName) {
    TArray<IRegistryListener*> round;
    for (IRegistryListener* l : m_listeners) round.Append(l);
    for (IRegistryListener* l : round)
      if (m_listeners.Find(l) >= 0) l->OnRegistryChanged(change, name, newName);
  }

  // A console line whose first placeholder is the kind word and whose second
  // (and third) are names.
  void Log(int level, const char16_t* format, const TString<unsigned short>& name,
           const TString<unsigned short>* second = nullptr) {
    if (!m_log) return;
    if (second)
      m_log->Printf(level, W(format), m_kind.Chars(), name.Chars(), second->Chars());
    else
      m_log->Printf(level, W(format), m_kind.Chars(), name.Chars());
  }

  TString<unsigned short> m_kind;
  IConsoleLog* m_log = nullptr;
  TArray<IRegistryListener*> m_listeners;  // not counted
  TArray<Engine*> m_engines;               // one reference each, in order of creation
};
