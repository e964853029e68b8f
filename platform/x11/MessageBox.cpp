/*
 * Shows a message either as a log record, as a small window drawn with plain Xlib, or as text on
 * standard error. ShowMessageBox picks the way, cuts the text into lines and hands them with a new
 * connection to a Box. The box measures itself from font and lines, opens its window and then
 * lives on events: Expose paints it, and a click, key or close request ends the loop. Its
 * destructor releases the window and the connection on every way out.
 */
#include "platform/x11/MessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "platform/MessageBoxLog.h"
#include "platform/x11/Connection.h"

namespace platform::x11 {

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 240;

// UTF-8 to the font's Latin-1: a character beyond it becomes '?', a byte that begins no valid
// sequence stands for itself, and a tab becomes blanks.
std::string ToLatin1(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The count of continuation bytes the lead byte announces. 0xC0 and 0xC1 are left out because
    // they could only begin overlong forms. Plain ASCII also gets 0 and is copied by the branch
    // for invalid bytes below.
    int extra = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
    // The whole sequence must lie inside the string, so one cut off at the end is copied byte by
    // byte.
    bool valid = extra > 0 && i + size_t(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) valid = (utf8[i + size_t(k)] & 0xC0) == 0x80;
    if (!valid) {
      out += c == '\t' ? std::string("    ") : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. For C3
    // A9 it leaves 3, and (3 << 6) | 0x29 is 0xE9, which Latin-1 has; E2 82 AC gives 0x20AC and
    // becomes '?'.
    unsigned code = c & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3Fu);
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += size_t(extra) + 1;
  }
  return out;
}

std::vector<std::string> BoxLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With <= an empty text still yields one empty line; the last pass sets start to size + 1, which
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = ToLatin1(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Cut after the conversion, so the limit counts characters drawn, not UTF-8 bytes: 157
    // characters and the three dots make 160.
    if (line.size() > size_t(kMaxBoxColumns)) line = line.substr(0, kMaxBoxColumns - 3) + "...";
    lines.push_back(line);
    start = end + 1;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  // The dots take the place of the last line kept: of 61 lines, the first 59 show.
  if (lines.size() > size_t(kMaxBoxLines)) {
    lines.resize(kMaxBoxLines);
    lines.back() = "...";
  }
  return lines;
}

// Xlib channels have 16 bits; times 257 repeats the byte, so 0xEC becomes 0xECEC and 0xFF the full
// 0xFFFF. Black stands in when the colour map gives no cell.
unsigned long Colour(::Display* d, unsigned rgb) {
  XColor c;
  c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
  c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
  c.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
  c.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c)) return BlackPixel(d, DefaultScreen(d));
  return c.pixel;
}

// Owns its connection once display is set. The caller sets display and lines before Open, and
// Paint and Handle need an Open that succeeded.
struct Box {
  ::Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  // True when the font was loaded here, false when it was only queried from the default GC; this
  // decides how it is set and released.
  bool ownFont = false;
  std::vector<std::string> lines;
  int width = 0, height = 0;
  XRectangle button{};
  bool pressed = false;  // the left button went down over OK and is still down
  unsigned long background = 0, text = 0, face = 0, facePressed = 0, edge = 0;

  int LineHeight() const { return font->ascent + font->descent; }
  int TextWidth(const std::string& s) const { return XTextWidth(font, s.data(), static_cast<int>(s.size())); }
  bool OnButton(int x, int y) const {
    return x >= button.x && y >= button.y && x < button.x + button.width && y < button.y + button.height;
  }

  // Needs font and lines. A 100-pixel line in a 13-pixel font gives width max(132, 240) = 240 and
  // height 16 + 13 + 16 + 26 + 16 = 87, with the button at (80, 45). The button is placed from the
  // bottom edge, so it stays inside when the screen's height limits the box.
  void Measure() {
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, TextWidth(l));
    int screen = DefaultScreen(display);
    width = std::min(std::max(widest + 2 * kMargin, kMinWidth), DisplayWidth(display, screen));
    height = std::min(kMargin + int(lines.size()) * LineHeight() + kMargin + kButtonHeight + kMargin,
                      DisplayHeight(display, screen));
    button = {static_cast<short>((width - kButtonWidth) / 2), static_cast<short>(height - kMargin - kButtonHeight),
              kButtonWidth, kButtonHeight};
  }

  void Paint() {
    XSetForeground(display, gc, background);
    XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
    XSetForeground(display, gc, text);
    // XDrawString takes the baseline, not the top of the text.
    int y = kMargin + font->ascent;
    for (const std::string& l : lines) {
      XDrawString(display, window, gc, kMargin, y, l.data(), static_cast<int>(l.size()));
      y += LineHeight();
    }
    // The button comes after the text so that it covers lines reaching into it when the height was
    // limited.
    XSetForeground(display, gc, pressed ? facePressed : face);
    XFillRectangle(display, window, gc, button.x, button.y, button.width, button.height);
    XSetForeground(display, gc, edge);
    // XDrawRectangle outlines one pixel more than the size it is given, hence the minus one.
    XDrawRectangle(display, window, gc, button.x, button.y, button.width - 1u, button.height - 1u);
    XSetForeground(display, gc, text);
    const std::string ok = "OK";
    XDrawString(display, window, gc, button.x + (button.width - TextWidth(ok)) / 2,
                button.y + (button.height + font->ascent - font->descent) / 2, ok.data(), 2);
    XFlush(display);
  }

  // Sets the title twice: Latin-1 for window managers that read only the old property, and the
  // untouched UTF-8 for those that know _NET_WM_NAME.
  void SetTitle(const std::string& caption) {
    std::string latin = ToLatin1(caption);
    XStoreName(display, window, latin.c_str());
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
  }

  // A dialog of a fixed size that a window manager places where it is asked.
  void SetHints(int x, int y) {
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    // Equal minimum and maximum tell the window manager that the size is fixed.
    size->min_width = size->max_width = width;
    size->min_height = size->max_height = height;
    XSetWMNormalHints(display, window, size);
    XFree(size);
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib reads format 32 data as C longs, which is the size of an Atom.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  }

  // The font comes first because the window's size is measured with it. On false, whatever was
  // made so far is left to the destructor.
  bool Open(const std::string& caption) {
    int screen = DefaultScreen(display);
    font = XLoadQueryFont(display, "fixed");
    ownFont = font != nullptr;
    if (!font) font = XQueryFont(display, XGContextFromGC(DefaultGC(display, screen)));
    if (!font) return false;
    Measure();
    background = Colour(display, 0xECECEC);
    text = Colour(display, 0x202020);
    face = Colour(display, 0xD8D8D8);
    facePressed = Colour(display, 0xB8B8B8);
    edge = Colour(display, 0x707070);
    int x = (DisplayWidth(display, screen) - width) / 2, y = (DisplayHeight(display, screen) - height) / 2;
    window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0,
                                 edge, background);
    if (!window) return false;
    SetTitle(caption);
    SetHints(x, y);
    // With this protocol announced, closing the window arrives as a ClientMessage instead of the
    // connection being cut.
    Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &close, 1);
    // Chosen before the window is mapped, so that the first Expose, which draws the box, is not
    // missed.
    XSelectInput(display, window, ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask);
    gc = XCreateGC(display, window, 0, nullptr);
    // A font queried through a GC carries the GC's id in fid, not a font's, so it must not be set;
    // the new GC already has the server's default font.
    if (ownFont) XSetFont(display, gc, font->fid);
    XMapRaised(display, window);
    XFlush(display);
    return true;
  }

  // One event; true when it closes the box.
  bool Handle(XEvent& e) {
    switch (e.type) {
      case Expose:
        // Paint redraws everything, so only the last Expose of a series needs it.
        if (e.xexpose.count == 0) Paint();
        return false;
      case ButtonPress:
        if (e.xbutton.button == Button1 && OnButton(e.xbutton.x, e.xbutton.y)) {
          pressed = true;
          Paint();
        }
        return false;
      case ButtonRelease:
        // Only a press that began on the button counts, and moving off it before the release
        // cancels the click. The pointer grab during a press delivers the release here even from
        // outside the window.
        if (e.xbutton.button != Button1 || !pressed) return false;
        pressed = false;
        Paint();
        return OnButton(e.xbutton.x, e.xbutton.y);
      case KeyPress: {
        // Index 0 is the unshifted symbol, so held modifiers do not matter.
        KeySym key = XLookupKeysym(&e.xkey, 0);
        return key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
      }
      case ClientMessage:
        return static_cast<Atom>(e.xclient.data.l[0]) == XInternAtom(display, "WM_DELETE_WINDOW", False);
      default:
        return false;
    }
  }

  ~Box() {
    if (gc) XFreeGC(display, gc);
    if (font) {
      // A queried font was not opened here, so only its description is freed.
      if (ownFont)
        XFreeFont(display, font);
      else
        XFreeFontInfo(nullptr, font, 1);
    }
    if (window) XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
};

}  // namespace

void ShowMessageBox(const std::string& caption, const std::string& text) {
  std::string log;
  // With a log path set no window opens, even when recording fails.
  if (MessageBoxLogPath(&log)) {
    if (!RecordMessageBox(caption, text)) WriteMessageBoxToStandardError(caption, text);
    return;
  }
  ::Display* display = OpenConnection(nullptr);
  if (!display) {
    WriteMessageBoxToStandardError(caption, text);
    return;
  }
  Box box;
  box.display = display;
  box.lines = BoxLines(text);
  // Each return from here on closes the connection through the box's destructor.
  if (!box.Open(caption)) {
    WriteMessageBoxToStandardError(caption, text);
    return;
  }
  for (;;) {
    XEvent e;
    XNextEvent(display, &e);
    if (box.Handle(e)) return;
  }
}

}  // namespace platform::x11
