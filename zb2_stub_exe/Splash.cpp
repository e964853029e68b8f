#include "zb2_stub_exe/Splash.h"

#include "platform/Deadline.h"
#include "platform/Wait.h"
#include "platform/x11/Display.h"
#include "platform/x11/ImageTransfer.h"
#include "platform/x11/NativeWindow.h"

namespace {

constexpr const char* kSplashTitle = "Zimbrel2";
// How long the window may take to be shown before the start goes on (the picture follows when the
// server exposes it).
constexpr uint32_t kFirstPaintMs = 2000;

// The window of the picture on the splash thread's own connection: it paints what the server
// exposes and hears the click that takes it down.
class SplashWindow final : public platform::x11::NativeEventSink {
 public:
  explicit SplashWindow(const SplashPicture& picture) : m_width(picture.width), m_height(picture.height) {
    m_pixels.reserve(picture.rgb.size() / 3);
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
      m_pixels.push_back(0xFF000000u | uint32_t(picture.rgb[i]) << 16 | uint32_t(picture.rgb[i + 1]) << 8 |
                         picture.rgb[i + 2]);
  }

  // The window centred on the work area, above the others, shown and painted; false without a
  // display.
  bool Open() {
    m_display = platform::x11::Display::Open();
    if (!m_display) return false;
    m_window = platform::x11::NativeWindow::Create(*m_display, platform::x11::WindowKind::Plain, this);
    if (!m_window) return false;
    m_transfer = platform::x11::ImageTransfer::Open(m_window->Target());
    if (!m_transfer) return false;
    const platform::x11::ScreenRect area = m_display->WorkArea();
    m_window->Resize(m_width, m_height);
    m_window->Move(area.left + (area.right - area.left) / 2 - m_width / 2,
                   area.top + (area.bottom - area.top) / 2 - m_height / 2);
    m_window->SetTitle(kSplashTitle);
    m_window->Show(false);
    m_window->SetTopmost(true);
    platform::Deadline deadline(kFirstPaintMs);
    while (!m_painted && m_display->Wait(nullptr, deadline.RemainingMs()) && m_display->ProcessEvents()) {
    }
    return true;
  }

  // Until stop is set, the user clicks it, or the time is up.
  void Serve(platform::Waitable& stop, uint32_t timeoutMs) {
    platform::Deadline deadline(timeoutMs);
    while (!m_clicked && !deadline.Expired()) {
      m_display->Wait(&stop, deadline.RemainingMs());
      if (platform::WaitOne(stop, 0) || !m_display->ProcessEvents()) return;
    }
  }

  void OnNativeEvent(const platform::x11::NativeEvent& e) override {
    using platform::x11::NativeEventKind;
    if (e.kind == NativeEventKind::Exposed) {
      const platform::x11::SourcePixels source{m_pixels.data(), m_width, m_height, m_width};
      const platform::x11::PixelRect rect{e.x, e.y, e.x + e.width, e.y + e.height};
      m_painted |= m_transfer->Put(source, &rect, 1);
    } else if (e.kind == NativeEventKind::ButtonUp && e.button == 0 && e.x >= 0 && e.y >= 0 && e.x < m_width &&
               e.y < m_height) {
      m_clicked = true;
    }
  }

 private:
  int32_t m_width, m_height;
  std::vector<uint32_t> m_pixels;
  // Made in this order, gone in the reverse one: the window before its connection.
  std::unique_ptr<platform::x11::Display> m_display;
  std::unique_ptr<platform::x11::NativeWindow> m_window;
  std::unique_ptr<platform::x11::ImageTransfer> m_transfer;
  bool m_painted = false;
  bool m_clicked = false;
};

}  // namespace

bool Splash::Show(const std::string& picturePath) {
  if (m_thread || !LoadSplashPicture(picturePath, &m_picture)) return false;
  m_stop.Reset();
  m_opened.Reset();
  m_shown = false;
  m_thread = platform::Thread::Start(&Main, this);
  if (!m_thread) return false;
  // The window is up (or known to fail) before the loading it stands for begins; a server that does
  // not answer in time does not hold the start up.
  platform::Waitable* handles[] = {&m_opened, m_thread.get()};
  return platform::WaitAny(handles, 2, kSplashOpenMs) == 0 && m_shown;
}

void Splash::Hide() {
  if (!m_thread) return;
  m_stop.Set();
  m_thread->Join();
  m_thread.reset();
}

unsigned Splash::Main(void* self) {
  auto* splash = static_cast<Splash*>(self);
  SplashWindow window(splash->m_picture);
  splash->m_shown = window.Open();
  splash->m_opened.Set();
  if (splash->m_shown) window.Serve(splash->m_stop, kSplashTimeoutMs);
  return 0;
}
