// What the input dispatcher's suites share: a window under the private X server whose root and
// children are recording kinds, driven through XTest, and small readers of what they heard.
#pragma once

#include <atomic>
#include <vector>

#include "testsupport/Bounded.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/tests/WindowTestBed.h"

namespace inputtest {

using testsupport::RecordingKind;

inline uint32_t Grey(int, int) { return 0xFF808080; }

inline bool operator==(TPoint a, TPoint b) { return a.x == b.x && a.y == b.y; }

// A window of width x height at (left, top) on the screen whose root and children are recording
// kinds; what they hear is stamped with one counter, so that the order across elements shows.
struct Scene {
  explicit Scene(int left = 100, int top = 100, int width = 300, int height = 200)
      : left(left), top(top), width(width), height(height) {}

  int left, top, width, height;
  std::atomic<uint32_t> sequence{0};
  RecordingKind* root = Stamped(elementtest::NewKind());
  windowtest::TopWindow window{true, true, root, nullptr, TRect{left, top, left + width, top + height}};
  testsupport::FakeInput user{windowtest::DisplayName()};
  std::vector<RecordingKind*> children;
  windowtest::Picture picture{&Grey};  // what the window shows

  RecordingKind* Stamped(RecordingKind* kind) {
    kind->SetClock([this] { return ++sequence; });
    return kind;
  }
  bool Open() {
    if (!window.Present(left, top, width, height, picture) || !user.IsOpen()) return false;
    // A press activates the window (moves reach an active one only); it lands on the root.
    const size_t ups = Count(root, kPointerLeftUp);
    MoveTo(width - 10, height - 10);
    user.Click(1);
    return testsupport::WaitUntil([&] { return Count(root, kPointerLeftUp) == ups + 1; });
  }
  // A child of the root at rect (window coordinates) answering the hit code everywhere, above
  // everything attached before.
  RecordingKind* Add(TRect rect, uint32_t hit, uint32_t flags = 0) {
    RecordingKind* kind = Stamped(elementtest::NewKind());
    kind->SetHitCode(hit);
    ElementEvent record{};
    record.parent = root;
    record.rect = rect;
    record.flags = kFlagVisible | flags;
    record.attachFlags = 5;  // the layer type of the top: each child above the root and those before it
    EXPECT_TRUE(kind->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
    children.push_back(kind);
    Settle();
    return kind;
  }
  // Whatever was queued to the window's thread before has been processed.
  void Settle() {
    windowtest::OnWindowThread(window.Face(), [] {});
  }
  void MoveTo(int x, int y) { user.MoveTo(left + x, top + y); }
  // Presses the left button at (x, y) and, holding it, moves to (toX, toY) (window coordinates).
  void PressAndMove(int x, int y, int toX, int toY) {
    MoveTo(x, y);
    user.Button(1, true);
    MoveTo(toX, toY);
  }
  static size_t Count(RecordingKind* kind, int32_t code) {
    size_t n = 0;
    for (const RecordingKind::InputCall& c : kind->PointerCalls()) n += c.code == code ? 1 : 0;
    return n;
  }
  ~Scene() {
    window.Close();
    for (RecordingKind* k : children) k->Release();
  }
};

inline TPoint InfoPoint(IElement* e, int32_t which) {
  TPoint p{-1, -1};
  e->QueryInfo(which, &p, sizeof p);
  return p;
}
inline TPoint PositionOf(IElement* e) { return InfoPoint(e, kInfoPosition); }
inline TPoint SizeOf(IElement* e) { return InfoPoint(e, kInfoSize); }
inline TPoint ScrollOf(IElement* e) { return InfoPoint(e, kInfoContentOffset); }

// The values of the element's notifications of one code, in order.
inline std::vector<intptr_t> NoteValues(RecordingKind* kind, int32_t code) {
  std::vector<intptr_t> out;
  for (const RecordingKind::Note& n : kind->NotesOf(code)) out.push_back(n.value);
  return out;
}

// The values of the element's pointer events of one code, in order.
inline std::vector<intptr_t> PointerValues(RecordingKind* kind, int32_t code) {
  std::vector<intptr_t> out;
  for (const RecordingKind::InputCall& c : kind->PointerCalls())
    if (c.code == code) out.push_back(c.value);
  return out;
}

// The element's key events as {kind, value}.
inline std::vector<std::vector<int64_t>> KeyEvents(RecordingKind* kind) {
  std::vector<std::vector<int64_t>> out;
  for (const RecordingKind::InputCall& c : kind->KeyCalls()) out.push_back({c.code, c.value});
  return out;
}

}  // namespace inputtest
