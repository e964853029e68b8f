#include "platform/x11/ImageTransfer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/Connection.h"

namespace platform::x11 {

struct ImageTransfer::State {
  ::Display* dpy = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  PixelFormat format{};
  bool shmAvailable = false;
  // The image pixels are converted into: shared with the server, or our own memory.
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
  // Shared puts the server has not yet said it read (each asks for a completion event): the image
  // is not written again before they are answered.
  int completionType = -1;
  int unread = 0;
};

namespace {

Visual* FindVisual(::Display* dpy, unsigned long id, int depth, XVisualInfo* info) {
  XVisualInfo wanted{};
  wanted.visualid = id;
  wanted.depth = depth;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(dpy, VisualIDMask | VisualDepthMask, &wanted, &count);
  if (!found) return nullptr;
  *info = found[0];
  XFree(found);
  return info->visual;
}

// Waits until the server has read the shared image for every put sent. Puts are flushed without a
// round trip; by the next frame their completions have mostly arrived, and only when one has not
// does this wait for the server. A put that failed (its window destroyed) sends no completion:
// once the round trip is answered, whatever did not come never will.
void AwaitReading(ImageTransfer::State& s) {
  XEvent event;
  while (s.unread > 0 && XCheckTypedEvent(s.dpy, s.completionType, &event)) --s.unread;
  if (s.unread <= 0) return;
  XSync(s.dpy, False);
  while (XCheckTypedEvent(s.dpy, s.completionType, &event)) {
  }
  s.unread = 0;
}

void FreeImage(ImageTransfer::State& s) {
  if (!s.image) return;
  if (s.shared) {
    AwaitReading(s);
    XShmDetach(s.dpy, &s.shm);
    XSync(s.dpy, False);
    shmdt(s.shm.shmaddr);
    s.image->data = nullptr;
  }
  XDestroyImage(s.image);
  s.image = nullptr;
  s.shared = false;
}

// An image the server reads from shared memory; null when the server cannot reach the segment (a
// remote server) or the system gives none.
XImage* MakeSharedImage(ImageTransfer::State& s, int width, int height) {
  XImage* image = XShmCreateImage(s.dpy, s.visual, static_cast<unsigned>(s.depth), ZPixmap, nullptr, &s.shm,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image) return nullptr;
  size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  s.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s.shm.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  s.shm.shmaddr = image->data = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
  s.shm.readOnly = True;
  bool attached = false;
  if (s.shm.shmaddr != reinterpret_cast<char*>(-1)) {
    ErrorTrap trap(s.dpy);
    XShmAttach(s.dpy, &s.shm);
    attached = trap.Succeeded();
  }
  // Marked for removal at once: the segment goes when the last side lets go, even after a crash.
  shmctl(s.shm.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (s.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.shm.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

XImage* MakePlainImage(ImageTransfer::State& s, int width, int height) {
  XImage* image = XCreateImage(s.dpy, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) return nullptr;
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  // The words are written in this machine's order; Xlib reorders them for a server of the other.
  image->byte_order = LSBFirst;
  return image;
}

// An image at least the size of the source; it only grows.
bool EnsureImage(ImageTransfer::State& s, int width, int height) {
  if (s.image && s.image->width >= width && s.image->height >= height) return true;
  if (s.image) {
    width = std::max(width, s.image->width);
    height = std::max(height, s.image->height);
  }
  FreeImage(s);
  if (s.shmAvailable) {
    s.image = MakeSharedImage(s, width, height);
    s.shared = s.image != nullptr;
    if (!s.shared) s.shmAvailable = false;  // refused once, refused for good
  }
  if (!s.image) s.image = MakePlainImage(s, width, height);
  return s.image != nullptr;
}

}  // namespace

std::unique_ptr<ImageTransfer> ImageTransfer::Open(const TransferTarget& target, const TransferOptions& options) {
  auto s = std::make_unique<State>();
  s->dpy = OpenConnection(target.server.c_str());
  if (!s->dpy) return nullptr;
  auto transfer = std::unique_ptr<ImageTransfer>(new ImageTransfer(std::move(s)));
  State& st = *transfer->m_state;
  XVisualInfo info{};
  st.window = target.window;
  st.depth = target.depth;
  st.visual = FindVisual(st.dpy, target.visual, target.depth, &info);
  int bpp = BitsPerPixelOf(st.dpy, target.depth);
  const bool served = bpp == 16 || bpp == 32 || (options.callerConverts && bpp == 24);
  if (!st.visual || info.c_class != TrueColor || !served) return nullptr;
  st.format = PixelFormat{bpp, static_cast<uint32_t>(info.red_mask), static_cast<uint32_t>(info.green_mask),
                          static_cast<uint32_t>(info.blue_mask), target.argb};
  ErrorTrap trap(st.dpy);
  st.gc = XCreateGC(st.dpy, st.window, 0, nullptr);
  if (!trap.Succeeded()) return nullptr;
  // Shared memory serves a server on this machine that stores words in this machine's order.
  st.shmAvailable = options.sharedMemory && XShmQueryExtension(st.dpy) && ImageByteOrder(st.dpy) == LSBFirst;
  if (st.shmAvailable) st.completionType = XShmGetEventBase(st.dpy) + ShmCompletion;
  return transfer;
}

ImageTransfer::ImageTransfer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

ImageTransfer::~ImageTransfer() {
  State& s = *m_state;
  FreeImage(s);
  if (s.gc) XFreeGC(s.dpy, s.gc);
  XCloseDisplay(s.dpy);
}

bool ImageTransfer::UsesSharedMemory() const { return m_state->image ? m_state->shared : m_state->shmAvailable; }

const PixelFormat& ImageTransfer::Format() const { return m_state->format; }

namespace {

// Below this many bytes an update travels in the request: copying it costs less than asking for the
// shared segment's completion and reading it back before the image is written again.
constexpr int64_t kSharedFromBytes = 64 * 1024;

// Puts the image's rectangle (within the image) at the same place of the window.

void PutRect(ImageTransfer::State& s, const PixelRect& r, bool viaShared) {
  const unsigned w = static_cast<unsigned>(r.right - r.left), h = static_cast<unsigned>(r.bottom - r.top);
  if (viaShared) {
    XShmPutImage(s.dpy, s.window, s.gc, s.image, r.left, r.top, r.left, r.top, w, h, True);
    ++s.unread;
  } else {
    // Xlib copies the pixels into the request: the image is free again at once.
    XPutImage(s.dpy, s.window, s.gc, s.image, r.left, r.top, r.left, r.top, w, h);
  }
}

}  // namespace

bool ImageTransfer::Put(const SourcePixels& source, const PixelRect* rects, int32_t count) {
  State& s = *m_state;
  if (!source.pixels || source.width <= 0 || source.height <= 0 || !EnsureImage(s, source.width, source.height))
    return false;
  AwaitReading(s);
  const int bytesPerPixel = s.format.bitsPerPixel / 8;
  int64_t bytes = 0;
  for (int32_t i = 0; i < count; ++i)
    bytes += int64_t{std::max(0, rects[i].right - rects[i].left)} * std::max(0, rects[i].bottom - rects[i].top) *
             bytesPerPixel;
  const bool viaShared = s.shared && bytes >= kSharedFromBytes;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    PixelRect r{std::max(rects[i].left, 0), std::max(rects[i].top, 0), std::min(rects[i].right, source.width),
                std::min(rects[i].bottom, source.height)};
    if (r.left >= r.right || r.top >= r.bottom) continue;
    const int w = r.right - r.left, h = r.bottom - r.top;
    uint8_t* dest = reinterpret_cast<uint8_t*>(s.image->data) + static_cast<int64_t>(r.top) * s.image->bytes_per_line +
                    static_cast<int64_t>(r.left) * bytesPerPixel;
    if (!ConvertPixels(source.pixels + r.top * source.pitch + r.left, source.pitch, dest, s.image->bytes_per_line, w,
                       h, s.format))
      return false;
    PutRect(s, r, viaShared);
    any = true;
  }
  // On the wire now, without waiting for an answer nothing here needs.
  if (any) XFlush(s.dpy);
  return any;
}

bool ImageTransfer::Buffer(int32_t width, int32_t height, ServerBuffer* out) {
  State& s = *m_state;
  if (width <= 0 || height <= 0 || !EnsureImage(s, width, height)) return false;
  AwaitReading(s);
  *out = ServerBuffer{reinterpret_cast<uint8_t*>(s.image->data), s.image->bytes_per_line, s.image->width,
                      s.image->height};
  return true;
}

bool ImageTransfer::PutBuffer(const PixelRect& rect) {
  State& s = *m_state;
  if (!s.image) return false;
  const PixelRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, s.image->width),
                    std::min(rect.bottom, s.image->height)};
  if (r.left >= r.right || r.top >= r.bottom) return false;
  PutRect(s, r, s.shared);
  XFlush(s.dpy);
  return true;
}

}  // namespace platform::x11
