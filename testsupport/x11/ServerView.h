// ServerView: what a test sees of its X server on a connection of its own: a window's map state,
// place, depth and stacking, its bounding shape, its pixels as the server holds them, the screen's
// cursor and text properties. FakeInput: the user's hands on the same server through XTest: pointer
// moves, buttons, the wheel and keys (a key symbol the keyboard map lacks is put on a spare key
// for as long as the object lives).
//
// Every call is a round trip, so what it answers is the server's state at that moment; the
// toolkit's own connection sees the effects of FakeInput later, so tests wait for what it reports
// with testsupport::WaitUntil.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/PngFile.h"
#include "testsupport/x11/TestWindow.h"

namespace testsupport {

struct WindowFacts {
  bool exists = false;
  bool viewable = false;  // mapped, and its parents too
  bool overrideRedirect = false;
  int x = 0;  // the outer position on the root, and the size
  int y = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
  unsigned long visual = 0;  // the visual's id
};

// Pixels as the server keeps them, with the visual's channel masks.
struct ServerImage {
  int width = 0;
  int height = 0;
  int depth = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  std::vector<uint32_t> raw;  // the server's pixel values, rows top first

  // 0 outside the picture, and for every pixel of an image the server could not give (a window not
  // mapped yet answers an empty one): a wait that reads pixels then simply goes on waiting.
  uint32_t Raw(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    return at < raw.size() ? raw[at] : 0;
  }
  // As 0xAARRGGBB with each channel scaled to 8 bits; alpha is the bits of a 32-bit pixel beyond the
  // colour masks (as stored: premultiplied), else 0xFF.
  uint32_t Argb(int x, int y) const;
};

// The image as an opaque picture (alpha 0xFF on every pixel), the form reference pictures are
// compared in; empty for an image the server could not give.
PngPicture OpaquePicture(const ServerImage& image);

class ServerView {
 public:
  explicit ServerView(const std::string& displayName);
  ~ServerView();
  ServerView(const ServerView&) = delete;
  ServerView& operator=(const ServerView&) = delete;

  bool IsOpen() const { return m_display != nullptr; }
  unsigned long Root() const;

  WindowFacts Facts(unsigned long window);
  // The root's children, bottom first.
  std::vector<unsigned long> TopWindows();
  // The window's place among the root's children, bottom first; -1 when it is not one of them.
  int StackIndex(unsigned long window);
  std::vector<WindowRect> Shape(unsigned long window);
  // The area of the window (0: the root); empty when it cannot be read.
  ServerImage Image(unsigned long window, const WindowRect& area);
  // The window that has the keyboard focus (0 for none).
  unsigned long Focus();
  // Where the pointer is on the root.
  bool Pointer(int* x, int* y);
  // The name the screen's current cursor was given (empty when it has none).
  std::string CursorName();
  // Whether the screen's current cursor shows no pixel at all (a hidden pointer).
  bool CursorInvisible();
  // A text property (UTF8_STRING or STRING) of the window; empty when it has none.
  std::string TextProperty(unsigned long window, const char* name);
  // What a window manager sends when the user closes the window (WM_DELETE_WINDOW).
  void AskToClose(unsigned long window);
  // The root's background becomes the colour (0xRRGGBB), as a pixmap that a compositing manager
  // paints under the windows too (_XROOTPMAP_ID); it stays after this connection closes.
  bool SetRootColour(uint32_t colour);
  // Publishes the desktop's work area as a window manager with panels does (_NET_WORKAREA on the
  // root, one desktop); it stays after this connection closes.
  void SetWorkArea(const WindowRect& area);
  // Whether a compositing manager owns the screen's compositing selection.
  bool CompositorRuns();

 private:
  void* m_display = nullptr;
};

class FakeInput {
 public:
  explicit FakeInput(const std::string& displayName);
  ~FakeInput();
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;

  // False without a connection or without the XTest extension.
  bool IsOpen() const { return m_display != nullptr; }
  void MoveTo(int x, int y);  // root coordinates
  // Button 1 left, 2 middle, 3 right, 4 and 5 the wheel away and toward.
  void Button(int button, bool press);
  void Click(int button);
  // The key that makes the symbol (an X key symbol); false when no key can be had for it.
  bool Key(unsigned long keysym, bool press);
  bool Tap(unsigned long keysym);
  // Types printable ASCII text as a user on a US keyboard would, with Shift for the characters
  // that need it; false when some key could not be had.
  bool Type(const std::string& text);

 private:
  unsigned Keycode(unsigned long keysym);

  void* m_display = nullptr;
  unsigned m_spare = 0;  // the keycode lent to a missing symbol, 0 when none
  unsigned long m_spareSym = 0;
};

}  // namespace testsupport
