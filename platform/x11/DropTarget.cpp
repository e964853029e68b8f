/*
 * Carries a file drag from another X program through to a list of local paths, one event at a
 * time. HandleDropEvent keeps the drag's progress in the caller's DropState, replies through
 * SendToSource and returns without waiting for the data. The data comes later as a
 * SelectionNotify, whose text PathsOfUriList turns into paths. AnnounceDropTarget has to run
 * first, since sources look for its property before they send anything.
 */
#include "platform/x11/DropTarget.h"

#include <X11/Xatom.h>

namespace platform::x11 {

namespace {

// The newest protocol version this side speaks.
constexpr long kXdndVersion = 5;

// l[0] names this window so that the source can tell which target answers. l[2] and l[3] stay 0,
// in a status reply an empty rectangle, so the source goes on reporting pointer moves.
void SendToSource(Display::State& s, Window id, const DropState& drop, Atom type, long l1, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = drop.source;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(id);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[4] = l4;
  XSendEvent(s.dpy, drop.source, False, NoEventMask, &e);
  XFlush(s.dpy);
}

// Whether the source's types (the three in the message, or its XdndTypeList) hold text/uri-list.
bool OffersUris(Display::State& s, const XClientMessageEvent& m) {
  const Window source = static_cast<Window>(m.data.l[0]);
  // Bit 0 of l[1] is set when the source has more than three types; when clear, the message itself
  // holds them in l[2] to l[4].
  if (!(m.data.l[1] & 1)) {
    for (int i = 2; i < 5; ++i)
      if (static_cast<Atom>(m.data.l[i]) == s.xdnd.uriList) return true;
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(s.dpy, source, s.xdnd.typeList, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib hands out format 32 data as an array of long, the size of Atom, even where long has 64
    // bits.
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == s.xdnd.uriList;
  }
  if (data) XFree(data);
  return found;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A file URI's path: after "file:" either "//host" then the path, or the path itself; %XX decoded.
bool PathOfUri(const std::string& uri, std::string* path) {
  static const std::string kScheme = "file:";
  if (uri.compare(0, kScheme.size(), kScheme) != 0) return false;
  size_t at = kScheme.size();
  if (uri.compare(at, 2, "//") == 0) {
    at = uri.find('/', at + 2);
    if (at == std::string::npos) return false;
  }
  path->clear();
  for (size_t i = at; i < uri.size(); ++i) {
    int high, low;
    // An incomplete or non-hex escape is copied as it stands, so "100%" stays "100%".
    if (uri[i] == '%' && i + 2 < uri.size() && (high = HexValue(uri[i + 1])) >= 0 && (low = HexValue(uri[i + 2])) >= 0) {
      path->push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      path->push_back(uri[i]);
    }
  }
  // A decoded %00 would cut the path short wherever it is used as a C string, so such a URI is
  // refused.
  return !path->empty() && path->find('\0') == std::string::npos;
}

}  // namespace

std::vector<std::string> PathsOfUriList(const std::string& list) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string path;
    if (!line.empty() && line[0] != '#' && PathOfUri(line, &path)) paths.push_back(path);
    start = end + 1;
  }
  return paths;
}

void AnnounceDropTarget(Display::State& s, Window id) {
  const long version = kXdndVersion;
  XChangeProperty(s.dpy, id, s.xdnd.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version),
                  1);
}

// True means the event is used up, also for steps that bring no files. The outputs are written
// only when the awaited data arrives, and paths may be empty even then.
bool HandleDropEvent(Display::State& s, Window id, DropState& drop, XEvent& e, std::vector<std::string>* paths, int* x,
                     int* y) {
  if (e.type == SelectionNotify) {
    // A leave or a new enter resets waiting, so an answer that comes after either is not taken.
    if (!drop.waiting || e.xselection.selection != s.xdnd.selection) return false;
    drop.waiting = false;
    std::string list;
    if (e.xselection.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(s.dpy, id, e.xselection.property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                             &count, &after, &data) == Success &&
          data && format == 8)
        list.assign(reinterpret_cast<const char*>(data), count);
      if (data) XFree(data);
    }
    *paths = PathsOfUriList(list);
    Window child = 0;
    XTranslateCoordinates(s.dpy, s.root, id, drop.rootX, drop.rootY, x, y, &child);
    const bool took = !paths->empty();
    if (drop.version >= 2) SendToSource(s, id, drop, s.xdnd.finished, took ? 1 : 0, took ? static_cast<long>(s.xdnd.actionCopy) : 0);
    drop.source = 0;
    return true;
  }
  if (e.type != ClientMessage) return false;
  const XClientMessageEvent& m = e.xclient;
  const Atom kind = m.message_type;
  if (kind == s.xdnd.enter) {
    drop = DropState{};
    drop.source = static_cast<Window>(m.data.l[0]);
    // The version sits in the top byte: 0x05000001 gives 5.
    drop.version = static_cast<int>(static_cast<unsigned long>(m.data.l[1]) >> 24);
    drop.offersUris = OffersUris(s, m);
    return true;
  }
  // Messages from a source that did not enter are not answered.
  if (static_cast<Window>(m.data.l[0]) != drop.source || !drop.source) {
    // Other client messages, such as a window manager's close request, get false and stay for the
    // caller.
    return kind == s.xdnd.position || kind == s.xdnd.leave || kind == s.xdnd.drop;
  }
  if (kind == s.xdnd.position) {
    // Both coordinates share one word: 0x012C00C8 gives x 300 and y 200.
    drop.rootX = static_cast<int>((static_cast<unsigned long>(m.data.l[2]) >> 16) & 0xFFFF);
    drop.rootY = static_cast<int>(static_cast<unsigned long>(m.data.l[2]) & 0xFFFF);
    SendToSource(s, id, drop, s.xdnd.status, drop.offersUris ? 1 : 0,
                 drop.offersUris ? static_cast<long>(s.xdnd.actionCopy) : 0);
    return true;
  }
  if (kind == s.xdnd.leave) {
    drop = DropState{};
    return true;
  }
  if (kind == s.xdnd.drop) {
    if (!drop.offersUris) {
      SendToSource(s, id, drop, s.xdnd.finished, 0, 0);
      drop = DropState{};
      return true;
    }
    const Time time = drop.version >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime;
    // This only asks; the source writes the list into a property of this window named like the
    // selection, and the SelectionNotify branch reads and deletes it.
    XConvertSelection(s.dpy, s.xdnd.selection, s.xdnd.uriList, s.xdnd.selection, id, time);
    XFlush(s.dpy);
    drop.waiting = true;
    return true;
  }
  return false;
}

}  // namespace platform::x11
