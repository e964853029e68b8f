// The classes of the built-in globals (Builtins.h makes them).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "zml/script/builtins/ScriptHostObject.h"

class IConsoleLog;
class ILanguageServices;
class IScriptEngine;
class IWindowList;

// console (class chain "Console"): Write, Echo, EnableDiskLogging.
class ConsoleObject final : public ScriptHostObject {
 public:
  explicit ConsoleObject(IConsoleLog* log);
  IConsoleLog* Log() const { return m_log; }

 private:
  ~ConsoleObject() override;
  IConsoleLog* m_log;  // counted
};

// math ("Script Math Object", read-only): Truncate, Power, Log.
class MathObject final : public ScriptHostObject {
 public:
  MathObject();

 private:
  ~MathObject() override = default;
};

// language ("Translation Object", read-only): Translate.
class LanguageObject final : public ScriptHostObject {
 public:
  explicit LanguageObject(ILanguageServices* languages);
  ILanguageServices* Languages() const { return m_languages; }

 private:
  ~LanguageObject() override;
  ILanguageServices* m_languages;  // counted
};

// timer ("Script Timer Object", read-only), the only child of system: runs
// scripts at fixed intervals on a thread of its own.
//
// Threading: the timer lock guards the due list, the registry lock the
// records; they are taken one after the other, never nested. A firing runs
// over a snapshot of the records that match the due entry, with neither lock
// held, so a timer script may set and unset timers. The thread sleeps on the
// wake event until the earliest due time: an idle timer costs nothing.
class ScriptTimer final : public ScriptHostObject {
 public:
  explicit ScriptTimer(IScriptEngine* engine);

  void Set(const TString<unsigned short>& name, uint32_t interval, const TString<unsigned short>& script,
           const TString<unsigned short>& handle, IScriptEngine* engine);
  void Unset(const TString<unsigned short>& name, const TString<unsigned short>& handle);

 private:
  struct Due {
    uint32_t due;
    uint32_t interval;
    TString<unsigned short> handle;
    TString<unsigned short> name;
    bool repeat;
  };
  struct Record {
    TString<unsigned short> handle;
    TString<unsigned short> name;
    TString<unsigned short> script;
    QorPtr<IScriptEngine> engine;
    uint64_t serial;  // tells a record from a later one of the same name and handle
  };

  ~ScriptTimer() override;
  static unsigned Worker(void* self);
  void RunWorker();
  void InsertLocked(Due entry, uint32_t now);
  void Fire(const Due& entry);
  bool IsSet(uint64_t serial);
  static uint32_t Now();

  IScriptEngine* m_engine;  // the engine that owns the timer's object
  std::mutex m_timerLock;
  std::list<Due> m_due;
  CriticalSection m_registryLock;
  std::vector<Record> m_records;
  uint64_t m_lastSerial = 0;  // under m_registryLock
  platform::Event m_wake{platform::EventReset::Auto};
  std::atomic<bool> m_stop{false};
  std::unique_ptr<platform::Thread> m_thread;
};

// system ("Script System Object", read-only): the parent of the timer.
class SystemObject final : public ScriptHostObject {
 public:
  explicit SystemObject(IScriptEngine* engine);
  void DetachTimer(IScriptEngine* engine);

 private:
  ~SystemObject() override;
  ScriptTimer* m_timer;  // counted
};

// app: the application's global, with its data child "interfaces" (left for
// the application to fill) and the key scripts: Register/UnregisterWindowKeyScript
// and Register/UnregisterGlobalKeyScript over its key-script table
// (AppKeyScripts.h), an extension of this object that is a global key hook
// of the toolkit's window list.
class AppObject final : public ScriptHostObject {
 public:
  // windows: the toolkit's window list (null: key scripts are kept but no key
  // reaches them).
  AppObject(IScriptEngine* engine, IWindowList* windows);

 private:
  ~AppObject() override = default;
};
