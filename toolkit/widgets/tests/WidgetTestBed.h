// What the widget suites share: a window of 300 x 200 at (100, 100) on the private X server whose
// root is a recording kind, activated by a click so that moves reach it, the user's pointer on the
// same server, and widgets made through the toolkit's factory attached as children of the root.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/Bounded.h"
#include "testsupport/toolkit/RecordingButton.h"
#include "testsupport/x11/ServerView.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/tests/WindowTestBed.h"

namespace widgettest {

constexpr int kLeft = 100, kTop = 100;  // where the window is on the screen
constexpr int kWidth = 300, kHeight = 200;

inline uint32_t Grey(int, int) { return 0xFF808080; }

// Every request asked for so far has been carried out by a pass of the window's thread.
inline void Settle(IWindow* window) {
  windowtest::OnWindowThread(window, [] {});
}

struct Scene {
  testsupport::RecordingKind* root = elementtest::NewKind();
  windowtest::TopWindow window{true, true, root, nullptr, TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight}};
  testsupport::FakeInput user{windowtest::DisplayName()};
  testsupport::ServerView server{windowtest::DisplayName()};
  std::vector<IElement*> children;

  // Shows the window and activates it with a click on the root (its lower right corner).
  bool Open() {
    if (!window.Present(kLeft, kTop, kWidth, kHeight, &Grey) || !user.IsOpen() || !server.IsOpen()) return false;
    user.MoveTo(kLeft + kWidth - 10, kTop + kHeight - 10);
    user.Click(1);
    return testsupport::WaitUntil([&] {
      for (const testsupport::RecordingKind::InputCall& c : root->PointerCalls())
        if (c.code == kPointerLeftUp) return true;
      return false;
    });
  }
  // Attaches the widget (the scene takes the caller's reference) above the root and everything
  // attached before, at rect in window coordinates; answers once its attach was processed.
  bool Add(IElement* widget, TRect rect) {
    ElementEvent record{};
    record.parent = root;
    record.rect = rect;
    record.flags = kFlagVisible;
    record.attachFlags = 5;
    children.push_back(widget);
    const bool attached = widget->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
    Settle(window.Face());
    return attached;
  }
  // The pointer at (x, y) of the window.
  void MoveTo(int x, int y) { user.MoveTo(kLeft + x, kTop + y); }
  // Where the pointer is, in window coordinates.
  TPoint Pointer() {
    int x = -1, y = -1;
    server.Pointer(&x, &y);
    return TPoint{x - kLeft, y - kTop};
  }
  ~Scene() {
    window.Close();
    for (IElement* e : children) e->Release();
  }
};

// A recording kind over the toolkit's button, made as other libraries make their buttons.
inline testsupport::RecordingButton* NewRecordingButton() {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<testsupport::RecordingButton, testsupport::RecordingButton>(
                     &out, nullptr, &elementtest::LocalCreate)));
  return static_cast<testsupport::RecordingButton*>(out);
}

// A recording kind whose implementation is the toolkit's element kind of iid, made below it in the
// same outer object: the kind hears what the widget sends its outermost element.
inline testsupport::RecordingKind* NewKindOver(const Guid* iid) {
  void* out = nullptr;
  EXPECT_EQ(kOk, (HandOutElement<testsupport::RecordingKind, testsupport::RecordingKind>(
                     &out, nullptr, &elementtest::LocalCreate, nullptr, iid)));
  return static_cast<testsupport::RecordingKind*>(out);
}

// The face iid of the element's outer object (not counted).
template <class I>
I* FaceOf(IElement* element, const Guid& iid) {
  void* face = nullptr;
  if (element->QueryInterface(iid, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<I*>(face);
}

// The window's cursor display count (negative: hidden), read by counting up and down again.
inline int32_t CursorCount(IWindow* window) {
  const int32_t count = window->ShowCursor(true) - 1;
  window->ShowCursor(false);
  return count;
}

// The values of the kind's notifications of code, in order.
inline std::vector<intptr_t> NotesOf(testsupport::RecordingKind* kind, int32_t code) {
  std::vector<intptr_t> out;
  for (const testsupport::RecordingKind::Note& n : kind->NotesOf(code)) out.push_back(n.value);
  return out;
}

inline size_t CountPointer(testsupport::RecordingKind* kind, int32_t code) {
  size_t n = 0;
  for (const testsupport::RecordingKind::InputCall& c : kind->PointerCalls()) n += c.code == code;
  return n;
}

}  // namespace widgettest
