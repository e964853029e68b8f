#include "zb2_stub_exe/Splash.h"

#include "platform/Deadline.h"
#include "platform/Socket.h"
#include "platform/Wait.h"
#include "platform/x11/SplashWindow.h"

namespace {

constexpr const char* kSplashTitle = "Zimbrel2";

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
  std::unique_ptr<platform::x11::SplashWindow> window = platform::x11::SplashWindow::Open(
      splash->m_picture.rgb, splash->m_picture.width, splash->m_picture.height, kSplashTitle);
  splash->m_shown = window != nullptr;
  splash->m_opened.Set();
  if (!window) return 0;
  // Until the launcher hides it, the user clicks it, or its time is up.
  platform::Deadline deadline(kSplashTimeoutMs);
  for (;;) {
    if (window->ProcessEvents() == platform::x11::SplashInput::Clicked) return 0;
    if (platform::WaitSocket(window->Fd(), platform::SocketWaitFor::Readable, &splash->m_stop,
                             deadline.RemainingMs()) != platform::SocketWait::Ready)
      return 0;
  }
}
