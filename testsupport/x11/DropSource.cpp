/*
 * Plays the source's side of an XDND drag as one blocking exchange. Drop reads the target's
 * version, takes the selection, sends enter and position, and goes on to the drop only after a
 * status that accepts. While it waits for the finish, it answers the target's requests for the
 * data from the same event loop. Pump drives both waits and gives each at most five seconds.
 */
#include "testsupport/x11/DropSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace testsupport {

namespace {

::Display* D(void* p) { return static_cast<::Display*>(p); }

// The atoms are looked up anew for each Drop, since their numbers belong to one server. False as
// the last argument creates a name that the server does not know yet.
struct Atoms {
  Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
  explicit Atoms(::Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        actionCopy(XInternAtom(d, "XdndActionCopy", False)),
        uriList(XInternAtom(d, "text/uri-list", False)) {}
};

// An empty event mask sends the message to the client that created the target window. Format 32
// items travel as longs in Xlib, whatever the size of a long.
void Send(::Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

// Handles events until one makes done answer true; false after 5 s.
bool Pump(::Display* d, const std::function<bool(XEvent&)>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    // The queue is emptied before the poll, because events Xlib has already read no longer make
    // the socket readable. XPending also flushes requests that are still buffered.
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (done(e)) return true;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 50);
  }
  return false;
}

}  // namespace

DropSource::DropSource(const std::string& displayName) {
  ::Display* d = XOpenDisplay(displayName.c_str());
  if (!d) return;
  m_display = d;
  m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XFlush(d);
}

DropSource::~DropSource() {
  if (!m_display) return;
  XDestroyWindow(D(m_display), m_window);
  XCloseDisplay(D(m_display));
}

bool DropSource::Drop(unsigned long target, int rootX, int rootY, const std::string& uriList) {
  if (!m_display) return false;
  ::Display* d = D(m_display);
  const Atoms a(d);
  const long source = static_cast<long>(m_window);
  // A target says it takes drops, and which version it speaks.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  // Xlib hands a format 32 property back as an array of longs, hence the read through Atom.
  // Without the property the version stays 0 and the target is refused below.
  if (XGetWindowProperty(d, target, a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    version = static_cast<long>(*reinterpret_cast<Atom*>(data));
  if (data) XFree(data);
  if (version < 3) return false;
  // The selection is owned before the target hears of the drag, as it may ask for the data from
  // then on.
  XSetSelectionOwner(d, a.selection, m_window, CurrentTime);
  // The top byte carries the version, so version 5 gives 0x05000000. Bit 0 stays clear: the types
  // offered fit the message's own three slots, of which one is used.
  Send(d, target, a.enter, source, std::min(version, 5L) << 24, static_cast<long>(a.uriList), 0, 0);
  // The point is packed with x in the high half: (100, 50) becomes 0x00640032. The mask keeps the
  // sign bits of a negative y out of the x half.
  Send(d, target, a.position, source, 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF), CurrentTime,
       static_cast<long>(a.actionCopy));
  bool accepted = false;
  if (!Pump(d, [&](XEvent& e) {
        if (e.type != ClientMessage || e.xclient.message_type != a.status) return false;
        // Bit 0 of the second item is the target's yes or no to a drop at this point.
        accepted = (e.xclient.data.l[1] & 1) != 0;
        return true;
      }) ||
      !accepted)
    return false;
  Send(d, target, a.drop, source, 0, CurrentTime, 0, 0);
  bool finished = false;
  Pump(d, [&](XEvent& e) {
    if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // A property of None tells the requestor that the conversion was refused. It is replaced
      // only once the list has been written for a text/uri-list request.
      reply.xselection.property = None;
      if (r.target == a.uriList && r.property != None) {
        XChangeProperty(d, r.requestor, r.property, a.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(d, r.requestor, False, NoEventMask, &reply);
      XFlush(d);
      // Serving the data does not end the wait; the target may ask again before it sends its
      // finish.
      return false;
    }
    if (e.type != ClientMessage || e.xclient.message_type != a.finished) return false;
    finished = (e.xclient.data.l[1] & 1) != 0;
    return true;
  });
  return finished;
}

}  // namespace testsupport
