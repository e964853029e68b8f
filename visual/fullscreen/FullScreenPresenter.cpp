/*
 * Puts a work surface on a monitor by way of a full-screen window, a pixel converter and an image
 * transfer. Open creates the three, Cover sets the rectangle that fixes the output size, and
 * Present converts the surface straight into the transfer's buffer and sends it. PutAgain sends
 * that buffer once more without converting.
 */
#include "visual/fullscreen/FullScreenPresenter.h"

#include "surface/ISurface.h"

namespace visual {

namespace {

constexpr char kWindowTitle[] = "FullscreenWindow";

PixelLayout LayoutOf(const platform::x11::ScreenFormat& f) {
  return PixelLayout{f.bitsPerPixel, f.redMask, f.greenMask, f.blueMask, f.trueColour};
}

int32_t Width(const platform::x11::ScreenRect& r) { return r.right - r.left; }
int32_t Height(const platform::x11::ScreenRect& r) { return r.bottom - r.top; }

}  // namespace

std::unique_ptr<FullScreenPresenter> FullScreenPresenter::Open(bool plainTransfer) {
  auto window = platform::x11::FullScreenWindow::Create(nullptr, kWindowTitle);
  if (!window) return nullptr;
  const platform::x11::ScreenFormat format = window->Format();
  std::unique_ptr<FullScreenPresenter> presenter(new FullScreenPresenter(std::move(window), LayoutOf(format)));
  // For a pixel layout the converter cannot write, no transfer is opened, yet the presenter is
  // still returned: its window can go on delivering events. Null means only that there is no
  // window.
  if (presenter->m_converter.Code() != kPixelsUnsupported) {
    platform::x11::TransferOptions options;
    options.sharedMemory = !plainTransfer;
    options.callerConverts = true;
    presenter->m_transfer = platform::x11::ImageTransfer::Open(presenter->m_window->Target(), options);
  }
  return presenter;
}

FullScreenPresenter::FullScreenPresenter(std::unique_ptr<platform::x11::FullScreenWindow> window,
                                         const PixelLayout& layout)
    : m_window(std::move(window)), m_converter(layout), m_bitsPerPixel(layout.bitsPerPixel) {}

void FullScreenPresenter::Cover(const platform::x11::ScreenRect& monitor) {
  m_monitor = monitor;
  m_window->Cover(monitor);
  if (Active()) m_window->HidePointer(true);
}

// False means that nothing new was shown. The picture is converted to the monitor's size, whatever
// the size of the work surface.
bool FullScreenPresenter::Present(ISurface* work) {
  const int32_t width = Width(m_monitor), height = Height(m_monitor);
  if (!Active() || !work || width <= 0 || height <= 0) return false;
  platform::x11::ServerBuffer buffer{};
  if (!m_transfer->Buffer(width, height, &buffer)) return false;
  SurfaceLockInfo pixels{};
  if (!work->Lock(&pixels, kSurfaceRead)) return false;
  const bool readable = pixels.bitsPerPixel == 32 && pixels.pixels;
  if (readable)
    m_converter.Picture(PictureIn{static_cast<const uint32_t*>(pixels.pixels), pixels.width, pixels.height,
                                  pixels.pitch},
                        PictureOut{buffer.bytes, width, height, buffer.pitchBytes});
  // Unlocked for an unreadable surface as well, and before the transfer, so the lock lasts only as
  // long as the conversion.
  work->Unlock(&pixels, kSurfaceRead);
  if (!readable) return false;
  m_presented = m_transfer->PutBuffer(platform::x11::PixelRect{0, 0, width, height});
  return m_presented;
}

// Does nothing until a Present has succeeded, since the buffer holds no sent picture before that.
bool FullScreenPresenter::PutAgain() {
  return m_presented && m_transfer->PutBuffer(platform::x11::PixelRect{0, 0, Width(m_monitor), Height(m_monitor)});
}

}  // namespace visual
