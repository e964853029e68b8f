// FullScreenPresenter: where a full-screen visual's frames go: its window covering one monitor
// (platform/x11/FullScreenWindow.h) and the transfer of its pixels, converted into the screen's
// form (PixelFormats.h) and stretched over the whole monitor.
//
// Open makes the window (small, shown, with the keyboard) and sets up the presentation when the
// screen's pixels have a form a converter writes: the presenter is then active. A presenter that
// is not active presents nothing, but its window still takes keys.
//
// The pixels travel through the server's shared memory, or through the plain request when asked
// (the setting "useGDI") or when the server shares none.
//
// Threading: one thread at a time (the output's thread; a benchmark's).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/x11/FullScreenWindow.h"
#include "platform/x11/ImageTransfer.h"
#include "visual/fullscreen/PixelFormats.h"

class ISurface;

namespace visual {

class FullScreenPresenter {
 public:
  // Null when the window cannot be made ($DISPLAY names no server that takes it).
  static std::unique_ptr<FullScreenPresenter> Open(bool plainTransfer);
  FullScreenPresenter(const FullScreenPresenter&) = delete;
  FullScreenPresenter& operator=(const FullScreenPresenter&) = delete;

  platform::x11::FullScreenWindow& Window() { return *m_window; }
  bool Active() const { return m_transfer != nullptr; }
  // The screen's bits per pixel and the converter's format code (0 when not active).
  int32_t BitsPerPixel() const { return m_bitsPerPixel; }
  int32_t FormatCode() const { return Active() ? m_converter.Code() : kPixelsUnsupported; }
  bool UsesSharedMemory() const { return m_transfer && m_transfer->UsesSharedMemory(); }

  // The window covers the monitor (and, active, hides the pointer over it); frames go over all of it.
  void Cover(const platform::x11::ScreenRect& monitor);
  // Puts the surface's clip area, stretched over the monitor, on the screen; false when not active,
  // before Cover, or when the surface cannot be read.
  bool Present(ISurface* work);
  // Puts what the last Present converted once more, without converting (what the transfer alone
  // costs); false when nothing was presented yet.
  bool PutAgain();

 private:
  FullScreenPresenter(std::unique_ptr<platform::x11::FullScreenWindow> window, const PixelLayout& layout);

  std::unique_ptr<platform::x11::FullScreenWindow> m_window;
  PixelConverter m_converter;
  int32_t m_bitsPerPixel;
  std::unique_ptr<platform::x11::ImageTransfer> m_transfer;
  platform::x11::ScreenRect m_monitor{0, 0, 0, 0};
  bool m_presented = false;
};

}  // namespace visual
