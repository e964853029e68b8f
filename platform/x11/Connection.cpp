#include "platform/x11/Connection.h"

#include <mutex>
#include <vector>

namespace platform::x11 {

namespace {

// The last failed request of each connection that had one: the handler runs inside Xlib (with the
// connection's own lock held), so it only records.
struct ErrorRecord {
  ::Display* dpy;
  unsigned long serial;
};

std::mutex& RecordLock() {
  static std::mutex lock;
  return lock;
}

std::vector<ErrorRecord>& Records() {
  static std::vector<ErrorRecord> records;
  return records;
}

int KeepError(::Display* dpy, XErrorEvent* error) {
  std::lock_guard<std::mutex> guard(RecordLock());
  for (ErrorRecord& r : Records()) {
    if (r.dpy != dpy) continue;
    r.serial = error->serial;
    return 0;
  }
  Records().push_back(ErrorRecord{dpy, error->serial});
  return 0;
}

// The serial of the connection's last failed request, 0 when none failed.
unsigned long LastFailed(::Display* dpy) {
  std::lock_guard<std::mutex> guard(RecordLock());
  for (const ErrorRecord& r : Records())
    if (r.dpy == dpy) return r.serial;
  return 0;
}

void Forget(::Display* dpy) {
  std::lock_guard<std::mutex> guard(RecordLock());
  auto& records = Records();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].dpy != dpy) continue;
    records.erase(records.begin() + static_cast<long>(i));
    return;
  }
}

}  // namespace

::Display* OpenConnection(const char* name) {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    // Xlib's own handler ends the process on any error; a window destroyed under a pending request
    // or a shared-memory segment the server cannot reach is not a reason to.
    XSetErrorHandler(&KeepError);
  });
  ::Display* dpy = XOpenDisplay(name);
  // A new connection may reuse the address of a closed one: its records start clean.
  if (dpy) Forget(dpy);
  return dpy;
}

ErrorTrap::ErrorTrap(::Display* dpy) : m_dpy(dpy), m_first(NextRequest(dpy)) {}

bool ErrorTrap::Succeeded() {
  XSync(m_dpy, False);
  unsigned long failed = LastFailed(m_dpy);
  return failed == 0 || failed < m_first;
}

int BitsPerPixelOf(::Display* dpy, int depth) {
  int count = 0, bpp = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy, &count)) {
    for (int i = 0; i < count; ++i)
      if (f[i].depth == depth) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  return bpp;
}

}  // namespace platform::x11
