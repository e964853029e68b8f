// StatusBarWindow: the window type CLSID_StatusBarWindowType, the status line of a skin. It shows
// the status hub's messages (StatusMessages.h): a text line, or a progress message as its two
// texts with a bar between them drawn from the "progress_fill" and "progress_empty" image styles.
// A message of higher priority replaces the one shown and gives way to the idle message three
// seconds after the last such message (the media core's one-second ticker asks).
//
// Attributes of the window's property element: "rect_status_offset" and "rect_progress_offset"
// (named rectangles: left and top added to the area's left and top, right and bottom to its right
// and bottom), "font_color" (default white), "font_justification", "font_style" (default the
// interface's default font), "progress_fill", "progress_empty" (image styles). The text is drawn
// in place: the scrolling attributes ("scroll_mode", "scroll_speed", "pause_delay", "whitespace")
// are read and kept for it, but a text that does not fit is cut at the area's edge.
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

 private:
  void Redraw();
  void Leave();
  QorPtr<IFont> Font();
  void DrawProgress(ISurface* target, IFont* font, const StatusMessage& message, const TRect& area);

  std::mutex m_lock;
  StatusPriority m_messages;  // under m_lock
  bool m_attached = false;    // under m_lock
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
