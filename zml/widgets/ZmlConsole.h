// ZmlConsole: the window type "Console", a view of the process's console log with a command line
// under it. It draws the newest log lines bottom-up, wrapped to its width, one colour per message
// level, leaving out levels below its minimum; what the user types into the command line runs as a
// script on the parent window's script object, echoed at level 4 ("--> ...") with its result at
// level 5. "? path" asks for help on what the path names (path.help()).
//
// The console adds SetMinDisplayType ("debug", "info", "warning", "error") to its parent window's
// script object while it is attached.
//
// Threading: log writes come from any thread; the console only asks for a redraw then, and reads
// the log line by line on the window's thread when it draws (the log guards itself). Typed
// commands run on the thread that delivers the command line's send (the GUI thread). The minimum
// level is atomic; the colours are written only while configuring.
//
// Ownership: as ZmlWindowCore; the console holds the command line and the log. It listens to the
// log while attached (and from its building until then), never while it is being destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "ioworks/log/IConsoleListener.h"
#include "ioworks/log/IConsoleLog.h"
#include "toolkit/IEditElement.h"
#include "zml/widgets/ZmlWindow.h"

class IFont;

class ZmlConsole final : public ZmlWindowOf<ElementBase>, private IConsoleListener {
 public:
  explicit ZmlConsole(IQorObject* outer);
  ~ZmlConsole() override;

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;

  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;
  bool Draw(ISurface* target, const DrawContext* context) override;

  // Accepts the levels 1, 2, 6 and 7 (then redraws); false for any other.
  bool SetMinDisplayType(int32_t level);
  int32_t MinDisplayType() const { return m_minimum.load(std::memory_order_relaxed); }
  // The text colour of a message level.
  uint32_t ColourOf(int32_t level) const { return ColourOf(m_colours, level); }
  static uint32_t ColourOf(const uint32_t (&colours)[7], int32_t level) {
    return level >= 1 && level <= 7 ? colours[level - 1] : 0xFFFFFFFFu;
  }
  // Draws the log's newest lines bottom-up into size, wrapped to its width, above a room of two
  // lines for the command line; lines below the minimum level are left out and the lines above
  // close up. colours: the seven levels' colours. True when a line was drawn.
  static bool DrawLog(IConsoleLog* log, IFont* font, ISurface* target, TPoint size, int32_t minimum,
                      const uint32_t (&colours)[7]);
  // Runs a typed command line: the echo, the run on the parent's script object, the result.
  void RunCommand(const TString<unsigned short>& typed);
  // What a typed line runs as: trimmed, and "? path" turned into the help call of path.
  static TString<unsigned short> CommandOf(const TString<unsigned short>& typed);

 private:
  int OnConsoleEvent(int code, int param1, int param2) override;
  void Listen(bool on);
  void MakeCommandLine();
  // The parent element's script object (not counted), or null.
  IScriptObject* ParentScript();

  QorPtr<IConsoleLog> m_log;
  QorPtr<IEditElement> m_commandLine;
  std::atomic<int32_t> m_minimum{2};
  std::atomic<bool> m_listening{false};
  // debug, info, log text, command text, command result, warning, error (levels 1 to 7).
  uint32_t m_colours[7] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};
