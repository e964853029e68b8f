// status_hub_double.so: the application class (CLSID_Zimbrel2) as far as code below the user
// interface reaches it: its class object hands out one GUI object (IID_QuarnGui) per process, which
// answers IID_StatusListener with a status hub that passes every record to its listeners, newest
// listener first, and remembers the last status line. Texts are posted as they are given.
#include <algorithm>
#include <mutex>
#include <vector>

#include "framework/foundation/ComponentLibrary.h"
#include "gui/IQuarnGui.h"
#include "gui/IStatusListener.h"

namespace {

class StatusHub final : public IStatusListener {
 public:
  int QueryInterface(const Guid& iid, void** out, bool addRef, void*) override {
    if (out) *out = nullptr;
    if (iid != IID_StatusListener && iid != IID_QuarnGui) return kErrUnknownType;
    if (out) *out = static_cast<IStatusListener*>(this);
    if (addRef) AddRef();
    return kOk;
  }
  // One object for the library's life.
  int AddRef() override { return 2; }
  int Release() override { return 1; }

  int SetListener(IStatusRecordListener* listener, bool add) override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (!add) {
      if (!listener || at == m_listeners.end()) return kErrInvalidParameter;
      m_listeners.erase(at);
      return kOk;
    }
    if (at == m_listeners.end()) m_listeners.push_back(listener);
    if (m_haveLast) listener->OnStatus(m_last, 0);
    return kOk;
  }
  int Post(const StatusRecord& record) override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (record.type == kStatusText && record.kind == kStatusLine) {
      m_last = record;
      m_haveLast = true;
    }
    for (auto l = m_listeners.rbegin(); l != m_listeners.rend(); ++l) (*l)->OnStatus(record, 0);
    return kOk;
  }
  int ShowText(const unsigned short* text, int32_t kind) override {
    StatusRecord record;
    record.type = kStatusText;
    record.kind = uint32_t(kind);
    record.text.AssignW(text);
    return Post(record);
  }
  int SendLast(IStatusRecordListener* listener) override {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (listener && m_haveLast) listener->OnStatus(m_last, 0);
    return kOk;
  }

 private:
  std::recursive_mutex m_lock;
  std::vector<IStatusRecordListener*> m_listeners;
  StatusRecord m_last;
  bool m_haveLast = false;
};

StatusHub g_hub;

int Create(const ComponentClass&, const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid != IID_QuarnGui) return kErrUnknownType;
  *out = static_cast<IStatusListener*>(&g_hub);
  return kOk;
}

const ComponentClass kClasses[] = {
    {CLSID_Zimbrel2, "Zimbrel2", nullptr, &Create},
};

}  // namespace

ZB_COMPONENT_LIBRARY(kClasses, nullptr)
