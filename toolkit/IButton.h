// IButton: the toolkit's clickable element of several states (a two-state toggle, a four-state
// button, ...) with three faces per state: 0 normal, 1 pressed, 2 hovered. It turns pointer input
// into clicks and drags by its click mode and keeps, per state and face, a blend weight that fades
// from one face to the next over configurable times; it never draws: whoever sits above it in the
// same outer object draws the faces with those weights (DrawFace).
//
// The factory's ButtonElement answers IButton; kinds that build on it derive from ButtonBase
// (toolkit/widgets/ButtonBase.h), which makes a ButtonElement below itself and passes slots 37 to
// 45 down to it. Events and notifications go to the outermost element of the outer object.
//
// Click modes (press = left button down on the element, release = left button up):
//   0  the click happens at the press: notification 5 with the new state
//   1  the click happens at a release over the element (the first release after an attach that
//      found the pointer inside is ignored)
//   2  hover faces only, no clicks
//   3  press: capture, pressed face, pointer input 0x1100; release: pointer input 0x1102, and over
//      the element the new state and notification 5 (the mode after construction)
//   4  as 3 without notification 5 (drag elements: knob, position button, scrollbar)
// The new state of a click is the state toggled between 0 and 1 when the element's own integer
// property "button_toggle" is non-zero and there are at least two states; else the state itself.
// "button_hover" (own, integer) non-zero: the hovered face shows while the pointer is over it.
//
// Pointer input sent to the outermost element while pressed (point, the dispatcher's word, the
// press point as the value, a const TPoint*): 0x1100 press, 0x1101 move, 0x1102 release (also when
// the capture is taken away: point (0, 0), press point (0, 0)).
//
// Threading: pointer input and notifications arrive on the GUI thread; fade steps and drawing run
// on the window thread. The button's lock guards its fade state; DrawFace hooks read the weights
// while the window thread paints.
//
// Ownership: as IElement: the outer object holds the button.
//
// Answers (slots after IElement's 0 to 36):
//   37 SetStateCount(n)            n below 2 gives 1; resets the button (weights, state 0 normal,
//      one fade duration of 0); 0
//   38 GetStateCount()             n
//   39 SetTransitionDuration(from state, from face, to state, to face, ms)  false for a state not
//      below n or a face above 2; else the one duration becomes a table of 9 x n x n first and the
//      entry of that change gets ms; true
//   40 SetFadeDuration(ms)         one duration for every change
//   41 GetState()                  the current state
//   42 SetState(state, animate)    -1 for a state not below n; else the face (state, current face)
//      is set (with the transition's fade when animate) and the previous state answered
//   43 SetMode(mode)               the previous click mode
//   44 DrawFace(target, fade state)  false in ButtonElement; a kind above draws and answers whether
//      it drew
//   45 Reserved(a, b, c, d)        passed to the next IButton below; 0 when there is none
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "toolkit/IElement.h"

// {8AB7B29A-ECF3-44C7-B2EE-B8D6821B4180}
inline constexpr Guid IID_Button = {0x8AB7B29A, 0xECF3, 0x44C7, {0xB2, 0xEE, 0xB8, 0xD6, 0x82, 0x1B, 0x41, 0x80}};

enum ButtonFace : int32_t { kFaceNormal = 0, kFacePressed = 1, kFaceHovered = 2, kFaceCount = 3 };

enum ButtonClickMode : int32_t {
  kClickAtPress = 0,
  kClickAtRelease = 1,
  kClickHoverOnly = 2,
  kClickCaptured = 3,
  kClickDrag = 4,
};

// The notifications and pointer events of a button.
enum ButtonCode : int32_t {
  kButtonPressed = 0x1100,
  kButtonDragged = 0x1101,
  kButtonReleased = 0x1102,
};

// One state's weights, by ButtonFace.
struct FaceWeights {
  double face[kFaceCount];
};

// What DrawFace receives: the state and face shown last, every state's face weights (their sum is 1
// when no fade is half done) and the drawing context of the Draw call that asked for the faces.
struct ButtonFadeState {
  int32_t state;
  int32_t face;
  TArray<FaceWeights> weights;
  const DrawContext* context;
};

class IButton : public IElement {
 public:
  virtual int32_t SetStateCount(int32_t count) = 0;
  virtual int32_t GetStateCount() = 0;
  virtual bool SetTransitionDuration(int32_t fromState, int32_t fromFace, int32_t toState, int32_t toFace,
                                     int32_t ms) = 0;
  virtual void SetFadeDuration(int32_t ms) = 0;
  virtual int32_t GetState() = 0;
  virtual int32_t SetState(int32_t state, bool animate) = 0;
  virtual int32_t SetMode(int32_t mode) = 0;
  virtual bool DrawFace(ISurface* target, const ButtonFadeState* state) = 0;
  virtual int32_t Reserved(int32_t a, int32_t b, int32_t c, int32_t d) = 0;

 protected:
  ~IButton() = default;
};
