/*
 * Stores script registrations and runs them when their event is raised, holding m_lock only while
 * the list itself is read or changed. Fire copies the list, counts the engines of the copy and
 * works on that copy, asking IsListed before it uses an entry and handing the ids of entries
 * without an object to Drop at the end. Ids tie the copy to the list, since positions shift while
 * scripts run. FireText wraps a text in a data object and goes through Fire, and Run builds the
 * scope for one script. ReadScriptCallbackArguments prepares what Add and Remove take.
 */
#include "framework/foundation/ScriptCallbackList.h"

#include <algorithm>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptArguments.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = ScriptCallbackList::Text;

constexpr char16_t kOutsideNotScript[] = u"Text from outside the program cannot be run as a script.";
constexpr char16_t kOutsideNotObject[] = u"Text from outside the program cannot name an object.";

bool SameWithoutCase(const Text& a, const Text& b) { return CompareTextW(a.Chars(), b.Chars(), false) == 0; }

// A new object of the markup module's class, counted once; null when none.
QorPtr<IScriptObject> NewScriptObject(const Guid& clsid) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, clsid, &made, nullptr) != kOk) return QorPtr<IScriptObject>();
  return QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
}

// Null for a null object as well as for one without the data interface, so callers need to test
// only the result.
IScriptData* DataOf(IScriptObject* object) {
  return object ? static_cast<IScriptData*>(object->QueryScriptInterface(IID_ScriptData)) : nullptr;
}

// The engine of the call, else the process's engine; counted.
bool ArgumentFromOutside(const ScriptCallContext* context, int index) {
  // True only when the argument exists and carries the outside mark. Missing params, an index past
  // the end or an element that is not a data value answers false.
  IScriptData* arguments = DataOf(context->params);
  IScriptData* argument = arguments && index < arguments->GetCount() ? DataOf(arguments->GetElement(index)) : nullptr;
  return argument && (argument->GetMarks() & kScriptMarkOutside) != 0;
}

}  // namespace

// Takes no lock, so no other thread may still be using the list when it is destroyed.
ScriptCallbackList::~ScriptCallbackList() {
  for (Entry& e : m_entries) e.engine->Release();
}

bool ScriptCallbackList::Add(const Text& event, const Text& object, const Text& script, IScriptEngine* engine) {
  if (!engine) return false;
  // This count belongs to the entry and is separate from the caller's; Remove, Drop or the
  // destructor gives it back.
  engine->AddRef();
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.push_back({m_nextId++, event, object, script, engine});
  return true;
}

bool ScriptCallbackList::Remove(const Text& event, const Text& object) {
  // Engines are gathered here and released after the lock is left, so whatever a final Release
  // sets off finds m_lock free; the mutex is not recursive.
  std::vector<IScriptEngine*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Walking from the back keeps the indices still to be visited valid after an erase: with
    // matches at 0 and 2, erasing 2 leaves 0 where it was.
    for (size_t i = m_entries.size(); i-- > 0;) {
      if (SameWithoutCase(m_entries[i].object, object) && SameWithoutCase(m_entries[i].event, event)) {
        dropped.push_back(m_entries[i].engine);
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (IScriptEngine* e : dropped) e->Release();
  return !dropped.empty();
}

int ScriptCallbackList::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_entries.size());
}

bool ScriptCallbackList::IsListed(uint64_t id) {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

void ScriptCallbackList::Drop(const std::vector<uint64_t>& ids) {
  if (ids.empty()) return;
  std::vector<IScriptEngine*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto gone = [&](const Entry& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); };
    // The engines are collected before remove_if, which leaves unspecified entries past its new
    // end. An id that Remove has already taken out matches nothing here, so its engine is not
    // released twice.
    for (const Entry& e : m_entries)
      if (gone(e)) dropped.push_back(e.engine);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), gone), m_entries.end());
  }
  for (IScriptEngine* e : dropped) e->Release();
}

void ScriptCallbackList::Fire(const Text& event, IScriptObject* data) {
  std::vector<Entry> round;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_entries.empty()) return;
    round = m_entries;
    // Counted while the lock is still held: once it is left, a Remove on another thread may
    // release the list's count, and the copied pointer must outlive that.
    for (Entry& e : round) e.engine->AddRef();
  }
  std::vector<uint64_t> dead;
  for (const Entry& e : round) {
    if (!IsListed(e.id)) continue;  // unregistered by an earlier script of this round
    IScriptObject* subject = nullptr;
    // A found subject is released below, after the run. A failed lookup only notes the id, because
    // the list is changed in one step after the loop.
    if (!e.engine->LookupObject(e.object, &subject) || !subject) {
      dead.push_back(e.id);
      continue;
    }
    if (e.event.IsEmpty() || e.event == event) Run(e, subject, event, data);
    subject->Release();
  }
  Drop(dead);
  // This may be the last count on an engine whose entry went during the round, so nothing may use
  // the copied engines after it.
  for (Entry& e : round) e.engine->Release();
}

void ScriptCallbackList::FireText(const Text& event, const Text* argument) {
  QorPtr<IScriptObject> data;
  if (argument) {
    data = NewScriptObject(CLSID_ScriptDataObject);
    IScriptData* value = DataOf(data.Get());
    // When the text cannot be wrapped, nothing fires at all, rather than scripts running without
    // the data they expect.
    if (!value || !value->SetText(*argument)) return;
  }
  Fire(event, data.Get());
}

// params: the event's name, then the data; inside a container, the scope the
// engine hands the script.
void ScriptCallbackList::Run(const Entry& entry, IScriptObject* subject, const Text& event, IScriptObject* data) {
  QorPtr<IScriptObject> params = NewScriptObject(CLSID_ScriptDataObject);
  // A new scope for each run, so one script's params are not carried over into the next. Any
  // failure while it is being built leaves the script unrun, without a report.
  QorPtr<IScriptObject> scope = NewScriptObject(CLSID_ScriptObject);
  if (!params || !scope) return;
  IScriptData* values = DataOf(params.Get());
  auto* container = static_cast<IScriptContainer*>(scope->QueryScriptInterface(IID_ScriptContainer));
  if (!values || !container) return;
  // The name has to be added before the data, because scripts find them by position: name at 0,
  // data at 1. Without data the array has one element.
  IScriptData* name = DataOf(values->AddElement());
  if (!name || !name->SetText(event)) return;
  if (data && !values->AppendElement(data)) return;
  params->SetName(Text(W(u"params")));
  if (!container->AddChild(params.Get())) return;
  entry.engine->Execute(entry.script, nullptr, subject, scope.Get(), nullptr);
}

ScriptCallbackArguments::~ScriptCallbackArguments() {
  if (engine) engine->Release();
}

int ReadScriptCallbackArguments(const ScriptCallContext* context, bool add, ScriptCallbackArguments* out) {
  const int given = add ? UnpackScriptArguments(context, ZB_SCRIPT_ARGS("WWw"), &out->event, &out->script, &out->object)
                        : UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ww"), &out->event, &out->object);
  if (given < 0) return kScriptBadArguments;
  // given is a count and objectIndex starts at 0, so the handle is present only when given is
  // larger. For add, two arguments give 2 > 2, false, and the handle is taken from the caller;
  // three give 3 > 2, and argument 2 is checked.
  const int objectIndex = add ? 2 : 1;
  if (add && ArgumentFromOutside(context, 1)) {
    ReportScriptError(context, Text(W(kOutsideNotScript)));
    return kScriptReported;
  }
  if (given > objectIndex && ArgumentFromOutside(context, objectIndex)) {
    ReportScriptError(context, Text(W(kOutsideNotObject)));
    return kScriptReported;
  }
  // An omitted handle comes from the running script itself and so skips the outside check. Without
  // a callerThis, out->object stays as it was.
  if (given <= objectIndex && context->callerThis) context->callerThis->GetValue(out->object);
  // Detach hands the count over to out, whose destructor releases it.
  out->engine = CallEngine(context).Detach();
  return out->engine ? kOk : kScriptBadArguments;
}
