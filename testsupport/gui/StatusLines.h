// StatusLines: the status lines posted to the GUI object's status hub while it lives, as a test
// reads them: it asks the application class (CLSID_Zimbrel2; in tests the status_hub_double
// library) for its hub and listens. Empty, and listening to nothing, when there is no hub.
//
// Threading: records arrive on the posting thread; Texts copies under the lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "gui/IQuarnGui.h"
#include "gui/IStatusListener.h"

namespace testsupport {

class StatusLines final : public IStatusRecordListener {
 public:
  struct Line {
    std::string text;
    uint32_t kind;
  };

  StatusLines() {
    void* gui = nullptr;
    if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, &gui, nullptr) < 0 || !gui) return;
    void* face = nullptr;
    IQorObject* object = static_cast<IQorObject*>(gui);
    if (object->QueryInterface(IID_StatusListener, &face, true, nullptr) >= 0 && face) {
      m_hub = static_cast<IStatusListener*>(face);
      m_hub->SetListener(this, true);
      Clear();  // the hub's last message is not this test's
    }
    object->Release();
  }
  ~StatusLines() {
    if (!m_hub) return;
    m_hub->SetListener(this, false);
    m_hub->Release();
  }
  StatusLines(const StatusLines&) = delete;
  StatusLines& operator=(const StatusLines&) = delete;

  bool Listening() const { return m_hub != nullptr; }
  void OnStatus(const StatusRecord& record, int32_t) override {
    if (record.type != kStatusText) return;
    TString<char> text(record.text);
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back({std::string(text.Chars(), size_t(text.Length())), record.kind});
  }
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const Line& l : Lines()) texts.push_back(l.text);
    return texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
  }

 private:
  IStatusListener* m_hub = nullptr;
  std::mutex m_lock;
  std::vector<Line> m_lines;
};

}  // namespace testsupport
