// A layered window's frame on the screen: our transfer of a 640 x 480 surface (premultiplied into
// the shared image, XShmPutImage, and the wait until the server has read it) beside the reference,
// a plain XShmPutImage of pixels premultiplied beforehand with the same wait, into the same window
// of a private server in the same run. The premultiplication alone is the third figure.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/x11/Display.h"
#include "platform/x11/ImageTransfer.h"
#include "platform/x11/NativeWindow.h"
#include "platform/x11/PixelConvert.h"
#include "testsupport/x11/XvfbServer.h"

namespace {

using platform::x11::ConvertPixels;
using platform::x11::ImageTransfer;
using platform::x11::NativeEvent;
using platform::x11::NativeEventSink;
using platform::x11::NativeWindow;
using platform::x11::PixelFormat;
using platform::x11::PixelRect;
using platform::x11::SourcePixels;
using platform::x11::TransferTarget;
using platform::x11::WindowKind;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Quiet final : NativeEventSink {
  void OnNativeEvent(const NativeEvent&) override {}
};

// One server, one layered window of the frame's size, and a surface's worth of straight ARGB.
struct Bench {
  testsupport::XvfbServer server;
  std::unique_ptr<platform::x11::Display> display;
  Quiet sink;
  std::unique_ptr<NativeWindow> window;
  std::vector<uint32_t> pixels;
  bool ready = false;

  Bench() {
    if (!server.Start(kWidth, kHeight, 24)) return;
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    display = platform::x11::Display::Open();
    if (!display) return;
    window = NativeWindow::Create(*display, WindowKind::Layered, &sink);
    if (!window) return;
    window->Resize(kWidth, kHeight);
    window->Show(false);
    display->Sync();
    pixels.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[static_cast<size_t>(y) * kWidth + x] =
            static_cast<uint32_t>((x * 255 / kWidth) << 24 | (y * 255 / kHeight) << 16 | 0x8040);
    ready = true;
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void BM_OurTransfer(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ready) return state.SkipWithError("no server");
  auto transfer = ImageTransfer::Open(b.window->Target());
  if (!transfer || !transfer->UsesSharedMemory()) return state.SkipWithError("no shared-memory transfer");
  const PixelRect all{0, 0, kWidth, kHeight};
  for (auto _ : state) transfer->Put(SourcePixels{b.pixels.data(), kWidth, kHeight, kWidth}, &all, 1);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_OurTransfer)->Unit(benchmark::kMillisecond);

// The reference: the ready pixels sit in a shared image already; only the put and the wait.
void BM_ReferencePlainShmPut(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ready) return state.SkipWithError("no server");
  const TransferTarget target = b.window->Target();
  ::Display* dpy = XOpenDisplay(target.server.c_str());
  XVisualInfo wanted{};
  wanted.visualid = target.visual;
  int count = 0;
  XVisualInfo* info = XGetVisualInfo(dpy, VisualIDMask, &wanted, &count);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(dpy, info->visual, 32, ZPixmap, nullptr, &shm, kWidth, kHeight);
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = True;
  XShmAttach(dpy, &shm);
  XSync(dpy, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  ConvertPixels(b.pixels.data(), kWidth, reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line, kWidth,
                kHeight, PixelFormat{32, 0xFF0000, 0xFF00, 0xFF, true});
  GC gc = XCreateGC(dpy, target.window, 0, nullptr);
  for (auto _ : state) {
    XShmPutImage(dpy, target.window, gc, image, 0, 0, 0, 0, kWidth, kHeight, False);
    XSync(dpy, False);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  XFreeGC(dpy, gc);
  XShmDetach(dpy, &shm);
  XSync(dpy, False);
  shmdt(shm.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  XFree(info);
  XCloseDisplay(dpy);
}
BENCHMARK(BM_ReferencePlainShmPut)->Unit(benchmark::kMillisecond);

void BM_PremultiplyOnly(benchmark::State& state) {
  Bench& b = TheBench();
  if (!b.ready) return state.SkipWithError("no server");
  std::vector<uint32_t> out(b.pixels.size());
  for (auto _ : state) {
    ConvertPixels(b.pixels.data(), kWidth, reinterpret_cast<uint8_t*>(out.data()), kWidth * 4, kWidth, kHeight,
                  PixelFormat{32, 0xFF0000, 0xFF00, 0xFF, true});
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PremultiplyOnly)->Unit(benchmark::kMillisecond);

}  // namespace
