// Application: the user interface's top, one per process (made by the module's first attach and
// deleted at its last detach). The launcher calls Start, Run and Shutdown on its main thread. Start
// creates the toolkit's application object (the calling thread becomes the GUI thread), builds the
// process-wide services in a fixed order with a progress line on the console for each step, runs
// the init script of "quarn.xrc" and opens the default interface; Run is the toolkit's loop;
// Shutdown takes everything down in a fixed order. A start that fails shows the console's lines in
// the "error launching..." box and takes down what it built.
//
// Progress lines (level in brackets): [1] the executable's folder; [2] "load settings...",
// "initialize audiosystem...", "initialize visuals...", "load language...", each followed by
// "succeeded" ([2]) or "failed" ([7], [2] for the audio system, whose failure does not stop the
// start; nor does that of the visuals).
//
// The executable's folder is the folder of element 0 of Start's arguments, which the launcher
// takes from /proc/self/exe; the preference store is saved explicitly at the end of the shut-down,
// after the player context has stored what it keeps.
//
// Faces, in order: IApplication, the events face (console texts from an event record; nothing in
// the system obtains it, as QueryInterface does not hand it out), IApplicationWindows.
// QueryInterface answers only IID_ApplicationWindows. AddRef and Release count only.
//
// Threading: every slot on the launcher's main thread (the GUI thread from Start on); Quit from
// the GUI thread or a window's.
#pragma once

#include <atomic>

#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "gui/IApplication.h"
#include "gui/app/GuiServices.h"
#include "toolkit/IToolkit.h"

namespace gui {

// An event record for the events face: code, whether text is given, the text.
struct ApplicationEvent {
  int32_t code;
  int32_t hasText;
  const unsigned short* text;
};
inline constexpr int32_t kEventConsoleText = 4096;       // written with the listeners told
inline constexpr int32_t kEventConsoleTextQuiet = 4097;  // written without

class IApplicationEvents : public IQorObject {
 public:
  virtual int OnNotify(const ApplicationEvent* event) = 0;
  virtual int ReservedA() = 0;
  virtual int ReservedB() = 0;

 protected:
  ~IApplicationEvents() = default;
};

class Application final : public IApplication, public IApplicationEvents, public IApplicationWindows {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // IQorObject (one for the three faces)
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;

  // IApplication
  int Start(const StringArrayW& arguments, uintptr_t embedding, const char* embeddingType) override;
  int Run() override;
  int Shutdown() override;

  // IApplicationEvents
  int OnNotify(const ApplicationEvent* event) override;
  int ReservedA() override { return kErrNotImplemented; }
  int ReservedB() override { return kErrNotImplemented; }

  // IApplicationWindows
  int GetWindows(TArray<IElement*>& out) override;

  // The module's own operations.
  void Quit(int32_t code);
  bool LoadLanguage();
  bool SetLanguages(const StringArrayW& languages);
  GuiServices& Services() { return m_services; }
  bool Started() const { return m_toolkit.Get() != nullptr; }

  // The folder of a launcher path (only "/" separates), made absolute against the current
  // directory; "." resolved for a path without folder.
  static TString<unsigned short> ExecutableDirectoryOf(const StringArrayW& arguments);
  // The "display_state" default: the menu component and the three bars, each in double quotes.
  static TString<unsigned short> DefaultDisplayState();

 private:
  bool Init(const StringArrayW& arguments);
  bool LoadSettings();
  void InitVisuals();
  void RunInitScript();
  int Fail(const unsigned short* text);
  void Deinit();
  bool MakeLanguageTable(const StringArrayW& languages, QorPtr<ITranslator>* out);

  std::atomic<int> m_count{0};
  QorPtr<IToolkit> m_toolkit;
  GuiServices m_services;
};

}  // namespace gui
