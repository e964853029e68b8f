#include "gui/windows/StatusBarWindow.h"

#include <cmath>

#include "core/mediacore/IMediaCore.h"
#include "core/services/ITicker.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/PlayerElements.h"
#include "ioworks/xml/IXmlElement.h"
#include "platform/Time.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlWindowDefinition.h"

namespace gui {

namespace {

// {4C2E7B90-3A1D-4F6E-8B52-9D0A1C3E5F71}: the kind itself, found through its window's host.
constexpr Guid IID_StatusBarWindowKind = {0x4C2E7B90, 0x3A1D, 0x4F6E, {0x8B, 0x52, 0x9D, 0x0A, 0x1C, 0x3E, 0x5F, 0x71}};

constexpr uint32_t kTextPixelFlags = 0x1000F;
constexpr uint32_t kTextAlphaFlags = 0x1100;
constexpr uint32_t kAllStates = 7;
// The layout's alignment bits, and right alignment.
constexpr int32_t kAlignmentBits = 0x1F;
constexpr int32_t kAlignRight = 1;

TRect Moved(const TRect& r, const TRect& offsets) {
  return TRect{r.left + offsets.left, r.top + offsets.top, r.right + offsets.right, r.bottom + offsets.bottom};
}

TRect ReadRect(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interface) {
  const Text text = ElementAttribute(element, name);
  TRectF r{0, 0, 0, 0};
  if (text.IsEmpty() || interface->FindRect(text.Chars(), &r) < 0) return TRect{0, 0, 0, 0};
  return TRect{int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

int32_t ReadInteger(IXmlElement* element, const char* name, int32_t fallback) {
  const Text text = ElementAttribute(element, name);
  int32_t value = fallback;
  if (text.IsEmpty() || ReadTextLong(text, &value) <= 0) return fallback;
  return value;
}

QorPtr<IZmlImageStyle> ReadStyle(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interface) {
  const Text text = ElementAttribute(element, name);
  QorPtr<IZmlImageStyle> style;
  if (text.IsEmpty() || interface->FindImageStyle(text.Chars(), reinterpret_cast<IZmlImageStyle**>(style.Out())) != kOk)
    style.Reset();
  return style;
}

void DrawStyle(IZmlImageStyle* style, ISurface* target, const TRect& rect) {
  if (!style || rect.right <= rect.left || rect.bottom <= rect.top) return;
  style->Draw(&rect, target, kAllStates, &kZmlPlainDrawState, 1.0f);
}

}  // namespace

StatusBarWindow::StatusBarWindow(IQorObject* outer) : ElementBase(&IID_Element, outer) {}

StatusBarWindow::~StatusBarWindow() {
  Leave();
  if (m_hub) m_hub->SetListener(this, false);
  if (m_ticker) m_ticker->SetClient(this, false);
}

IElement* StatusBarWindow::Make(IExtensionHost* host) {
  void* out = nullptr;
  if (HandOutElement<StatusBarWindow, IElement>(&out, static_cast<IQorObject*>(host)) != kOk) return nullptr;
  return static_cast<IElement*>(out);
}

StatusBarWindow* StatusBarWindow::From(IElement* window) {
  void* face = nullptr;
  if (!window || window->QueryInterface(IID_StatusBarWindowKind, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<StatusBarWindow*>(face);
}

void* StatusBarWindow::GetInterface(const Guid& iid) {
  if (iid == IID_StatusBarWindowKind) return this;
  return ElementBase::GetInterface(iid);
}

bool StatusBarWindow::Configure(IElement* window, IZmlWindowDefinition* definition,
                                IZmlInterfaceDefinition* interface) {
  StatusBarWindow* self = From(window);
  if (!self) return false;
  ParseOptions options;
  interface->GetParseOptions(options);
  self->m_font = options.defaultFont;
  IXmlElement* element = definition ? definition->GetPropertyElement() : nullptr;
  if (element) {
    const Text mode = ElementAttribute(element, "scroll_mode");
    int32_t parsed = 0;
    if (!mode.IsEmpty() && interface->ParseScrollMode(mode.Chars(), &parsed) >= 0) self->m_scrollMode = uint32_t(parsed);
    const int32_t speed = std::abs(ReadInteger(element, "scroll_speed", 10));
    self->m_scrollSpeed = speed == 0 ? 1 : speed;
    self->m_pauseDelay = uint32_t(ReadInteger(element, "pause_delay", 0));
    self->m_whitespace = ReadInteger(element, "whitespace", 0);
    self->m_textOffsets = ReadRect(element, "rect_status_offset", interface);
    self->m_progressOffsets = ReadRect(element, "rect_progress_offset", interface);
    const Text colour = ElementAttribute(element, "font_color");
    uint32_t argb = 0;
    if (!colour.IsEmpty() && interface->FindColor(colour.Chars(), &argb) >= 0) self->m_colour = argb;
    const Text layout = ElementAttribute(element, "font_justification");
    int32_t flags = 0;
    if (!layout.IsEmpty() && interface->ParseTextLayout(layout.Chars(), &flags) >= 0) self->m_layout = flags;
    const Text style = ElementAttribute(element, "font_style");
    if (!style.IsEmpty() && interface->GetFont(style.Chars(), &options.defaultFont, &self->m_font) < 0)
      self->m_font = options.defaultFont;
    self->m_fill = ReadStyle(element, "progress_fill", interface);
    self->m_empty = ReadStyle(element, "progress_empty", interface);
  }
  // The program's status hub (none before the application has started) and the ticker.
  QorPtr<IQuarnGui> gui;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) == kOk && gui &&
      !self->m_hub && gui->QueryInterface(IID_StatusListener, self->m_hub.Out(), true, nullptr) == kOk && self->m_hub)
    self->m_hub->SetListener(self, true);
  if (!self->m_ticker &&
      QorClient::CreateInstance(CLSID_MediaCore, IID_Ticker, self->m_ticker.Out(), nullptr) == kOk && self->m_ticker)
    self->m_ticker->SetClient(self, true);
  return true;
}

int32_t StatusBarWindow::Notify(int32_t code, intptr_t value) {
  if (code == kNotifyInserted) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_attached = true;
    }
    if (m_hub) m_hub->SendLast(this);
  }
  if (code == kNotifyAttached && !m_topListener) {
    QorPtr<IStatusListener> listener = TopStatusListener(static_cast<IElement*>(this));
    if (listener && listener.Get() != m_hub.Get() && listener->SetListener(this, true) == kOk) m_topListener = listener;
  }
  if (code == kNotifyDetached) Leave();
  return ElementBase::Notify(code, value);
}

void StatusBarWindow::Leave() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_attached = false;
  }
  if (m_topListener) m_topListener->SetListener(this, false);
  m_topListener.Reset();
  if (m_hub) m_hub->SetListener(this, false);
  m_hub.Reset();
  if (m_ticker) m_ticker->SetClient(this, false);
  m_ticker.Reset();
}

void StatusBarWindow::OnStatus(const StatusRecord& record, int32_t) {
  Offer(StatusMessage::From(record), platform::TickCount());
}

void StatusBarWindow::Tick() { TickAt(platform::TickCount()); }

void StatusBarWindow::Offer(const StatusMessage& message, uint32_t nowMs) {
  bool changed;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    changed = m_messages.Offer(message, nowMs) && m_attached;
  }
  if (changed) Redraw();
}

void StatusBarWindow::TickAt(uint32_t nowMs) {
  bool changed;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    changed = m_messages.Tick(nowMs) && m_attached;
  }
  if (changed) Redraw();
}

StatusMessage StatusBarWindow::Showing() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_messages.Showing();
}

void StatusBarWindow::Redraw() { HandleEvent(kEventInvalidate, 0, 0, nullptr, nullptr, 0, 0); }

QorPtr<IFont> StatusBarWindow::Font() {
  QorPtr<IFontManager> fonts;
  IFont* font = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, fonts.Out(), nullptr) != kOk || !fonts ||
      !fonts->GetFont(&m_font, &font))
    return QorPtr<IFont>();
  return QorPtr<IFont>(font);
}

bool StatusBarWindow::Draw(ISurface* target, const DrawContext* context) {
  const StatusMessage message = Showing();
  QorPtr<IFont> font = Font();
  if (target && font) {
    TPoint size{0, 0};
    QueryInfo(kInfoContentSize, &size, sizeof(size));
    const TRect area = Moved(TRect{0, 0, size.x, size.y}, m_textOffsets);
    target->PushClipRect(&area, 3, true);
    if (message.kind == StatusMessage::kProgress) {
      DrawProgress(target, font.Get(), message, area);
    } else if (!message.text.IsEmpty()) {
      TextSize drawn{0, 0};
      TRect r = area;
      font->DrawText(&drawn, target, message.text.Chars(), message.text.Length(), &r, m_layout, kTextPixelFlags,
                     kTextAlphaFlags, m_colour, 256);
    }
    target->PopClip(1);
  }
  ElementBase::Draw(target, context);
  return true;
}

// The left text at the left, the right text at the right, the bar between them: filled up to the
// fraction of its width, empty after it.
void StatusBarWindow::DrawProgress(ISurface* target, IFont* font, const StatusMessage& message, const TRect& area) {
  const int32_t plain = m_layout & ~kAlignmentBits;
  TextSize drawn{0, 0};
  TRect r = area;
  font->DrawText(&drawn, target, message.text.Chars(), message.text.Length(), &r, plain, kTextPixelFlags,
                 kTextAlphaFlags, m_colour, 256);
  r = area;
  font->DrawText(&drawn, target, message.right.Chars(), message.right.Length(), &r, plain | kAlignRight,
                 kTextPixelFlags, kTextAlphaFlags, m_colour, 256);
  const int32_t leftWidth = message.text.IsEmpty() ? 0 : font->MeasureRun(message.text.Chars(), message.text.Length());
  const int32_t rightWidth =
      message.right.IsEmpty() ? 0 : font->MeasureRun(message.right.Chars(), message.right.Length());
  const TRect bar = Moved(TRect{area.left + leftWidth, area.top, area.right - rightWidth, area.bottom}, m_progressOffsets);
  const int32_t split = bar.left + static_cast<int32_t>((bar.right - bar.left) * message.fraction);
  DrawStyle(m_fill.Get(), target, TRect{bar.left, bar.top, split, bar.bottom});
  DrawStyle(m_empty.Get(), target, TRect{split, bar.top, bar.right, bar.bottom});
}

}  // namespace gui
