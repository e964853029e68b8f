/*
 * Keeps a list of script registrations and runs their texts when an event fires. Register and
 * Remove change the list under one lock. Fire copies the list, then for each copied entry checks
 * with IsListed that it still stands, looks up its object and passes a match to Run, which builds
 * the script's parameters and executes it. Fire, Register and Remove leave the lock before they
 * release engines or run scripts, so a script can call back into the list.
 */
#include "audio/filters/dsps/ChangeCallbackList.h"

#include <algorithm>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace {

using Text = ChangeCallbackList::Text;

bool SameWithoutCase(const Text& a, const Text& b) { return CompareTextW(a.Chars(), b.Chars(), false) == 0; }

// A new object of the markup module's class, counted once; null when none.
QorPtr<IScriptObject> NewScriptObject(const Guid& clsid) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_ZmlModule, clsid, &made, nullptr) != kOk) return QorPtr<IScriptObject>();
  return QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
}

// False when the array gives no element, the element has no data face or the text is refused; Run
// then gives up before executing anything.
bool AddText(IScriptData* array, const Text& text) {
  IScriptObject* element = array->AddElement();
  auto* data = element ? static_cast<IScriptData*>(element->QueryScriptInterface(IID_ScriptData)) : nullptr;
  return data && data->SetText(text);
}

}  // namespace

// Takes no lock, so no other thread may still be using the list.
ChangeCallbackList::~ChangeCallbackList() {
  for (Entry& e : m_entries) e.engine->Release();
}

bool ChangeCallbackList::Register(const Text& event, const Text& object, const Text& script, bool add,
                                  IScriptEngine* engine) {
  std::vector<IScriptEngine*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (add) {
      if (!engine) return false;
      engine->AddRef();
      // Ids count up and are not reused, so an id in a running Fire's snapshot cannot match a
      // registration added later, even one with the same texts.
      m_entries.push_back({m_nextId++, event, object, script, engine});
      return true;
    }
    // Walking from the back means an erase shifts only entries already examined: with matches at 1
    // and 2, erasing 2 and then 1 skips nothing.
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

int ChangeCallbackList::Count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_entries.size());
}

bool ChangeCallbackList::IsListed(uint64_t id) {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

// Ids no longer in the list match nothing, so an entry that a script unregistered after the
// snapshot is not released a second time.
void ChangeCallbackList::Remove(const std::vector<uint64_t>& ids) {
  if (ids.empty()) return;
  std::vector<IScriptEngine*> dropped;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto gone = [&](const Entry& e) { return std::find(ids.begin(), ids.end(), e.id) != ids.end(); };
    // The engines are gathered before remove_if runs, because it leaves unspecified values in the
    // tail that erase then cuts off.
    for (const Entry& e : m_entries)
      if (gone(e)) dropped.push_back(e.engine);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), gone), m_entries.end());
  }
  for (IScriptEngine* e : dropped) e->Release();
}

void ChangeCallbackList::Fire(const Text& event, const Text* argument) {
  std::vector<Entry> round;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    round = m_entries;
    // The snapshot needs its own references: a script may remove a registration, and with it the
    // list's reference, while its entry is still to be used here.
    for (Entry& e : round) e.engine->AddRef();
  }
  std::vector<uint64_t> dead;
  for (const Entry& e : round) {
    if (!IsListed(e.id)) continue;  // unregistered by an earlier script of this round
    IScriptObject* subject = nullptr;
    if (!e.engine->LookupObject(e.object, &subject) || !subject) {
      dead.push_back(e.id);
      continue;
    }
    if (e.event.IsEmpty() || e.event == event) Run(e, subject, event, argument);
    subject->Release();
  }
  Remove(dead);
  for (Entry& e : round) e.engine->Release();
}

// params: the event's name, then the argument; inside a container, the scope
// the engine hands the script.
void ChangeCallbackList::Run(const Entry& entry, IScriptObject* subject, const Text& event, const Text* argument) {
  QorPtr<IScriptObject> params = NewScriptObject(CLSID_ScriptDataObject);
  QorPtr<IScriptObject> scope = NewScriptObject(CLSID_ScriptObject);
  // Giving up here leaves the registration in place, so the next matching event tries again.
  if (!params || !scope) return;
  auto* values = static_cast<IScriptData*>(params->QueryScriptInterface(IID_ScriptData));
  auto* container = static_cast<IScriptContainer*>(scope->QueryScriptInterface(IID_ScriptContainer));
  if (!values || !container || !AddText(values, event)) return;
  if (argument && !AddText(values, *argument)) return;
  params->SetName(Text(W(u"params")));
  if (!container->AddChild(params.Get())) return;
  entry.engine->Execute(entry.script, nullptr, subject, scope.Get(), nullptr);
}
