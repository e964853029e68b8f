/*
 * Runs scripts against objects at set intervals from one worker thread. A timer is kept twice: as
 * a record with its script and engine, and as an entry in a list ordered by due time, the two tied
 * by name and handle. The worker sleeps until the front entry is due or Set wakes it, puts the
 * entry back for its next round and then runs the matching records. Each collection has its own
 * lock, and no method here holds both at once.
 */
#include "framework/foundation/ScriptArguments.h"
#include "platform/Time.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/ScriptDataObject.h"
#include "zml/script/ScriptMethodResults.h"
#include "zml/script/ScriptObject.h"
#include "zml/script/ScriptTexts.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/builtins/BuiltinObjects.h"

namespace {

using Text = TString<unsigned short>;

int SetTimerMethod(ScriptCallContext* context) {
  Text name, script, handle;
  uint32_t interval = 0;
  bool flag = false;  // accepted, without effect
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WUWwb"), &name, &interval, &script, &handle, &flag) < 0)
    return kScriptBadArguments;
  if (ArgumentFromOutside(context, 2)) {
    script_values::ReportError(context->method, Text(W(script_texts::kOutsideNotScript)));
    return kScriptReported;
  }
  // The handle is looked up at every firing: one from outside would pick the
  // object the program's script runs on.
  if (ArgumentFromOutside(context, 3)) {
    script_values::ReportError(context->method, Text(W(script_texts::kOutsideNotObject)));
    return kScriptReported;
  }
  ContextHost<ScriptTimer>(context)->Set(name, interval, script, handle, context->engine);
  return kOk;
}

int UnsetTimerMethod(ScriptCallContext* context) {
  Text name, handle;
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WW"), &name, &handle) < 0) return kScriptBadArguments;
  ContextHost<ScriptTimer>(context)->Unset(name, handle);
  return kOk;
}

}  // namespace

ScriptTimer::ScriptTimer(IScriptEngine* engine) : ScriptHostObject(u"timer", u"Script Timer Object"), m_engine(engine) {
  AddMethod(u"SetTimer", u"/zml/help/timer/", &SetTimerMethod);
  AddMethod(u"UnsetTimer", u"/zml/help/timer/", &UnsetTimerMethod);
  Script()->SetReadOnly(true);
  // Started last, because the worker may use the object before the constructor returns.
  m_thread = platform::Thread::Start(&ScriptTimer::Worker, this);
}

ScriptTimer::~ScriptTimer() {
  // The flag is set before the wake, so the woken worker sees it. The join comes before the
  // records are cleared, since a firing in progress still reads them.
  m_stop.store(true);
  m_wake.Set();
  if (m_thread) m_thread->Join();
  LockGuard guard(m_registryLock);
  m_records.clear();
}

// Cut to 32 bits, so the value wraps around; times are therefore compared by their signed
// distance, not directly.
uint32_t ScriptTimer::Now() { return static_cast<uint32_t>(platform::PerformanceCounter() / 1000000); }

// The caller holds m_timerLock. Sorting by distance from now keeps the order across a wrap: at now
// 0xFFFFFFF0 an interval of 32 gives due 0x10, distance 32, which goes behind an entry due at
// 0xFFFFFFF8, distance 8. Entries with equal distance keep their order of insertion.
void ScriptTimer::InsertLocked(Due entry, uint32_t now) {
  entry.due = now + entry.interval;
  const int32_t distance = static_cast<int32_t>(entry.due - now);
  auto it = m_due.begin();
  while (it != m_due.end() && static_cast<int32_t>(it->due - now) <= distance) ++it;
  m_due.insert(it, std::move(entry));
}

void ScriptTimer::Unset(const Text& name, const Text& handle) {
  {
    std::lock_guard<std::mutex> guard(m_timerLock);
    m_due.remove_if([&](const Due& d) { return d.handle == handle && d.name == name; });
  }
  // Records and due entries compare alike (exactly), so a record never
  // outlives the entry that would fire it, nor the other way round.
  LockGuard guard(m_registryLock);
  // Runs backwards so that an erase doesn't shift the indexes still to be visited.
  for (size_t i = m_records.size(); i-- > 0;)
    if (m_records[i].handle == handle && m_records[i].name == name)
      m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
}

void ScriptTimer::Set(const Text& name, uint32_t interval, const Text& script, const Text& handle,
                      IScriptEngine* engine) {
  // Setting a timer again under the same name and handle replaces the earlier one.
  Unset(name, handle);
  if (!engine) engine = m_engine;
  {
    // The record goes in before the due entry, because the worker may take that entry as soon as
    // it is listed and then looks for its record.
    LockGuard guard(m_registryLock);
    engine->AddRef();
    m_records.push_back({handle, name, script, QorPtr<IScriptEngine>(engine), ++m_lastSerial});
  }
  {
    std::lock_guard<std::mutex> guard(m_timerLock);
    // The due time of 0 is filled in by InsertLocked. An interval of 0 clears repeat, and the
    // worker removes such an entry without running a script.
    InsertLocked({0, interval, handle, name, interval != 0}, Now());
  }
  // The new entry may be due before the one the worker is sleeping for, so it must work out its
  // wait again.
  m_wake.Set();
}

unsigned ScriptTimer::Worker(void* self) {
  static_cast<ScriptTimer*>(self)->RunWorker();
  return 0;
}

void ScriptTimer::RunWorker() {
  while (!m_stop.load()) {
    uint32_t wait = platform::kInfinite;
    {
      std::lock_guard<std::mutex> guard(m_timerLock);
      if (!m_due.empty()) {
        const int32_t left = static_cast<int32_t>(m_due.front().due - Now());
        wait = left > 0 ? static_cast<uint32_t>(left) : 0;
      }
    }
    // A wake means the list may have changed, so the wait is computed afresh; a wait that runs out
    // goes on to fire.
    if (wait > 0 && m_wake.Wait(wait)) continue;
    if (m_stop.load()) break;
    Due entry;
    bool fire = false;
    {
      std::lock_guard<std::mutex> guard(m_timerLock);
      // The list was unlocked during the wait, and Unset may have emptied it.
      if (m_due.empty()) continue;
      entry = std::move(m_due.front());
      m_due.pop_front();
      IScriptObject* object = nullptr;
      if (entry.repeat && m_engine->LookupObject(entry.handle, &object)) {
        object->Release();
        // Put back before the script runs, counting from now: an entry with interval 100 taken at
        // 1005 is next due at 1105, so lateness is not caught up.
        InsertLocked(entry, Now());
        fire = true;
      }
    }
    // Called without m_timerLock, which the script needs free if it sets or unsets timers.
    if (fire) Fire(entry);
  }
}

bool ScriptTimer::IsSet(uint64_t serial) {
  LockGuard guard(m_registryLock);
  // Compares serials because a replaced timer keeps its name and handle but gets a new serial, so
  // a copy of the old record no longer counts as set.
  for (const Record& r : m_records)
    if (r.serial == serial) return true;
  return false;
}

namespace {

// Holds the executor lock for a scope on a thread that does not hold it yet.
class ExecutorHold {
 public:
  explicit ExecutorHold(IScriptEngine* engine) : m_engine(engine) { m_engine->ResumeExecutor(1); }
  ~ExecutorHold() { m_engine->SuspendExecutor(); }
  ExecutorHold(const ExecutorHold&) = delete;
  ExecutorHold& operator=(const ExecutorHold&) = delete;

 private:
  IScriptEngine* m_engine;
};

}  // namespace

// Copies the matching records under the registry lock and runs them after releasing it, since a
// running script may change the registry.
void ScriptTimer::Fire(const Due& entry) {
  std::vector<Record> due;
  {
    LockGuard guard(m_registryLock);
    for (size_t i = 0; i < m_records.size();) {
      Record& r = m_records[i];
      if (r.handle != entry.handle || r.name != entry.name) {
        ++i;
        continue;
      }
      IScriptObject* object = nullptr;
      if (!r.engine->LookupObject(r.handle, &object)) {
        // The object is gone, so its record goes too. The index stays, as the next record has
        // moved into this place.
        m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      object->Release();
      due.push_back(r);
      ++i;
    }
  }
  for (const Record& r : due) {
    // UnsetTimer is a script method, so it runs under the executor lock.
    // Holding that lock from the check to the end of the run means a record
    // unset before the check never runs again, and an unset that comes later
    // waits for this run to end: once UnsetTimer returns, its script is done.
    ExecutorHold hold(r.engine.Get());
    if (!IsSet(r.serial)) continue;
    IScriptObject* object = nullptr;
    // Looked up again, as the object may have gone since the records were copied.
    if (!r.engine->LookupObject(r.handle, &object)) continue;
    QorPtr<IScriptObject> target(object);
    QorPtr<IScriptObject> params(NewScriptValue());
    QorPtr<IScriptObject> arguments(NewScriptContainer());
    QorPtr<IScriptObject> name(NewScriptValue());
    if (!params || !arguments || !name) continue;
    params->SetName(script_texts::ParamsName());
    AsScriptData(name.Get())->SetText(entry.name);
    // The script receives the timer's name as its one parameter.
    AsScriptData(params.Get())->AppendElement(name.Get());
    AsScriptContainer(arguments.Get())->AddChild(params.Get());
    r.engine->Execute(r.script, nullptr, target.Get(), arguments.Get(), nullptr);
  }
}
