// ButtonElement: the toolkit's button (IButton.h), the factory's answer to IID_Button. An element
// kind over a plain element in the same outer object: it answers the pointer input and the
// notifications of hovering, keeps the state and the face weights, steps the fades on the window
// thread and asks the outermost IButton of its outer object to draw the faces.
//
// A fade is a timer request of the window (event 640) whose data is a fade record: on each pass
// the weights move toward the record's target face, the one shown at the end; several fades may
// overlap, each moving the weights toward its own target. A record goes back to the pool when its
// timer ends (notification 16), or at once after the one step of a fade of 0 ms.
//
// Threading: as IButton.h. The lock is never held while the button calls out, the drawing hook
// included.
#pragma once

#include <cstdint>

#include "framework/foundation/CriticalSection.h"
#include "toolkit/IButton.h"
#include "toolkit/element/ElementBase.h"

class ButtonElement final : public ElementBaseOf<IButton> {
 public:
  explicit ButtonElement(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  ~ButtonElement() override;

  void* GetInterface(const Guid& iid) override;

  // IElement
  bool Draw(ISurface* target, const DrawContext* context) override;
  uint32_t HitTest(const TPoint*) override { return kModeActive; }
  void OnTimer(const TimerRecord* timer) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;

  // IButton
  int32_t SetStateCount(int32_t count) override;
  int32_t GetStateCount() override;
  bool SetTransitionDuration(int32_t fromState, int32_t fromFace, int32_t toState, int32_t toFace, int32_t ms) override;
  void SetFadeDuration(int32_t ms) override;
  int32_t GetState() override;
  int32_t SetState(int32_t state, bool animate) override;
  int32_t SetMode(int32_t mode) override;
  bool DrawFace(ISurface*, const ButtonFadeState*) override { return false; }
  int32_t Reserved(int32_t a, int32_t b, int32_t c, int32_t d) override;

  // What a fade's timer carries (its data word): the face it moves toward and the target's weight
  // when it began (-1 until its first step reads it).
  struct FadeRecord {
    int32_t state;
    int32_t face;
    double startWeight;
  };

 private:
  enum Flag : uint32_t { kPressed = 4, kHovered = 8 };
  struct PendingFade {
    int32_t duration;
    int32_t state;
    int32_t face;
    bool due;  // set by a face change, cleared when its fade is started
  };

  IElement* OutermostElement();
  bool OwnFlag(const char* name);
  int32_t NewState();
  void Reset();
  void SetFace(int32_t state, int32_t face, bool animate);
  int32_t DurationOf(int32_t state, int32_t face);
  void StartFade();
  void Click(int32_t state);
  void SendPointer(int32_t code, TPoint point, uint32_t word, TPoint press);
  void Attached();
  void HoverChanged(bool entered);
  void Press(TPoint at, uint32_t word);
  void Released(TPoint at, uint32_t word);
  void CaptureTaken(uint32_t word);

  int32_t m_stateCount = 1;
  ButtonFadeState m_fade{};
  ButtonFadeState m_drawn{};  // what the hook draws from (the window's thread only)
  TArray<int32_t> m_durations;
  uint32_t m_flags = 0;
  TPoint m_pressPoint{0, 0};
  int32_t m_mode = kClickCaptured;
  bool m_pointerInside = false;
  CriticalSection m_lock;
  int m_deferred = 0;
  PendingFade m_pending{0, 0, 0, false};
};
