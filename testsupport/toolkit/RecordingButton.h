// RecordingButton: an element kind for tests built on the toolkit's button (ButtonBase), the way
// the markup engine's buttons are: it records the notifications and pointer events reaching its
// face (the outermost of its outer object, so everything the button sends), and the weights each
// DrawFace call was given with the time of the test's clock then, and draws nothing.
//
// Threading: the records are locked (DrawFace runs on the window thread, input on the GUI thread).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "toolkit/widgets/ButtonBase.h"

namespace testsupport {

class RecordingButton final : public ButtonBase {
 public:
  struct Note {
    int32_t code;
    intptr_t value;
  };
  struct Pointer {
    int32_t code;
    TPoint point;
    uint32_t mode;
    TPoint press;  // the press point a button's own events (0x1100 to 0x1102) carry
  };
  struct Drawn {
    int32_t state;
    int32_t face;
    std::vector<FaceWeights> weights;
    uint32_t time;
  };

  RecordingButton(IQorObject* outer, QCreateInstanceProc create) : ButtonBase(outer, create) {}

  void SetClock(std::function<uint32_t()> clock) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
  }

  int32_t Notify(int32_t code, intptr_t value) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_notes.push_back(Note{code, value});
    }
    return ButtonBase::Notify(code, value);
  }
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override {
    Pointer p{code, point ? *point : TPoint{0, 0}, mode, TPoint{0, 0}};
    if (code >= 0x1100 && code <= 0x1102 && value) p.press = *reinterpret_cast<const TPoint*>(value);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_pointer.push_back(p);
    }
    return ButtonBase::PointerInput(code, point, mode, value);
  }
  bool DrawFace(ISurface*, const ButtonFadeState* state) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_drawn.push_back(Drawn{state->state, state->face,
                            std::vector<FaceWeights>(state->weights.begin(), state->weights.end()),
                            m_clock ? m_clock() : 0});
    return false;
  }

  std::vector<Note> Notes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_notes;
  }
  // The values of the notifications of code, in order.
  std::vector<intptr_t> NotesOf(int32_t code) {
    std::vector<intptr_t> out;
    for (const Note& n : Notes())
      if (n.code == code) out.push_back(n.value);
    return out;
  }
  std::vector<Pointer> PointerCalls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pointer;
  }
  size_t CountPointer(int32_t code) {
    size_t n = 0;
    for (const Pointer& p : PointerCalls()) n += p.code == code;
    return n;
  }
  std::vector<Drawn> DrawnFaces() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_drawn;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_notes.clear();
    m_pointer.clear();
    m_drawn.clear();
  }

 private:
  std::mutex m_lock;
  std::function<uint32_t()> m_clock;
  std::vector<Note> m_notes;
  std::vector<Pointer> m_pointer;
  std::vector<Drawn> m_drawn;
};

}  // namespace testsupport
