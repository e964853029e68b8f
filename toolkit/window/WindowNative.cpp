// The GUI thread's side of a window: the native window's life, its events as input records, and the
// GUI requests carried out on it.
#include "toolkit/window/WindowNative.h"

#include "framework/foundation/TString.h"
#include "platform/MilliClock.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/regions/Region.h"
#include "toolkit/window/Window.h"

namespace {

using platform::x11::NativeEvent;
using platform::x11::NativeEventKind;

// The virtual keys that change the modifier word.
constexpr int32_t kKeyShift = 0x10;
constexpr int32_t kKeyControl = 0x11;
// The wheel: one key record per twelve units (a tenth of a notch of 120); smaller remainders wait.
constexpr int32_t kWheelStep = 12;
// The period of the capture's timer.
constexpr uint32_t kCaptureTickMs = 100;

uint32_t ButtonBit(int32_t button) {
  static const uint32_t kBits[] = {kInputLeftButton, kInputMiddleButton, kInputRightButton};
  return button >= 0 && button < 3 ? kBits[button] : 0;
}

int32_t DownType(int32_t button) {
  static const int32_t kTypes[] = {kInputLeftDown, kInputMiddleDown, kInputRightDown};
  return kTypes[button];
}

int32_t UpType(int32_t button) {
  static const int32_t kTypes[] = {kInputLeftUp, kInputMiddleUp, kInputRightUp};
  return kTypes[button];
}

}  // namespace

// The capture's timer ends with the native window (DestroyNative), on the GUI thread.
WindowNative::~WindowNative() = default;

void WindowNative::CarryOut(const GuiRequest& r) {
  switch (r.type) {
    case kGuiAdopt:
      Adopt(static_cast<unsigned long>(r.extra));
      break;
    case kGuiCreate:
      Create((m_window->State() & kWindowLayered) != 0);
      break;
    case kGuiDestroy:
      DestroyNative();  // may end the window: nothing after it
      break;
    case kGuiOutline:
      if (m_native) Shape(r.data);
      break;
    case kGuiMove: {
      {
        std::lock_guard<std::mutex> guard(m_window->m_stateLock);
        m_window->m_screen = TPoint{r.x, r.y};
      }
      if (m_native) Move();
      m_window->RecheckDithering();
      break;
    }
    case kGuiShiftOrigin:
      if (m_native) ShiftOrigin(r.x, r.y);
      break;
    case kGuiMinimise:
      if (!m_native) break;
      if (r.data)
        m_native->Minimise();
      else
        m_native->Restore();
      m_window->m_minimised.store(r.data != 0, std::memory_order_release);
      break;
    case kGuiTopmost:
      if (!m_native) break;
      m_native->SetTopmost(r.data != 0);
      m_window->m_topmost.store(r.data != 0, std::memory_order_release);
      break;
    case kGuiRecheckPointer:
      if (m_native && m_active) Send(kInputRecheck, InputRecord{0, r.x, r.y, r.time, m_pointerIn, 0, nullptr});
      break;
    case kGuiDropCaptures:
      if (m_native) m_window->CaptureControl(nullptr, kCaptureDropTemporary, nullptr);
      break;
    case kGuiFocus:
      if (m_native) m_window->CaptureControl(reinterpret_cast<IElement*>(r.data), kCaptureFocus, nullptr);
      break;
    default:
      break;
  }
}

// The native window's life

void WindowNative::Create(bool layered) {
  if (m_native) return;
  platform::x11::Display* display = ToolkitContext::Instance().Loop().Display();
  if (!display) return;
  auto made = platform::x11::NativeWindow::Create(
      *display, layered ? platform::x11::WindowKind::Layered : platform::x11::WindowKind::Plain, this);
  if (made) AttachNative(std::move(made));
}

void WindowNative::Adopt(unsigned long id) {
  if (m_native) return;
  platform::x11::Display* display = ToolkitContext::Instance().Loop().Display();
  if (!display) return;
  auto adopted = platform::x11::NativeWindow::Adopt(*display, id, this);
  if (adopted) AttachNative(std::move(adopted));
}

void WindowNative::AttachNative(std::unique_ptr<platform::x11::NativeWindow> made) {
  // The native window holds the window until it is destroyed.
  m_window->AddRef();
  m_native = std::move(made);
  m_hasNative.store(true, std::memory_order_release);
  m_window->m_handle.store(m_native->Id(), std::memory_order_release);
  {
    std::lock_guard<std::mutex> guard(m_window->m_stateLock);
    m_window->m_target = m_native->Target();
  }
  ApplyTitle();
  ApplyCursor();
  Move();
  Element* root = m_window->Root();
  if (root && (root->RequestedFlags() & kFlagShownRequested)) {
    m_native->Show(true);
    Activate();
  }
}

void WindowNative::DestroyNative() {
  if (!m_native) return;
  Window* window = m_window;
  EndCapture();
  m_active = false;
  m_pointerIn = false;
  if (window) {
    window->m_handle.store(0, std::memory_order_release);
    std::lock_guard<std::mutex> guard(window->m_stateLock);
    window->m_target = platform::x11::TransferTarget{};
  }
  m_native.reset();
  m_hasNative.store(false, std::memory_order_release);
  // The reference the native window held; the last one takes this object with the window.
  if (window) window->Release();
}

// GUI operations on the native window

void WindowNative::Move() {
  TPoint at, origin;
  {
    std::lock_guard<std::mutex> guard(m_window->m_stateLock);
    at = m_window->m_screen;
    origin = m_window->m_origin;
  }
  // The native window's pixels start at the origin's negative: window point (0, 0) sits at the
  // screen position.
  m_native->Move(at.x - origin.x, at.y - origin.y);
}

void WindowNative::Shape(intptr_t data) {
  auto* outline = reinterpret_cast<Region*>(data);
  TPoint origin;
  {
    std::lock_guard<std::mutex> guard(m_window->m_stateLock);
    origin = m_window->m_origin;
  }
  const TRect b = *outline->GetBounds();
  const int32_t width = origin.x + b.right, height = origin.y + b.bottom;
  if (m_native->IsLayered()) {
    m_native->Resize(width, height);
  } else {
    std::vector<platform::x11::ShapeRect> rects;
    outline->CreateNativeRegion(origin.x, origin.y, &rects);
    const bool shrinks = width < m_native->Width() || height < m_native->Height();
    const bool grows = width > m_native->Width() || height > m_native->Height();
    // Only a window that shrinks without growing takes its new shape before its new size, so that
    // no pixel outside the old shape shows in between.
    if (shrinks && !grows) {
      m_native->SetShape(rects);
      m_native->Resize(width, height);
    } else {
      m_native->Resize(width, height);
      m_native->SetShape(rects);
    }
  }
  m_window->RecheckDithering();
}

void WindowNative::ShiftOrigin(int32_t dx, int32_t dy) {
  if (m_native->IsLayered()) return;
  // The origin moved by (-dx, -dy) already: the client area moves by (dx, dy) on the screen and
  // shrinks by as much, so that the window's points stay where they are.
  std::vector<platform::x11::ShapeRect> rects = m_native->Shape();
  for (platform::x11::ShapeRect& r : rects) {
    r.x = static_cast<int16_t>(r.x - dx);
    r.y = static_cast<int16_t>(r.y - dy);
  }
  Move();
  m_native->Resize(m_native->Width() - dx, m_native->Height() - dy);
  m_native->SetShape(rects);
  m_window->RecheckDithering();
}

void WindowNative::ApplyTitle() {
  if (!m_native || !m_window) return;
  TString<char> utf8;
  {
    std::lock_guard<std::mutex> guard(m_window->m_stateLock);
    utf8 = TString<char>(m_window->m_title);
  }
  m_native->SetTitle(std::string(utf8.Chars() ? utf8.Chars() : "", static_cast<size_t>(utf8.Length())));
}

void WindowNative::ApplyCursor() {
  if (!m_native || !m_window) return;
  int32_t kind;
  {
    std::lock_guard<std::mutex> guard(m_window->m_stateLock);
    kind = m_window->m_cursorKind;
  }
  // Until an element asks for another, the window shows the arrow (not the desktop's cursor).
  if (kind < kCursorArrow || kind > kCursorCross) kind = kCursorArrow;
  m_native->SetCursor(static_cast<platform::x11::PointerShape>(kind - kCursorArrow));
}

void WindowNative::BeginCapture() {
  if (!m_native) return;
  m_native->GrabPointer();
  if (!m_captureTimer)
    m_captureTimer = ToolkitContext::Instance().Loop().StartTimer(kCaptureTickMs, [this] { CaptureTick(); });
}

void WindowNative::EndCapture() {
  if (m_captureTimer) {
    ToolkitContext::Instance().Loop().StopTimer(m_captureTimer);
    m_captureTimer = 0;
  }
  if (m_native) m_native->UngrabPointer();
}

void WindowNative::CaptureTick() {
  int32_t x = 0, y = 0;
  if (!m_window || !m_native || !m_active || !m_native->PointerPosition(&x, &y, nullptr)) return;
  const bool inside = m_pointerIn && x >= 0 && y >= 0 && x < m_native->Width() && y < m_native->Height();
  Send(kInputMove, InputRecord{m_modifiers, x, y, platform::MilliClockNow(), inside, 0, nullptr});
}

bool WindowNative::PointerPosition(int32_t* x, int32_t* y) {
  return m_native && m_native->PointerPosition(x, y, nullptr);
}

// Native events as input records

void WindowNative::Send(int32_t type, const InputRecord& record) { m_window->Input(type, record); }

void WindowNative::Activate() {
  if (m_active) return;
  m_active = true;
  int32_t x = 0, y = 0;
  uint32_t modifiers = 0;
  if (m_native->PointerPosition(&x, &y, &modifiers)) m_modifiers = modifiers;
  Send(kInputMove, InputRecord{m_modifiers, x, y, platform::MilliClockNow(), m_pointerIn, 0, nullptr});
}

void WindowNative::Deactivate() {
  if (!m_active) return;
  m_active = false;
  EndCapture();
  m_window->CaptureControl(nullptr, kCaptureReleaseAll, nullptr);
}

void WindowNative::Pointer(int32_t type, const NativeEvent& e) {
  // The event carries the state before it: the pressed button counts from its press on, the
  // released one no longer.
  uint32_t word = e.modifiers;
  if (e.kind == NativeEventKind::ButtonDown) word |= ButtonBit(e.button);
  if (e.kind == NativeEventKind::ButtonUp) word &= ~ButtonBit(e.button);
  m_modifiers = word;
  const bool inside = m_pointerIn && e.x >= 0 && e.y >= 0 && e.x < m_native->Width() && e.y < m_native->Height();
  if (!inside) m_pointerLeft = true;
  Send(type, InputRecord{word, e.x, e.y, platform::MilliClockNow(), inside, 0, nullptr});
}

void WindowNative::Key(const NativeEvent& e, bool down) {
  uint32_t bit = 0;
  if (e.virtualKey == kKeyShift) bit = kInputShift;
  if (e.virtualKey == kKeyControl) bit = kInputControl;
  if (down)
    m_modifiers |= bit;
  else
    m_modifiers &= ~bit;
  const uint32_t now = platform::MilliClockNow();
  if (e.virtualKey)
    Send(down ? kInputKeyDown : kInputKeyUp, InputRecord{m_modifiers, 0, 0, now, true, e.virtualKey, nullptr});
  // Every unit the key typed, so no character is lost or narrowed.
  for (char16_t unit : e.text) Send(kInputCharacter, InputRecord{m_modifiers, 0, 0, now, true, unit, nullptr});
}

void WindowNative::Wheel(const NativeEvent& e) {
  m_modifiers = e.modifiers;
  m_wheelRemainder += e.wheel;
  const uint32_t now = platform::MilliClockNow();
  for (; m_wheelRemainder >= kWheelStep; m_wheelRemainder -= kWheelStep)
    Send(kInputKeyDown, InputRecord{m_modifiers, e.x, e.y, now, m_pointerIn, kWheelAway, nullptr});
  for (; m_wheelRemainder <= -kWheelStep; m_wheelRemainder += kWheelStep)
    Send(kInputKeyDown, InputRecord{m_modifiers, e.x, e.y, now, m_pointerIn, kWheelToward, nullptr});
  // The monitors are enumerated afresh whenever the screen changes; the check reads them as they are.
  m_window->RecheckDithering();
}

void WindowNative::OnNativeEvent(const NativeEvent& e) {
  if (!m_window || !m_native) return;
  switch (e.kind) {
    case NativeEventKind::PointerEntered:
      m_pointerIn = true;
      return;
    case NativeEventKind::PointerLeft:
      m_pointerIn = false;
      // The pointer left for good (no move outside follows without a grab): a move outside the
      // window ends the hover there.
      if (m_active && m_window->HasElements())
        Send(kInputMove, InputRecord{m_modifiers, e.x, e.y, platform::MilliClockNow(), false, 0, nullptr});
      return;
    case NativeEventKind::Exposed:
      m_window->Exposed(TRect{e.x, e.y, e.x + e.width, e.y + e.height});
      return;
    case NativeEventKind::Iconified:
    case NativeEventKind::Restored:
      m_window->m_minimised.store(e.kind == NativeEventKind::Iconified, std::memory_order_release);
      return;
    case NativeEventKind::DisplayChanged:
      m_window->EnumerateMonitors(nullptr);
      m_window->RecheckDithering();
      return;
    default:
      break;
  }
  // Input reaches a window only while it has elements.
  if (!m_window->HasElements()) return;
  switch (e.kind) {
    case NativeEventKind::ButtonDown:
      // A press on an inactive window activates it, takes the focus for it, and counts.
      if (!m_active) {
        Activate();
        m_native->Focus();
      }
      Pointer(DownType(e.button), e);
      break;
    case NativeEventKind::ButtonUp:
      if (m_active) Pointer(UpType(e.button), e);
      break;
    case NativeEventKind::Motion:
      if (m_active) Pointer(kInputMove, e);
      break;
    case NativeEventKind::Wheel:
      Wheel(e);
      break;
    case NativeEventKind::KeyDown:
    case NativeEventKind::KeyUp:
      Key(e, e.kind == NativeEventKind::KeyDown);
      break;
    case NativeEventKind::FocusGained:
      Activate();
      break;
    case NativeEventKind::FocusLost:
      Deactivate();
      break;
    case NativeEventKind::CloseAsked:
      m_window->SendClose();
      break;
    case NativeEventKind::FilesDropped: {
      TArray<TString<unsigned short>> files;
      for (const std::string& path : e.paths)
        files.Append(TString<unsigned short>(TString<char>(path.c_str(), static_cast<int>(path.size()))));
      Send(kInputFilesDropped, InputRecord{m_modifiers, e.x, e.y, platform::MilliClockNow(), true, 0, &files});
      break;
    }
    default:
      break;
  }
}
