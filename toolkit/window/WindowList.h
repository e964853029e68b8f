// WindowList: the IWindowList object, one per loaded library and owned by the toolkit context (see
// IWindowList.h), and the list of top-level windows in order of creation. The list does not know the
// GUI loop: when its last window leaves, it says so through the callback it was made with (the
// context asks the loop to quit with code 0).
//
// Threading: any thread. The windows, the key hooks, the global property table and the dithering
// switch each have their own lock. The last-window callback runs on the thread that removed the
// window, with no lock of the list held.
//
// Ownership: windows are listed by plain pointers (a window adds itself when it is made and removes
// itself when it is destroyed); Resolve and CopyWindows hand out counted ones.
//
// Monitor corners: four master dock points per monitor ("MonitorUL", "MonitorUR", "MonitorLL",
// "MonitorLR"), without owner, resolved within the monitor's rectangle. RefreshMonitorDockPoints
// asks the first window for the monitors: corners of monitors that are gone are released, the
// others take their monitor's rectangle, a monitor without its four corners gets them; the elements
// docked to a corner whose monitor it refreshed are told to place themselves again (event 1600) once
// the toolkit lock is left.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/LibraryObject.h"
#include "framework/foundation/TArray.h"
#include "platform/ThreadRWLock.h"
#include "toolkit/IToolkitWindow.h"
#include "toolkit/IWindowList.h"
#include "toolkit/containers/PropertyTable.h"

class Placement;

class WindowList final : public LibraryObject<IWindowList> {
 public:
  explicit WindowList(std::function<void()> lastWindowLeft)
      : m_lastWindowLeft(std::move(lastWindowLeft)), m_properties(PropertyTable::kWindowBuckets) {}

  int DispatchGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) override;
  int SetGlobalKeyHook(IGlobalKeyHook* hook, bool add) override;
  int SetGlobalProperty(const char* name, void* value, int32_t type) override;
  void* GetGlobalProperty(const char* name, int32_t* type, bool addRef) override;
  void EnableDithering(bool on) override;
  int RefreshMonitorDockPoints() override;

  bool DitheringEnabled();
  // Appends the window and answers what RefreshMonitorDockPoints answers.
  int AddWindow(IToolkitWindow* window);
  // Removes the window; when the list became empty, the last-window callback runs (once no window
  // is still being destroyed).
  void RemoveWindow(IToolkitWindow* window);
  // Around the destruction of a window (its removal included): until the window and everything it
  // held are gone, it still counts and the last-window callback waits for it, so a program that
  // ends when its last window has left never lets the libraries go while a window's thread still
  // runs their code releasing its elements.
  void DestructionBegins();
  void DestructionEnded();
  // The listed window whose IWindow face this is, counted; null for any other pointer.
  IToolkitWindow* Resolve(IWindow* face);
  // Appends every window, newest first, each counted for the caller; answers the array's length.
  int CopyWindows(TArray<IToolkitWindow*>* out);
  // Sends every window that has elements the close event, newest first.
  void CloseAllWindows();
  // The listed windows and those still being destroyed.
  int Count();
  // The library's last detach: empties the global property table (and lets the monitor corners go).
  void ClearGlobalProperties();
  // The monitor corner points, oldest first (not counted). Under the toolkit lock.
  const TArray<Placement*>& MonitorCorners() const { return m_monitorCorners; }

 private:
  std::function<void()> m_lastWindowLeft;
  CriticalSection m_hookLock;
  TArray<IGlobalKeyHook*> m_hooks;
  CriticalSection m_listLock;
  TArray<IToolkitWindow*> m_windows;
  int m_destroying = 0;       // windows between DestructionBegins and DestructionEnded
  bool m_lastLeft = false;  // the list fell empty while one was: the callback is owed
  platform::ThreadRWLock m_propertyLock;
  PropertyTable m_properties;
  CriticalSection m_ditherLock;
  bool m_dithering = true;
  TArray<Placement*> m_monitorCorners;  // counted; under the toolkit lock
};
