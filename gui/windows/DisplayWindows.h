// DisplayWindows: the display window (CLSID_DisplayWindowType) and the frame window
// (CLSID_FrameWindowType) it places its displays in.
//
// A frame is a named window of the interface that tells the display window where it docks (its
// "edge": top, left, right, bottom, or "all" for the centre), how thick its band is ("thickness"),
// its title ("title") and the interface's border offsets (the rectangle "border_offset"), through
// its IComponentWindow face.
//
// The display window keeps the open displays in layout order: a band of an edge goes before the
// bands of the edges after it (top, left, right, bottom), so the newest band of an edge is the
// outermost, and the centre display stays last; a new centre display closes the one before it.
// The centre display takes what the bands leave of the window.
// Centre displays form a history (DisplayWindow adds to it, History(n) moves through it without
// adding). The layout gives each band its thickness plus its border offsets along its edge inside
// the bands before it. Its script methods (class "Quarn
// Display"): DisplayWindow("W"), ToggleWindow("W"), History("I").
//
// Displays are components named by their class ID (with or without braces; the "viewer"), or
// named windows of the interface made as frames inside the display window. The open displays and the history
// live with the window; the program's "display_state" seeds the displays a new window opens.
// A display opened slides in from outside its edge over the window's "AnimationDuration" (ms, 1000
// when not set): a band from beyond its edge, a centre display across the window's width, from the
// right when it is opened forward and from the left when the history goes back. A display closed
// slides back out the same way (a centre display that a new one replaces leaves toward the side
// opposite the new one's) and goes when its slide ends. The display is told the intro (0x10002)
// or extro (0x10003) with the duration. Displays opened at the start appear in place.
//
// Threading: script calls on the GUI thread; the window's lock guards the open list and the
// history, and is not held while a display is made, opened or closed.
//
// Ownership: the host holds each kind; the display window holds a reference on each open display.
#pragma once

#include <mutex>
#include <vector>

#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IComponentWindow.h"
#include "toolkit/element/ElementBase.h"

class IZmlInterfaceDefinition;
class IZmlWindowDefinition;

namespace gui {

class FrameWindow final : public ElementBase {
 public:
  explicit FrameWindow(IQorObject* outer);

  static IElement* Make(IExtensionHost* host);
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;

 private:
  class Component final : public ForwardingFace<FrameWindow, IComponentWindow> {
   public:
    using ForwardingFace::ForwardingFace;
    FrameWindow* Frame() const { return m_outer; }
    int32_t Reserved() override { return 0; }
    TString<unsigned short>* GetTitle(TString<unsigned short>* out) override;
    TString<unsigned short>* GetSubtitle(TString<unsigned short>* out) override;
    int32_t GetKind() override { return m_outer->m_edge; }
    int32_t GetSize() override { return m_outer->m_thickness; }
    int32_t* GetBorderOffsets(int32_t* out) override;
    bool Open(IZmlInterfaceDefinition* interfaceDefinition, const unsigned short*) override {
      return interfaceDefinition != nullptr;
    }
  };

  Component m_component{this};
  int32_t m_edge = kComponentCentre;
  int32_t m_thickness = 0;
  int32_t m_border[4] = {0, 0, 0, 0};
  TString<unsigned short> m_title;
};

// Where a display slides from when it opens (and to when it closes): its place moved just out of
// the window beyond its edge; a centre display by the window's width, to the right (opening
// forward, closing backward) or to the left.
TRect SlideOutside(int32_t kind, const TRect& place, TPoint windowSize, bool fromRight);

class DisplayWindow final : public ElementBase {
 public:
  // Open modes: forward, backward (history), without animation.
  enum Mode : int32_t { kForward = 0, kBackward = 1, kPlain = 2 };

  explicit DisplayWindow(IQorObject* outer);
  ~DisplayWindow() override;

  static IElement* Make(IExtensionHost* host);
  static bool Configure(IElement* window, IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interface);
  static DisplayWindow* From(IElement* window);

  void* GetInterface(const Guid& iid) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  // Marks displays in motion for the duration (ms) from now.
  void NoteMotion(int32_t duration);

  bool Open(const TString<unsigned short>& name, int32_t mode, const TString<unsigned short>& parameter,
            bool history);
  void Toggle(const TString<unsigned short>& name);
  void History(int32_t steps);
  // The open displays' names in layout order, and the history position (1-based).
  std::vector<TString<unsigned short>> OpenNames();
  // The open displays' titles (IComponentWindow::GetTitle), in layout order.
  std::vector<TString<unsigned short>> OpenTitles();
  int32_t HistoryPosition();

 private:
  struct Display {
    TString<unsigned short> name;
    QorPtr<IElement> window;
    QorPtr<IComponentWindow> face;
    int32_t kind;
    TRect placed{0, 0, 0, 0};  // where the last layout put it
  };
  struct HistoryEntry {
    TString<unsigned short> name;
    TString<unsigned short> parameter;
  };

  void RegisterMethods();
  QorPtr<IZmlInterfaceDefinition> Interface();
  // Where a display of that kind goes in the open list.
  size_t PlaceFor(int32_t kind);
  QorPtr<IElement> OpenComponent(const TString<unsigned short>& name);
  // Takes the display out of the open list; unless mode is kPlain it slides out first.
  void CloseAt(size_t index, int32_t mode);
  // Places every display; the one opening (unless mode is kPlain) slides in, the others move to
  // their new places over moveDuration ms.
  void Layout(IElement* opening = nullptr, int32_t mode = kPlain, int32_t moveDuration = 0);
  int32_t AnimationDuration();

  std::recursive_mutex m_lock;
  std::vector<Display> m_open;  // under m_lock
  uint32_t m_motionEnds = 0;    // under m_lock: when the last slide or move asked for ends (millisecond clock)
  std::vector<HistoryEntry> m_history;
  int32_t m_position = 0;
  std::vector<TString<unsigned short>> m_startNames;  // opened when the window is attached
  bool m_methods = false;
  bool m_started = false;
};

}  // namespace gui
