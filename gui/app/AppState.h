// AppState: what the user interface has on screen. It loads the built-in resources (zb2.rez, its
// index "zb2_res.xml" with the mood interface, whose shared styles every skin may use, and the
// global-init interface with the scripts run at the start and at the end), chooses and opens the
// default interface's window "main", makes every interface window (each with a property set that
// remembers where it was), keeps the list of open interface windows, hands them the window title,
// re-creates them when the interface or the language changes, and quits the application when the
// last of them is gone.
//
// The preferences it keeps: "DefaultInterface" (section "zimbrel/gui/quarn": the unique name of
// the interface in use; default "teamzimbrel/development_orange_skin/alpha") and
// "AnimationDuration" (section "zimbrel/gui", read at the start; 1000 ms).
//
// Windows are watched for their end: an interface window that goes (closed by the user, a script
// or the application) leaves the list, and gives its use of its package back.
//
// Threading: the GUI thread, except SetWindowTitle (any thread) and the end of a window (its
// window's thread). The window list, the current interface and the close and re-open passes each
// have their own lock; ReopenWindows holds the interface lock while it takes the list's.
//
// Ownership: the list holds one reference per window; the mood and global-init interfaces and the
// current interface's package are held until Shutdown.
#pragma once

#include <vector>

#include "framework/IQorObject.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"
#include "gui/IWindowPropertySet.h"
#include "gui/packages/InterfaceInfo.h"
#include "toolkit/IElement.h"
#include "toolkit/IWindowList.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

class IArchiveSource;

namespace gui {

struct GuiServices;
class WindowWatcher;

// The unique names of the built-in interfaces of zb2.rez.
inline constexpr char16_t kMoodInterface[] = u"teamzimbrel/default_zimbrel2_mood/1.0";
inline constexpr char16_t kGlobalInitInterface[] = u"teamzimbrel/default_zimbrel2_globalinit/1.0";
inline constexpr char16_t kDefaultInterfaceName[] = u"teamzimbrel/development_orange_skin/alpha";
// The resource archive beside the program and its index.
inline constexpr char16_t kResourceArchive[] = u"zb2.rez";
inline constexpr char kResourceIndex[] = "zb2_res.xml";

// The attach modes of an interface window: a window of its own in the top layer, tied to its
// parent when it has one.
inline constexpr uint32_t kInterfaceWindowAttach = 3;
inline constexpr uint32_t kInterfaceWindowAttachWithParent = 11;

class AppState {
 public:
  explicit AppState(GuiServices& services);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Loads the resources; true only when the mood interface was found.
  bool Init();
  // Opens some interface's window "main" (the preferred one first); false when none opens.
  bool LaunchDefaultInterface(IElement* parent);
  // Makes info the current interface and the preferred one.
  bool SelectInterface(const InterfaceInfo& info);
  // Opens the window the current interface exports under that name (compared exactly); out gets
  // it counted. False when the name is not exported or the window cannot be made.
  bool OpenNamedWindow(const TString<unsigned short>& exportName, IElement* parent, QorPtr<IElement>* out);
  // Opens a window info offers other interfaces under that name (its remote entries).
  bool OpenNamedWindowOf(const InterfaceInfo& info, const TString<unsigned short>& remoteName, IElement* parent,
                         QorPtr<IElement>* out);

  // What LaunchInterfaceWindow is given besides the interface.
  struct Launch {
    IZmlInterfaceDefinition* package = nullptr;  // the interface's definition, or null: mounted
    const Guid* windowType = nullptr;            // null: looked up by typeName
    const Guid* menuType = nullptr;              // null: by menuTypeName, else the window type
    TString<unsigned short> windowName;
    IWindowPropertySet* properties = nullptr;  // null: a new set, the window centred
    IElement* parent = nullptr;
    TString<unsigned short> typeName;
    TString<unsigned short> menuTypeName;
    bool remote = false;
  };
  // Makes, places and lists one interface window; out gets it counted.
  bool LaunchInterfaceWindow(const InterfaceInfo& info, const Launch& launch, QorPtr<IElement>* out);
  // Launches the window an export (or remote entry) of the interface names as a window of the
  // markup's generic type, and marks it with the export's name; out (may be null) gets it counted.
  bool LaunchExport(const InterfaceInfo& info, const WindowExport& exported, const TString<unsigned short>& exportName,
                    IElement* parent, IWindowPropertySet* properties, bool remote, QorPtr<IElement>* out);
  // A window of a package's markup resource in the current language (the settings and viewer
  // windows, IQuarnGui::CreateInterfaceWindow); null on failure, which is reported.
  QorPtr<IElement> CreateInterfaceWindow(IArchiveSource* package, const char* resource, const unsigned short* interfaceName,
                                         const unsigned short* windowName, IElement* parent, uint32_t flags,
                                         IWindowPropertySet* properties);

  void AddInterfaceWindow(IElement* window);
  void RemoveInterfaceWindow(IElement* window);
  // Close (event 128) to every interface window, newest first.
  void CloseAll();
  // Copies of the list, each counted for the caller.
  std::vector<QorPtr<IElement>> GetWindows() const;
  bool GetWindows(TArray<IElement*>& out) const;
  void SetWindowTitle(const TString<unsigned short>& title);
  // The current interface's package, mounted on first use; null without one.
  QorPtr<IZmlInterfaceDefinition> GetInterfacePackage();
  // Re-creates every open named window from the current interface, where it was.
  void ReopenWindows();
  int32_t GetToolkitValue(const char* name, int32_t fallback) const;
  void SetToolkitValue(const char* name, int32_t value);
  // Every toolkit window dithers its screen updates on screens of fewer than 24 bits, or stops.
  void EnableDithering(bool on);
  // The de-init script, the packages and the windows let go.
  void Shutdown();

  IZmlInterfaceDefinition* Mood() const { return m_mood.Get(); }
  InterfaceInfo CurrentInterface() const;
  int32_t AnimationDuration() const { return m_animationDuration; }

 private:
  QorPtr<IElement> CreateWindow(IZmlInterfaceDefinition* definition, const Guid& windowType, const Guid& menuType,
                                const TString<unsigned short>& windowName, IElement* parent, uint32_t flags,
                                IWindowPropertySet* properties);
  void PlaceWindow(IElement* window, ILaunchPlacement* placement, bool isNew);
  void ReportRemoteLaunch(IZmlInterfaceDefinition* definition);
  void RunScript(IZmlInterfaceDefinition* definition, const unsigned short* name);
  void GiveBackPackage(QorPtr<IZmlInterfaceDefinition>& package);
  bool TryInterface(const InterfaceInfo& info, IElement* parent);

  GuiServices& m_services;
  QorPtr<IWindowList> m_toolkitValues;
  mutable CriticalSection m_windowLock;
  mutable CriticalSection m_interfaceLock;
  CriticalSection m_passLock;  // the close and re-open passes
  TString<unsigned short> m_title;
  std::vector<QorPtr<IElement>> m_windows;  // oldest first
  QorPtr<WindowWatcher> m_watcher;
  QorPtr<IZmlDocument> m_resources;
  QorPtr<IZmlInterfaceDefinition> m_mood;
  QorPtr<IZmlInterfaceDefinition> m_globalInit;
  QorPtr<IZmlInterfaceDefinition> m_currentPackage;
  InterfaceInfo m_current;
  int32_t m_animationDuration = 1000;
  bool m_reopening = false;  // windows closed by a re-open pass do not end the application
};

}  // namespace gui
