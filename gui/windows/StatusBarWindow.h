// StatusBarWindow: the window type CLSID_StatusBarWindowType, the status line of a skin. It shows
// the status hub's messages (StatusMessages.h): a text line, or a progress message as its two
// texts with a bar between them drawn from the "progress_fill" and "progress_empty" image styles.
// A message of higher priority replaces the one shown and gives way to the idle message three
// seconds after the last such message (the media core's one-second ticker asks).
//
// Attributes of the window's property element: "rect_status_offset" and "rect_progress_offset"
// (named rectangles: left and top added to the area's left and top, right and bottom to its right
// and bottom), "font_color" (default white), "font_justification", "font_style" (default the
// interface's default font), "progress_fill", "progress_empty" (image styles).
//
// A message that does not fit its area scrolls as "scroll_mode" says (horizontal or vertical;
// "pingpong" back and forth, else as an endless band with "whitespace" pixels between its copies;
// "reverse" the other way), "scroll_speed" milliseconds a pixel, resting "pause_delay" ms before
// each sweep or cycle (framework/foundation/TextScroll.h has the rules). Each new message shown
// starts again from the beginning; a new size too, half a second later. A progress message that
// does not fit scrolls as one line, its left text and then its right one.
//
// Configure registers the window with the GUI object's status hub (when the program has one) and
// with the ticker. When the window is inserted it asks the hub for its last message; when attached
// it also listens to its top window's status listener (so hints of that interface's elements
// reach it); when detached it leaves all three.
//
// Threading: messages arrive on any thread, ticks on the ticker's thread, drawing on the window's;
// the window's lock guards the messages and the settings read at drawing. It is never held while
// the window calls the hub, the ticker or its element.
//
// Ownership: the host holds the kind. The hub, the top window's listener and the ticker are
// counted while the window is registered with them; the two image styles are counted.
#pragma once

#include <mutex>

#include "core/services/ITickClient.h"
#include "framework/foundation/TextScroll.h"
#include "gui/IStatusListener.h"
#include "gui/windows/StatusMessages.h"
#include "surface/IFont.h"
#include "toolkit/element/ElementBase.h"

class IZmlImageStyle;
class IZmlInterfaceDefinition;
class IZmlWindowDefinition;
class ITicker;

namespace gui {

class StatusBarWindow final : public ElementBase, public IStatusRecordListener, public ITickClient {
 public:
  explicit StatusBarWindow(IQorObject* outer);
  ~StatusBarWindow() override;

  static IElement* Make(IExtensionHost* host);
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);
  // The kind behind a status bar window's element face, or null.
  static StatusBarWindow* From(IElement* window);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  // A sweep step changes the look only where it moves the text from where it was last drawn.
  bool UpdateLook(intptr_t value, void* state) override;
  int32_t Notify(int32_t code, intptr_t value) override;

  // IStatusRecordListener
  void OnStatus(const StatusRecord& record, int32_t creationFlag) override;
  // ITickClient
  void Tick() override;

  // A message and a tick at a time of the caller's (what OnStatus and Tick do at the present).
  void Offer(const StatusMessage& message, uint32_t nowMs);
  void TickAt(uint32_t nowMs);
  // What is shown now.
  StatusMessage Showing();
  // The scrolling of what is shown: its extent along the direction (gap included), the room it
  // has, whether it overflows, and the offset it was last drawn at.
  struct ScrollState {
    int32_t extent, room;
    bool overflowing;
    int32_t offset;
  };
  ScrollState Scrolling();

 private:
  void Leave();
  QorPtr<IFont> Font();
  void DrawProgress(ISurface* target, IFont* font, const StatusMessage& message, const TRect& area);
  void DrawScrolled(ISurface* target, IFont* font, const TString<unsigned short>& text, const TRect& area, const DrawContext* context);
  TRect TextArea();
  int32_t Room(const TRect& area) const;
  // Measures what is shown again in that area (under m_lock; nothing overflows while detached).
  void MeasureLocked(const TRect& area, IFont* font);
  // The first sweep after the delay (and the pause), or the one that follows a sweep of that kind.
  void Restart(uint32_t delay);
  void Continue(int32_t kind);
  void Resized(const TPoint& size, bool always);

  std::mutex m_lock;
  StatusPriority m_messages;  // under m_lock
  bool m_attached = false;    // under m_lock
  text_scroll::Measure m_measure{0, false};  // under m_lock
  int32_t m_offset = 0;       // under m_lock: as last drawn
  int32_t m_restOffset = 0;   // under m_lock: where the text stands between sweeps
  TPoint m_size{-1, -1};      // under m_lock: the size last measured for
  // Settings, written by Configure before the window shows.
  uint32_t m_scrollMode = 0;
  int32_t m_scrollSpeed = 10;
  uint32_t m_pauseDelay = 0;
  int32_t m_whitespace = 0;
  TRect m_textOffsets{0, 0, 0, 0};
  TRect m_progressOffsets{0, 0, 0, 0};
  uint32_t m_colour = 0xFFFFFFFFu;
  int32_t m_layout = 0;
  FontDesc m_font{};
  QorPtr<IZmlImageStyle> m_fill;
  QorPtr<IZmlImageStyle> m_empty;
  // Registrations.
  QorPtr<IStatusListener> m_hub;
  QorPtr<IStatusListener> m_topListener;
  QorPtr<ITicker> m_ticker;
};

}  // namespace gui
