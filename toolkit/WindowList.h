// WindowList: the IWindowList object, one per loaded library (see IWindowList.h), and the list of
// top-level windows that the GUI loop's end depends on: when the last window leaves, the loop is
// asked to quit with code 0.
#pragma once

#include <cstdint>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/LibraryObject.h"
#include "framework/foundation/TArray.h"
#include "platform/ThreadRWLock.h"
#include "toolkit/IWindowList.h"
#include "toolkit/containers/PropertyTable.h"

// What the list needs of a top-level window.
class ListedWindow {
 public:
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // Whether the window's element list holds anything (windows without elements are not closed).
  virtual bool HasElements() = 0;
  // Sends the close event to the window's root element.
  virtual void SendClose() = 0;
  virtual void RecheckDithering() = 0;

 protected:
  ~ListedWindow() = default;
};

class WindowList final : public LibraryObject<IWindowList> {
 public:
  static WindowList& Instance();

  int DispatchGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) override;
  int SetGlobalKeyHook(IGlobalKeyHook* hook, bool add) override;
  int SetGlobalProperty(const char* name, void* value, int32_t type) override;
  void* GetGlobalProperty(const char* name, int32_t* type, bool addRef) override;
  void EnableDithering(bool on) override;
  int RefreshMonitorDockPoints() override;

  bool DitheringEnabled();
  // Appends the window and answers what RefreshMonitorDockPoints answers.
  int AddWindow(ListedWindow* window);
  // Removes the window; when the list became empty, the GUI loop is asked to quit with code 0.
  void RemoveWindow(ListedWindow* window);
  // Appends every window, newest first, each counted for the caller; answers the array's length.
  int CopyWindows(TArray<ListedWindow*>* out);
  // Sends every window that has elements the close event, newest first.
  void CloseAllWindows();
  int Count();
  // The library's last detach: empties the global property table.
  void ClearGlobalProperties();

 private:
  WindowList() : m_properties(PropertyTable::kWindowBuckets) {}

  CriticalSection m_hookLock;
  TArray<IGlobalKeyHook*> m_hooks;
  CriticalSection m_listLock;
  TArray<ListedWindow*> m_windows;
  platform::ThreadRWLock m_propertyLock;
  PropertyTable m_properties;
  CriticalSection m_ditherLock;
  bool m_dithering = true;
};
