// What the key-script suites share: the process they run in (a private X server as DISPLAY, the
// framework bound to the program's configuration, the toolkit made through it and initialised on
// the main thread), a script runtime per test whose app object hooks into the toolkit's window
// list, script objects that are toolkit elements (as the markup's windows are), and the GUI loop run
// while a test works on another thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/foundation/ExtensionHostObject.h"
#include "toolkit/IElement.h"
#include "toolkit/IToolkit.h"
#include "toolkit/IWindow.h"
#include "toolkit/IWindowList.h"
#include "zml/script/tests/ScriptTestFixture.h"

namespace appkeytest {

const std::string& DisplayName();
IToolkit* Toolkit();
IWindowList* WindowList();

// A new top-level window from the toolkit's factory, counted once; not started (no thread, no
// native window) until an element is attached to it as its root.
QorPtr<IWindow> NewWindow();

// Runs work on a worker thread while the calling (main) thread runs the GUI loop, until work has
// ended and every window is gone (the loop's end closes those left open). Quits left from before
// (a window that went while no loop ran) are dropped first.
void WithGuiLoop(const std::function<void()>& work);

// A script object that is a toolkit element: an extension host holding a script face and a plain
// toolkit element made inside it through the framework. Counted once by Make.
class ElementObject final : public ExtensionHostObject<ElementObject, IExtensionHost> {
 public:
  static constexpr int kNoFaceAnswer = kErrUnknownType;
  static QorPtr<ElementObject> Make(const char* name);

  IScriptObject* Script() const { return m_script; }
  IElement* Element() const { return m_element; }
  // The script face attached to the running engine, and its handle text.
  std::string Attach();
  // The element's window, counted (null when it has none).
  QorPtr<IWindow> Window();

 private:
  friend class ExtensionHostObject<ElementObject, IExtensionHost>;
  ElementObject() = default;
  ~ElementObject() { ReleaseExtensions(); }

  IScriptObject* m_script = nullptr;  // extensions: the host's list holds them
  IElement* m_element = nullptr;
};

// A window the user sees: an element object attached as the root of a new window, shown, with its
// native window made (and, with no window manager, the keyboard focus taken). Close detaches the
// root and waits for the window's thread; the destructor closes it when the test did not.
class ShownWindow {
 public:
  explicit ShownWindow(const char* name);
  ~ShownWindow() { Close(); }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;

  // False when the window could not be attached or its native window did not come.
  bool Open();
  void Close();
  ElementObject* Object() const { return m_object.Get(); }
  IWindow* Face() const { return m_window.Get(); }
  unsigned long Handle() const { return m_handle; }

 private:
  QorPtr<ElementObject> m_object;
  QorPtr<IWindow> m_window;
  unsigned long m_handle = 0;
  bool m_attached = false;
};

// The script fixture with the toolkit's window list as the app's hook target.
class AppKeyTest : public ScriptTest {
 protected:
  IWindowList* Windows() override { return WindowList(); }
  // The console lines written so far, one per entry.
  std::vector<std::string> Lines();
  // A container attached to the engine and its handle; counted for the caller.
  QorPtr<IScriptObject> Attached(const std::string& name, std::string* handle);
};

}  // namespace appkeytest
