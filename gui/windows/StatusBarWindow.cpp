/*
 * Shows status messages on one window and scrolls a message too long for its area. Configure reads
 * the look and registers with the status hub and the ticker; after that, messages come in through
 * OnStatus and time passes through Tick. When the message shown changes, it is measured again
 * under m_lock and Restart begins a new chain of sweeps. Each sweep is a timed request whose end
 * comes back to Notify, and Continue then starts the next one. Drawing reads the same measure and
 * offsets from the window's thread, so they are touched under m_lock, which is not recursive.
 */
#include "gui/windows/StatusBarWindow.h"

#include <cmath>

#include "core/mediacore/IMediaCore.h"
#include "core/services/ITicker.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/InterfaceWindowEvents.h"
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

// A new size holds the text at its beginning this long before it scrolls again.
constexpr uint32_t kRestartAfterResizeMs = 500;

// Each edge moves by its own offset, so an inset needs negative right and bottom values:
// 0,0,200,20 with offsets 5,2,-5,-2 gives 5,2,195,18.
TRect Moved(const TRect& r, const TRect& offsets) {
  return TRect{r.left + offsets.left, r.top + offsets.top, r.right + offsets.right, r.bottom + offsets.bottom};
}

// The attribute holds the name of a rectangle, not its numbers. A missing attribute or an unknown
// name gives all zeros, which Moved treats as no change; fractions are cut toward zero.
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

// Null when the attribute is absent or the lookup returns anything but kOk; DrawStyle then leaves
// that part of the bar undrawn.
QorPtr<IZmlImageStyle> ReadStyle(IXmlElement* element, const char* name, IZmlInterfaceDefinition* interface) {
  const Text text = ElementAttribute(element, name);
  QorPtr<IZmlImageStyle> style;
  if (text.IsEmpty() || interface->FindImageStyle(text.Chars(), reinterpret_cast<IZmlImageStyle**>(style.Out())) != kOk)
    style.Reset();
  return style;
}

// What scrolls of a message: its line, or a progress message's two texts as one line.
Text ScrollText(const StatusMessage& message) {
  // A progress message without a right text scrolls its left text alone. The space is put in only
  // between two texts: "Loading" and "40%" become "Loading 40%", while "40%" alone gets no leading
  // space.
  if (message.kind != StatusMessage::kProgress || message.right.IsEmpty()) return message.text;
  Text line = message.text;
  if (!line.IsEmpty()) line.Assign(W(u" "), 1, false);
  line.Assign(message.right.Chars(), message.right.Length(), false);
  return line;
}

// The step of this element's own sweep among those running at this drawing, or null.
const StepRecord* RunningStep(const DrawContext* context, IElement* self) {
  // Steps are matched by the element pointer stored as their user data, so another element's sweep
  // is passed over. Within a kind the last record wins. kRedraw is not looked for: a plain redraw
  // counts as no sweep, and the text is drawn at its rest offset.
  if (!context || !context->steps) return nullptr;
  const auto me = reinterpret_cast<intptr_t>(self);
  for (int32_t kind : {text_scroll::kForward, text_scroll::kBackward, text_scroll::kBand})
    for (int32_t i = context->stepCount - 1; i >= 0; --i)
      if (context->steps[i].userData == me && context->steps[i].value == kind) return &context->steps[i];
  return nullptr;
}

void DrawStyle(IZmlImageStyle* style, ISurface* target, const TRect& rect) {
  // DrawProgress relies on the empty rectangle being skipped: at fraction 0 the filled part has no
  // width, at fraction 1 the empty part has none.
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

// The void pointer is cast straight back to StatusBarWindow, so GetInterface must answer this ID
// with exactly that pointer type and not with one of its bases. A null window or one of another
// kind gives null.
StatusBarWindow* StatusBarWindow::From(IElement* window) {
  void* face = nullptr;
  if (!window || window->QueryInterface(IID_StatusBarWindowKind, &face, false, nullptr) != kOk) return nullptr;
  return static_cast<StatusBarWindow*>(face);
}

void* StatusBarWindow::GetInterface(const Guid& iid) {
  if (iid == IID_StatusBarWindowKind) return this;
  return ElementBase::GetInterface(iid);
}

// False only when the window is of another kind. A missing or unreadable mode, colour or
// justification keeps the member's earlier value, while the numbers and rectangles fall back to
// the defaults given here.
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
    // The sign is dropped and 0 becomes 1, so the speed handed to the sweep calculations is not
    // zero: "-10" gives 10. Reversed scrolling comes from the mode's kReverse bit instead.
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
    // The default font is the base the style is applied to. It is put back on failure, since
    // m_font was already handed out for writing.
    if (!style.IsEmpty() && interface->GetFont(style.Chars(), &options.defaultFont, &self->m_font) < 0)
      self->m_font = options.defaultFont;
    self->m_fill = ReadStyle(element, "progress_fill", interface);
    self->m_empty = ReadStyle(element, "progress_empty", interface);
  }
  // The program's status hub (none before the application has started) and the ticker.
  QorPtr<IQuarnGui> gui;
  // Testing m_hub and m_ticker first keeps a repeated Configure from registering this window
  // twice. When either service can't be had its pointer stays null, and the other uses test for
  // that.
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, gui.Out(), nullptr) == kOk && gui &&
      !self->m_hub && gui->QueryInterface(IID_StatusListener, self->m_hub.Out(), true, nullptr) == kOk && self->m_hub)
    self->m_hub->SetListener(self, true);
  if (!self->m_ticker &&
      QorClient::CreateInstance(CLSID_MediaCore, IID_Ticker, self->m_ticker.Out(), nullptr) == kOk && self->m_ticker)
    self->m_ticker->SetClient(self, true);
  return true;
}

int32_t StatusBarWindow::Notify(int32_t code, intptr_t value) {
  HandleInterfaceWindowNotify(code, value);
  if (code == kNotifyInserted) {
    {
      // m_attached is set before the last message is asked for, because Offer neither measures nor
      // restarts while it is false. The guard ends first: a message delivered during SendLast
      // would take m_lock again in Offer and deadlock.
      std::lock_guard<std::mutex> guard(m_lock);
      m_attached = true;
    }
    if (m_hub) m_hub->SendLast(this);
  }
  if (code == kNotifyAttached && !m_topListener) {
    // A top listener that is the hub itself is left out, so that one status does not arrive twice.
    // It is kept only once registration succeeded, so Leave undoes just what was done.
    QorPtr<IStatusListener> listener = TopStatusListener(static_cast<IElement*>(this));
    if (listener && listener.Get() != m_hub.Get() && listener->SetListener(this, true) == kOk) m_topListener = listener;
  }
  // The size the window is attached with counts as its first (the window ends every request made
  // before the attach, so a sweep started for an earlier size would never run).
  if (code == kNotifyAttached) {
    TPoint size{0, 0};
    QueryInfo(kInfoSize, &size, sizeof(size));
    Resized(size, true);
  }
  if (code == kNotifyGeometry && value) {
    const auto* geometry = reinterpret_cast<const ElementGeometry*>(value);
    Resized(TPoint{geometry->width, geometry->height}, false);
  }
  if (code == kNotifyValueEnded && value) {
    // Only a sweep of this window that ran to its end leads to the next one. The stopped test
    // matters because Restart cancels running sweeps: without it, each cancelled sweep would start
    // another beside the new one.
    const auto* end = reinterpret_cast<const RequestEnd*>(value);
    const auto kind = static_cast<int32_t>(end->data);
    if (!end->stopped && kind != text_scroll::kRedraw &&
        end->userData == reinterpret_cast<intptr_t>(static_cast<IElement*>(this)))
      Continue(kind);
  }
  if (code == kNotifyDetached) Leave();
  return ElementBase::Notify(code, value);
}

void StatusBarWindow::Leave() {
  {
    // The flag is cleared first, so an Offer or TickAt that comes in while the listeners are being
    // removed no longer restarts the scrolling. The pointers are reset as they go, which makes a
    // second call, from the destructor after a detach, do nothing.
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
  // The area and the font are found before the lock is taken: drawing takes it on the window's
  // thread, which may hold the element's own locks then.
  const TRect area = TextArea();
  QorPtr<IFont> font = Font();
  bool changed;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The message is offered before m_attached is tested, so one that comes while the window is
    // detached is still recorded; swapping the operands would lose it. Restart runs after the
    // guard ends because it takes m_lock itself.
    changed = m_messages.Offer(message, nowMs) && m_attached;
    if (changed) MeasureLocked(area, font.Get());
  }
  if (changed) Restart(0);
}

void StatusBarWindow::TickAt(uint32_t nowMs) {
  const TRect area = TextArea();
  QorPtr<IFont> font = Font();
  bool changed;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // As in Offer, the messages see the time go by even while detached, and only the measuring and
    // the restart depend on m_attached.
    changed = m_messages.Tick(nowMs) && m_attached;
    if (changed) MeasureLocked(area, font.Get());
  }
  if (changed) Restart(0);
}

StatusMessage StatusBarWindow::Showing() {
  // Returns a copy, so Draw can lay out and draw the message without holding the lock.
  std::lock_guard<std::mutex> guard(m_lock);
  return m_messages.Showing();
}

StatusBarWindow::ScrollState StatusBarWindow::Scrolling() {
  const TRect area = TextArea();
  std::lock_guard<std::mutex> guard(m_lock);
  return ScrollState{m_measure.extent, Room(area), m_measure.mustScroll, m_offset};
}

TRect StatusBarWindow::TextArea() {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof(size));
  return Moved(TRect{0, 0, size.x, size.y}, m_textOffsets);
}

// The length along the scroll direction that the text must fit: the height for vertical scrolling,
// the width for all other modes, including none.
int32_t StatusBarWindow::Room(const TRect& area) const {
  return (m_scrollMode & text_scroll::kDirectionMask) == text_scroll::kVertical ? area.bottom - area.top
                                                                                : area.right - area.left;
}

// The caller holds m_lock and has found the area and the font beforehand. Without a font, a
// direction, a text or an attached window the measure is empty, which turns scrolling off.
// Vertical text is measured as the height it takes at the area's width, sideways text as the width
// of one run.
void StatusBarWindow::MeasureLocked(const TRect& area, IFont* font) {
  const Text text = ScrollText(m_messages.Showing());
  if (!m_attached) font = nullptr;
  const uint32_t direction = m_scrollMode & text_scroll::kDirectionMask;
  if (!font || direction == 0 || text.IsEmpty()) {
    m_measure = text_scroll::Measure{0, false};
    return;
  }
  const int32_t length = direction == text_scroll::kVertical
                             ? font->MeasureHeight(area.right - area.left, text.Chars(), text.Length())
                             : font->MeasureRun(text.Chars(), text.Length());
  m_measure = text_scroll::Extent(m_scrollMode, length, Room(area), m_whitespace);
}

// Any sweep running or waiting ends; a new one starts after the delay and the pause, and the
// window is drawn again at the beginning.
void StatusBarWindow::Restart(uint32_t delay) {
  // Must be called without m_lock. Both requests are cancelled before new ones are made, waiting
  // ones included, or an old sweep would go on moving the new text.
  const TRect area = TextArea();
  CancelEvent(kEventInvalidate, 0, -1, nullptr, kCancelSameSource | kCancelWaiting, nullptr, 0);
  CancelEvent(kEventRedrawStep, 0, -1, nullptr, kCancelSameSource | kCancelWaiting, nullptr, 0);
  text_scroll::Step step{text_scroll::kNone, 0};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_offset = m_restOffset = 0;
    step = text_scroll::Next(0, m_scrollMode, m_scrollSpeed, m_measure, Room(area));
  }
  if (step.kind != text_scroll::kNone) {
    // The sweep's kind travels as the step's data: RunningStep finds it there while drawing, and
    // Notify gets it back at the end. With a pause of 2000 ms, the first sweep after a resize
    // starts at 500 + 2000 = 2500 ms, after a new message at 2000 ms.
    StepData data{step.kind, nullptr};
    HandleEvent(kEventRedrawStep, delay + m_pauseDelay, step.duration, &data, nullptr, 0, 0);
  }
  // Sent even when nothing scrolls, so that a short new message appears too. Its kRedraw kind
  // keeps its end from reaching Continue.
  StepData redraw{text_scroll::kRedraw, nullptr};
  HandleEvent(kEventInvalidate, 0, 0, &redraw, nullptr, kCancelSameSourceAndData, 0);
}

// A sweep ended: the text rests where it ended (the far end after a forward sweep, the beginning
// after a backward one or a cycle) through the pause, then the next sweep runs.
void StatusBarWindow::Continue(int32_t kind) {
  const TRect area = TextArea();
  text_scroll::Step step{text_scroll::kNone, 0};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const int32_t room = Room(area);
    // After a forward sweep the end of the text stays in view: an extent of 300 in a room of 200
    // rests at 100. DrawScrolled uses this offset while no sweep is running.
    m_restOffset = kind == text_scroll::kForward ? m_measure.extent - room : 0;
    step = text_scroll::Next(kind, m_scrollMode, m_scrollSpeed, m_measure, room);
  }
  if (step.kind == text_scroll::kNone) return;
  StepData data{step.kind, nullptr};
  HandleEvent(kEventRedrawStep, m_pauseDelay, step.duration, &data, nullptr, 0, 0);
}

void StatusBarWindow::Resized(const TPoint& size, bool always) {
  const TRect area = Moved(TRect{0, 0, size.x, size.y}, m_textOffsets);
  QorPtr<IFont> font = Font();
  bool resized;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A geometry notice with an unchanged size, such as a mere move, must not throw the text back
    // to its beginning. The size is stored even while detached; the attach passes always, so it
    // restarts whatever was stored.
    resized = m_attached && (always || size.x != m_size.x || size.y != m_size.y);
    m_size = size;
    if (resized) MeasureLocked(area, font.Get());
  }
  if (resized) Restart(kRestartAfterResizeMs);
}

QorPtr<IFont> StatusBarWindow::Font() {
  QorPtr<IFontManager> fonts;
  IFont* font = nullptr;
  if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_FontManager, fonts.Out(), nullptr) != kOk || !fonts ||
      !fonts->GetFont(&m_font, &font))
    return QorPtr<IFont>();
  return QorPtr<IFont>(font);
}

// False means that this window's step would give the offset DrawScrolled last stored, so drawing
// again would change nothing. Steps of other elements, and a text that does not scroll, give true.
bool StatusBarWindow::UpdateLook(intptr_t value, void* state) {
  const auto* step = static_cast<const StepRecord*>(state);
  if (!step || step->userData != reinterpret_cast<intptr_t>(static_cast<IElement*>(this))) return true;
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_measure.mustScroll) return true;
  return text_scroll::Offset(int32_t(value), step->elapsed, step->duration, m_scrollSpeed, m_measure.extent) !=
         m_offset;
}

bool StatusBarWindow::Draw(ISurface* target, const DrawContext* context) {
  const StatusMessage message = Showing();
  QorPtr<IFont> font = Font();
  if (target && font) {
    TPoint size{0, 0};
    QueryInfo(kInfoContentSize, &size, sizeof(size));
    const TRect area = Moved(TRect{0, 0, size.x, size.y}, m_textOffsets);
    bool overflowing;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      overflowing = m_measure.mustScroll;
    }
    target->PushClipRect(&area, 3, true);
    // A progress message too long for the area loses its bar and scrolls as one line. A text that
    // fits gets no context, so a sweep still listed there can't move it or add a second copy.
    if (overflowing)
      DrawScrolled(target, font.Get(), ScrollText(message), area, context);
    else if (message.kind == StatusMessage::kProgress)
      DrawProgress(target, font.Get(), message, area);
    else
      DrawScrolled(target, font.Get(), message.text, area, nullptr);
    target->PopClip(1);
  }
  ElementBase::Draw(target, context);
  return true;
}

// The text moved against the scroll direction by the running sweep's offset (or where the last one
// left it); a band draws a second copy one extent behind, so the text comes round.
void StatusBarWindow::DrawScrolled(ISurface* target, IFont* font, const Text& text, const TRect& area,
                                   const DrawContext* context) {
  if (text.IsEmpty()) return;
  const StepRecord* step = RunningStep(context, static_cast<IElement*>(this));
  int32_t offset, extent;
  bool overflowing;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    extent = m_measure.extent;
    overflowing = m_measure.mustScroll;
    // Stored even when the text fits, since UpdateLook compares the next step against it; the
    // offset used for drawing is then 0.
    m_offset = step ? text_scroll::Offset(int32_t(step->value), step->elapsed, step->duration, m_scrollSpeed, extent)
                    : m_restOffset;
    offset = overflowing ? m_offset : 0;
  }
  const int32_t d = (m_scrollMode & text_scroll::kReverse) ? -1 : 1;
  const bool vertical = (m_scrollMode & text_scroll::kDirectionMask) == text_scroll::kVertical;
  TRect r = area;
  // An offset of 30 puts the text 30 before the area's start, or 30 after it when reversed. The
  // vertical rectangle is made longer than the text so that the layout does not cut it; the clip
  // set in Draw hides what lies outside the area.
  if (vertical) {
    r.top -= d * offset;
    r.bottom = r.top + extent + 1000;
  } else {
    r.left -= d * offset;
  }
  // A line scrolled sideways was measured as one run: laid out in its area it would break.
  const int32_t layout = m_layout | (!vertical && overflowing ? int32_t{kTextSingleLine} : 0);
  TextSize drawn{0, 0};
  TRect first = r;
  font->DrawText(&drawn, target, text.Chars(), text.Length(), &first, layout, kTextPixelFlags, kTextAlphaFlags,
                 m_colour, 256);
  // With an extent of 300 and an offset of 120 the copies start at -120 and 180 from the area's
  // edge. At offset 300 the second stands where the first began, so the cycle can start over
  // without a jump.
  if (!step || step->value != text_scroll::kBand) return;
  TRect second = r;
  if (vertical) {
    second.top = r.top + d * extent;
    second.bottom = second.top + extent + 1000;
  } else {
    second.left = r.left + d * extent;
  }
  font->DrawText(&drawn, target, text.Chars(), text.Length(), &second, layout, kTextPixelFlags, kTextAlphaFlags,
                 m_colour, 256);
}

// The left text at the left, the right text at the right, the bar between them: filled up to the
// fraction of its width, empty after it.
void StatusBarWindow::DrawProgress(ISurface* target, IFont* font, const StatusMessage& message, const TRect& area) {
  // The configured alignment is removed, because the two texts have fixed sides here; the other
  // layout bits stay in force.
  const int32_t plain = m_layout & ~kAlignmentBits;
  TextSize drawn{0, 0};
  TRect r = area;
  font->DrawText(&drawn, target, message.text.Chars(), message.text.Length(), &r, plain, kTextPixelFlags,
                 kTextAlphaFlags, m_colour, 256);
  // The rectangle is set afresh because DrawText gets it by pointer and may have changed it.
  r = area;
  font->DrawText(&drawn, target, message.right.Chars(), message.right.Length(), &r, plain | kAlignRight,
                 kTextPixelFlags, kTextAlphaFlags, m_colour, 256);
  const int32_t leftWidth = message.text.IsEmpty() ? 0 : font->MeasureRun(message.text.Chars(), message.text.Length());
  const int32_t rightWidth =
      message.right.IsEmpty() ? 0 : font->MeasureRun(message.right.Chars(), message.right.Length());
  // For an area from 0 to 200 with texts 60 and 40 wide, the bar runs from 60 to 160; offsets of 5
  // and -5 make it 65 to 155. At fraction 0.5 the split is 65 + 45 = 110, the edge both parts
  // share, so they neither overlap nor leave a gap. When the texts leave no room, DrawStyle skips
  // both parts.
  const TRect bar = Moved(TRect{area.left + leftWidth, area.top, area.right - rightWidth, area.bottom}, m_progressOffsets);
  const int32_t split = bar.left + static_cast<int32_t>((bar.right - bar.left) * message.fraction);
  DrawStyle(m_fill.Get(), target, TRect{bar.left, bar.top, split, bar.bottom});
  DrawStyle(m_empty.Get(), target, TRect{split, bar.top, bar.right, bar.bottom});
}

}  // namespace gui
