#include "gui/windows/WindowGlobalName.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptObject.h"

namespace gui {

namespace {

using Text = TString<unsigned short>;

struct Holder {
  Text name;
  IScriptObject* value;  // the holder's own reference (its WindowGlobalName's m_value)
};

std::mutex g_lock;
std::vector<Holder> g_holders;  // under g_lock, oldest first

QorPtr<IScriptEngine> Engine() {
  QorPtr<IScriptEngine> engine;
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptEngine, engine.Out(), nullptr) != kOk) engine.Reset();
  return engine;
}

// The latest holder of the name, or null.
IScriptObject* LatestOf(const Text& name) {
  for (auto it = g_holders.rbegin(); it != g_holders.rend(); ++it)
    if (it->name == name) return it->value;
  return nullptr;
}

// The namespace entry of the name: the latest holder's value, or none. Only a
// name in the namespace is taken out of it (the engine logs a removal of one
// that is not there).
void Publish(IScriptEngine* engine, const Text& name, bool published) {
  if (published) engine->UnregisterGlobal(name);
  if (IScriptObject* latest = LatestOf(name)) engine->RegisterGlobal(latest, Text());
}

}  // namespace

bool WindowGlobalName::Take(IScriptObject* window) {
  if (m_value || !window) return bool(m_value);
  Text handle;
  window->GetValue(handle);
  QorPtr<IScriptEngine> engine = Engine();
  QorPtr<IScriptObject> value;
  if (handle.IsEmpty() || handle == Text(W(u"#NULL")) || !engine ||
      QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptDataObject, value.Out(), nullptr) != kOk || !value)
    return false;
  auto* data = static_cast<IScriptData*>(value->QueryScriptInterface(IID_ScriptData));
  if (!data || !data->SetText(handle)) return false;
  const Text name(W(m_name));
  value->SetName(name);
  std::lock_guard<std::mutex> guard(g_lock);
  const bool published = LatestOf(name) != nullptr;
  g_holders.push_back(Holder{name, value.Get()});
  m_value = value;
  Publish(engine.Get(), name, published);
  return true;
}

void WindowGlobalName::Leave() {
  if (!m_value) return;
  QorPtr<IScriptEngine> engine = Engine();
  std::lock_guard<std::mutex> guard(g_lock);
  const Text name(W(m_name));
  const bool held = LatestOf(name) == m_value.Get();
  g_holders.erase(std::remove_if(g_holders.begin(), g_holders.end(),
                                 [&](const Holder& h) { return h.value == m_value.Get(); }),
                  g_holders.end());
  if (held && engine) Publish(engine.Get(), name, true);
  m_value.Reset();
}

}  // namespace gui
