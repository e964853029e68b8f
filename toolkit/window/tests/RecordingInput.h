// RecordingInput: a test double of a window's input dispatcher (InputSink, a seam inside the toolkit,
// so the double stays with the toolkit's tests) that keeps every input record the window hands it,
// with the thread it arrived on, for the input tests to compare with what XTest did. Its other slots
// answer as a dispatcher with no elements would.
//
// Threading: records arrive on the GUI thread; the test reads them from any thread (locked).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "toolkit/window/InputSink.h"

namespace windowtest {

class RecordingInput final : public InputSink {
 public:
  struct Entry {
    int32_t type;
    InputRecord record;
    uint32_t thread;
  };

  void Input(int32_t type, const InputRecord& record) override;
  bool CaptureControl(IElement*, int32_t, const void*) override { return false; }
  bool HoldsInput(IElement*, bool) override { return false; }
  IElement* ModalElement() override { return nullptr; }
  IElement* ElementFromPoint(const TPoint*, IElement*, bool, TPoint*, uint32_t, uint32_t*, bool, uint32_t) override {
    return nullptr;
  }

  std::vector<Entry> Entries() const;
  // The records that pass the filter, in arrival order.
  std::vector<Entry> Matching(const std::function<bool(const Entry&)>& filter) const;
  // The records of the type (and, when key is not -1, of that key).
  size_t Count(int32_t type, int32_t key = -1) const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<Entry> m_entries;
};

}  // namespace windowtest
