// QuarnGui: the GUI object (gui/IQuarnGui.h), one per process, made by the application's start:
// the root script object ":zimbrel" (class "Zimbrel2:QuarnGui"), into which the other modules hang
// their script objects, an extension host (its aggregated script object is its first extension),
// the list of GUI listeners told when the installed interfaces change, and the object the launcher
// hands command lines and numbered messages to.
//
// Built so far: construction with the script object, Init and Shutdown (the global "zimbrel",
// the preferences "append" and "playimmediately"), the add-file flags, the listeners, the
// registration and removal of script objects, the interface objects of ":app.interfaces", the
// application folder and interface windows made from packages. Not built yet, and answering so:
// the status hub (IID_StatusListener is not answered), the command line (HandleCommandLine
// answers false: no argument acted), the add-files queue (QueueFiles answers kErrNotImplemented)
// and the launcher's messages (HandleMessage leaves them unhandled); the methods of ":zimbrel" and
// ":app" are not registered.
//
// Threading: Init, Shutdown, script registration and command lines on the GUI thread; the
// listener list has its own lock (listeners are called under it, newest first, and may change the
// list from the call on the same thread).
//
// Ownership: counted (ExtensionHostObject); destroyed at the last Release, releasing its
// extensions. Listeners are not counted.
#pragma once

#include <vector>

#include "framework/IExtensionHost.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IQuarnGui.h"

class IScriptObject;

namespace gui {

struct GuiServices;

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
  // The root script object, uncounted; null when it could not be made.
  IScriptObject* Script() const { return m_script; }

 private:
  friend ExtensionHostObject;
  ~QuarnGui();

  GuiServices& m_services;
  CriticalSection m_listenerLock;
  std::vector<IGuiListener*> m_listeners;
  IScriptObject* m_script = nullptr;  // the first extension's face, held by the extension list
  bool m_attached = false;
  bool m_registered = false;
};

// The event a GUI listener hears when the installed interfaces changed.
inline constexpr int32_t kGuiEventInterfacesChanged = 128;

}  // namespace gui
