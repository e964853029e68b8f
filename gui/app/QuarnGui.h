// QuarnGui: the GUI object (gui/IQuarnGui.h), one per process, made by the application's start:
// the root script object ":zimbrel" (class "Zimbrel2:QuarnGui") with its methods (RootMethods.cpp,
// DialogMethods.cpp; EnableDithering is not registered while the toolkit's window list has no
// dithering switch, and the open-files dialog shows no open-URL panel while it has no window),
// into which the other modules hang their script objects; an extension host whose extensions are
// the aggregated script object (first) and the status hub (newest, so IID_StatusListener reaches
// it); the receiver of command lines (CommandLine.cpp) and of the launcher's numbered messages;
// the add-files queue with its worker thread; and the list of GUI listeners told when the
// installed interfaces change.
//
// The add-files queue: each request adds its files to a temporary playlist named after the target
// and copies that into the target in one operation at the end, so a large drop changes the visible
// playlist once, and a file that fails leaves the target as it was. Interface packages are
// installed instead (PackageKinds.h), and visual plug-ins (.zvp) loaded. Progress texts go to the status hub at
// most once every 100 ms.
//
// Threading: Init, Shutdown, script registration, command lines and messages on the GUI thread;
// QueueFiles from any thread (the queue has its own lock, held only to put a request on or take
// one off); one worker thread processes requests in queue order, from the end of the
// application's start on (the start's own command line is queued before the visual handler and
// the interface enumerator are ready, and waits for them). The listener list has its own
// lock (listeners are called under it, newest first, and may change the list from the call on the
// same thread).
//
// Ownership: counted (ExtensionHostObject); destroyed at the last Release, which stops the worker
// (a request being processed is finished; the ones still queued are dropped) and releases its
// extensions. Listeners are not counted.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "framework/IExtensionHost.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IQuarnGui.h"
#include "gui/IStatusListener.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class IScriptObject;
struct ScriptCallContext;

namespace gui {

struct GuiServices;
class StatusHub;
struct CommandLineBatch;

// One queued add-files job.
struct AddFilesRequest {
  TString<unsigned short> playlist;  // the target, by name
  std::vector<TString<unsigned short>> files;  // paths or URLs, in the order given
  uint32_t flags = 0;                // AddFileFlags
  int32_t first = 0;                 // the index of the first element that is a file
};


class QuarnGui final : public ExtensionHostObject<QuarnGui, IQuarnGui, IExtensionHost> {
 public:
  explicit QuarnGui(GuiServices& services);

  // IQuarnGui
  uint32_t* GetAddFileFlags(uint32_t* out) override;
  int SetListener(IGuiListener* listener, bool add) override;
  int QueueFiles(const unsigned short* playlist, const StringArrayW& files, uint32_t flags,
                 bool firstNamesPlaylist) override;
  bool HandleCommandLine(const StringArrayW& arguments, int32_t first) override;
  TString<unsigned short>* GetAppDirectory(TString<unsigned short>* out) override;
  IElement** CreateInterfaceWindow(IElement** out, IArchive* package, const char* resource,
                                   const unsigned short* interfaceName, const unsigned short* windowName,
                                   IElement* parent, uint32_t flags, IWindowPropertySet* properties) override;
  intptr_t HandleMessage(uint32_t message, uintptr_t first, intptr_t second, bool* handled) override;
  int RegisterScriptObject(IQorObject* object, bool add) override;
  void RemoveScriptObjects() override;

  // The module's own operations.
  bool Init();
  void Shutdown();
  // ":app.interfaces" gets an object for every installed interface it has none for, then the
  // listeners hear event 128.
  void RefreshInterfaceObjects();
  // What the program's parts share (the interface list for the menus' interface entries).
  GuiServices& Services() const { return m_services; }
  // The root script object, uncounted; null when it could not be made.
  IScriptObject* Script() const { return m_script; }
  // The status hub, uncounted (the extension list holds it).
  IStatusListener* Status() const;
  // Starts the worker once everything it reaches exists (the application calls it at the end of
  // its start; requests queued before wait for it). Nothing after StopWorker.
  void StartWorker();
  // Ends the worker: a request it is processing is finished first, queued ones are dropped. The
  // application calls it before the player context stops; the destruction calls it too.
  void StopWorker();
  // Runs one request on the calling thread: the number of entries added, or the error.
  int ProcessRequest(const AddFilesRequest& request);
  // "%s: %s\n" with the method's name and the message, an error on the engine's script log.
  static GuiServices& ServicesFor(const ScriptCallContext* context);
  static void ReportScriptError(const ScriptCallContext* context, const unsigned short* message);

 private:
  friend ExtensionHostObject;
  ~QuarnGui();

  static unsigned WorkerMain(void* self);
  void WorkerLoop();
  bool TakeRequest(AddFilesRequest* out);
  void RegisterMethods();
  void UnregisterAppMethods();
  bool ApplyOption(const TString<unsigned short>& option, const StringArrayW& arguments, int32_t* at,
                   CommandLineBatch& batch);

  GuiServices& m_services;
  CriticalSection m_listenerLock;
  std::vector<IGuiListener*> m_listeners;
  IScriptObject* m_script = nullptr;  // the first extension's face, held by the extension list
  bool m_attached = false;
  bool m_registered = false;
  StatusHub* m_hub = nullptr;  // the newest extension, held by the extension list
  std::atomic<bool> m_stop{false};
  CriticalSection m_queueLock;
  std::deque<AddFilesRequest> m_queue;
  platform::Event m_wake{platform::EventReset::Auto};
  std::unique_ptr<platform::Thread> m_worker;
};

// The services of the running application (through the application class's GUI object), or null
// outside one. The GUI object outlives every window; the services outlive it.
GuiServices* RunningServices();

// The event a GUI listener hears when the installed interfaces changed.
inline constexpr int32_t kGuiEventInterfacesChanged = 128;

}  // namespace gui
