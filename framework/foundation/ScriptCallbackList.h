// ScriptCallbackList: the scripts an object runs when it raises a named
// event (a player's notifications, a playlist's changes, a registry's names,
// a DSP control's values). A registration names an event (empty: every
// event), the handle text of the script object to run on ("#%08X") and the
// script text; firing an event runs every matching registration's text with
// that object as its this object and the event's details in "params":
// element 0 the event's name, element 1 its data value when it has one.
//
// Threading: Add, Remove and Fire may run on any thread. Fire takes a
// snapshot of the registrations under the list's lock and runs the scripts
// after leaving it, so a script may register or unregister (on this list
// too) while it runs, and a thread that holds the script executor and
// registers never waits for one that holds the list while it waits for the
// executor: a registration removed during a Fire does not run after its
// removal, one added during a Fire runs from the next Fire on (a callback
// that registers a callback for its own event does not loop).
//
// Ownership: each registration counts the engine it was made with until it
// is removed; the texts are shared copies. The data value is the caller's;
// each run's params hold it by reference.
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
struct ScriptCallContext;

class ScriptCallbackList {
 public:
  using Text = TString<unsigned short>;

  ScriptCallbackList() = default;
  ~ScriptCallbackList();
  ScriptCallbackList(const ScriptCallbackList&) = delete;
  ScriptCallbackList& operator=(const ScriptCallbackList&) = delete;

  // Appends the registration, without a check for duplicates (the same pair
  // twice runs twice); false only when the engine is null.
  bool Add(const Text& event, const Text& object, const Text& script, IScriptEngine* engine);
  // Removes every registration whose object and event equal these without
  // regard to case; true when one went.
  bool Remove(const Text& event, const Text& object);
  // Runs the registrations of event (compared with regard to case) and of
  // the empty event; data null fires without data.
  void Fire(const Text& event, IScriptObject* data);
  // The same with a text as the data (null: none).
  void FireText(const Text& event, const Text* argument);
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
  void Drop(const std::vector<uint64_t>& ids);
  static void Run(const Entry& entry, IScriptObject* subject, const Text& event, IScriptObject* data);

  std::mutex m_lock;
  std::vector<Entry> m_entries;  // in registration order
  uint64_t m_nextId = 1;
};

// The arguments of a registration method, RegisterCallback ("WWw": event,
// script text, object handle) or UnregisterCallback ("Ww": event, object
// handle). The omitted handle is the calling script's this object; the
// engine is the call's, else the process's (counted).
struct ScriptCallbackArguments {
  TString<unsigned short> event;
  TString<unsigned short> script;
  TString<unsigned short> object;
  IScriptEngine* engine = nullptr;

  ScriptCallbackArguments() = default;
  ~ScriptCallbackArguments();
  ScriptCallbackArguments(const ScriptCallbackArguments&) = delete;
  ScriptCallbackArguments& operator=(const ScriptCallbackArguments&) = delete;
};

// Reads them: 0; kScriptBadArguments (-3) when they do not unpack or no
// engine can be had; kScriptReported (-4) after the report
// "<method>: Text from outside the program cannot be run as a script." (a
// script text marked as outside text) or "... cannot name an object." (such
// a handle). Outside text never runs and never names an object.
int ReadScriptCallbackArguments(const ScriptCallContext* context, bool add, ScriptCallbackArguments* out);

// Errors of these calls are told with ReportScriptError (ScriptArguments.h).
