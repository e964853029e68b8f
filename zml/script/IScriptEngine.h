// IScriptEngine: the process's script engine (one object, served by the
// markup module's class factory): it runs script texts, owns the global
// namespace (the root container whose children scripts reach as `:name`) and
// the handle table that gives every attached object its text "#%08X", and
// carries the log through which every script error reaches the console.
//
// Threading: Execute may be called on any thread and is reentrant (a script
// may call a native method that runs another script). One script runs at a
// time in the process: Execute holds the engine's executor lock, and a
// native method that waits for another thread (a window-thread round trip, a
// GUI-thread call, a join) leaves it for the wait with ScriptExecutorPause,
// so threads that run scripts never deadlock each other. The handle table
// has a lock of its own; namespace changes take the containers' locks.
//
// Ownership: out objects are counted for the caller. The handle table holds a
// reference on every registered object until UnregisterObject.
//
// Slots (0-2 IQorObject; QueryInterface answers -15: the engine is reached
// only through the class factory):
//   3  Execute(text, out result or null, this object, arguments, calling
//      object) -> kOk when the script ran to its end (also for an empty
//      text), kErrInvalidParameter (-9) when an error was raised and reported;
//      the result is a new value holding a copy of the script's value
//   4  RegisterGlobal(object, path or empty) -> bool: "x.y.name" hangs the
//      object (under its own name) into the containers x and y, made on demand
//   5  UnregisterGlobal(name) -> bool     6 FindGlobal(name, out) -> bool
//   7  RegisterObject(object, out handle text) -> bool: false when the object
//      holds a registered handle already
//   8  UnregisterObject(object) -> bool   9 LookupObject(handle text, out) -> bool
//   10 Log(kind, text) -> 0: kind 0 error (level 7), 1 warning (6), other
//      kinds are the level; values marked secret never reach it
//   11 IsValidIdentifier(text) -> bool: an ASCII letter or "_", then letters,
//      "_" and digits
//   12 SuspendExecutor() -> depth: leaves the executor lock entirely
//   13 ResumeExecutor(depth): takes it again as often
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IScriptObject;

// {9BE62AB4-0A61-4B6A-9882-D9F7BE58887F}
inline constexpr Guid CLSID_ScriptEngine = {
    0x9BE62AB4, 0x0A61, 0x4B6A, {0x98, 0x82, 0xD9, 0xF7, 0xBE, 0x58, 0x88, 0x7F}};

// Kinds of Log besides console levels.
enum ScriptLogKind : int { kScriptLogError = 0, kScriptLogWarning = 1 };

class IScriptEngine : public IQorObject {
 public:
  virtual int Execute(const TString<unsigned short>& script, IScriptObject** result, IScriptObject* thisObject,
                      IScriptObject* arguments, IScriptObject* callingObject) = 0;
  virtual bool RegisterGlobal(IQorObject* object, const TString<unsigned short>& path) = 0;
  virtual bool UnregisterGlobal(const TString<unsigned short>& name) = 0;
  virtual bool FindGlobal(const TString<unsigned short>& name, IScriptObject** out) = 0;
  virtual bool RegisterObject(IScriptObject* object, TString<unsigned short>& handleText) = 0;
  virtual bool UnregisterObject(IScriptObject* object) = 0;
  virtual bool LookupObject(const TString<unsigned short>& handleText, IScriptObject** out) = 0;
  virtual int Log(int kind, const TString<unsigned short>& text) = 0;
  virtual bool IsValidIdentifier(const TString<unsigned short>& text) = 0;
  virtual int SuspendExecutor() = 0;
  virtual void ResumeExecutor(int depth) = 0;

 protected:
  ~IScriptEngine() = default;
};

// Leaves the executor lock for the length of a scope: a native method wraps
// every wait for another thread in one.
class ScriptExecutorPause {
 public:
  explicit ScriptExecutorPause(IScriptEngine* engine)
      : m_engine(engine), m_depth(engine ? engine->SuspendExecutor() : 0) {}
  ~ScriptExecutorPause() {
    if (m_engine) m_engine->ResumeExecutor(m_depth);
  }
  ScriptExecutorPause(const ScriptExecutorPause&) = delete;
  ScriptExecutorPause& operator=(const ScriptExecutorPause&) = delete;

 private:
  IScriptEngine* m_engine;
  int m_depth;
};
