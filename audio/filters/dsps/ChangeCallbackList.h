// ChangeCallbackList: the scripts a control object runs when one of its
// values changes. A registration names an event (empty: every event), the
// handle text of the script object to run on ("#%08X") and the script text;
// firing an event runs every matching registration's text with that object
// as its this object and the event's details in "params": element 0 the
// event's name, element 1 its argument when it has one.
//
// Threading: Register and Fire may run on any thread. Fire takes a snapshot
// of the registrations under the list lock and runs the scripts after leaving
// it, so a script may register or unregister (on this list too) while it runs;
// a registration removed during a Fire does not run after its removal, one
// added during a Fire runs from the next Fire on.
//
// Ownership: each registration counts the engine it was made with until it is
// removed; the texts are shared copies.
//
// Lifetime: the object of a registration is looked up by its handle text at
// every Fire, whatever the event; a registration whose object is gone is
// removed then, without running.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/foundation/TString.h"

class IScriptEngine;
class IScriptObject;

class ChangeCallbackList {
 public:
  using Text = TString<unsigned short>;

  ChangeCallbackList() = default;
  ~ChangeCallbackList();
  ChangeCallbackList(const ChangeCallbackList&) = delete;
  ChangeCallbackList& operator=(const ChangeCallbackList&) = delete;

  // add: appends the registration; true (false only when memory ran out or
  // the engine is null). Otherwise removes every registration whose object
  // and event equal these without regard to case; true when one went.
  bool Register(const Text& event, const Text& object, const Text& script, bool add, IScriptEngine* engine);
  // Runs the registrations of event (compared with regard to case) and of
  // the empty event; argument null fires without an argument.
  void Fire(const Text& event, const Text* argument);
  int Count();

 private:
  struct Entry {
    uint64_t id;
    Text event;
    Text object;
    Text script;
    IScriptEngine* engine;  // counted
  };

  bool IsListed(uint64_t id);
  void Remove(const std::vector<uint64_t>& ids);
  static void Run(const Entry& entry, IScriptObject* subject, const Text& event, const Text* argument);

  std::mutex m_lock;
  std::vector<Entry> m_entries;  // in registration order
  uint64_t m_nextId = 1;
};
