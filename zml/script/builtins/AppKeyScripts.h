// AppKeyScripts: the app object's key-script table (IAppKeyScripts.h) and the window list's global
// key hook in one extension of the app object.
//
// Locks, in the order they are taken: the script executor (a key press that finds a match holds it
// from the look-up to the end of the run), the process-wide link lock between tables and the watches
// they leave in windows, the table's lock. The table's lock is held only to read or change the entry
// list; script texts and context objects are copied out of it, and contexts are released, with no
// lock held. A window's watch goes when the window's property bag lets it go (the window's end):
// it drops the window's entries under the link lock, so a watch never reaches a table that closed.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TString.h"
#include "toolkit/IGlobalKeyHook.h"
#include "zml/script/IScriptObject.h"
#include "zml/script/builtins/IAppKeyScripts.h"

class IScriptEngine;
class IWindowList;
class WindowWatch;

class AppKeyScripts final : public ExtensionObject<AppKeyScripts, IAppKeyScripts, IGlobalKeyHook> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IAppKeyScripts>(IID_AppKeyScripts)};

  // host: the app object; engine: the one that runs the key scripts (it outlives the table's
  // Close); windows: the toolkit's window list, counted (null: no key ever arrives).
  AppKeyScripts(IQorObject* host, IScriptEngine* engine, IWindowList* windows);

  bool Bind(const AppKeyBinding& binding, const TString<unsigned short>& script, IScriptObject* context) override;
  bool Unbind(const AppKeyBinding& binding) override;
  // The window list's hook: runs the first matching entry's script; true when one ran.
  bool OnGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) override;

  // Leaves the window list (after a key being handled meanwhile is done), drops every entry and
  // lets the watches go; later binds are refused. Called again, it does nothing.
  void Close();
  // A watch of this table is going: the window's entries are dropped, their contexts moved into
  // dropped for the caller to release once it has left the link lock. Link lock held.
  void WindowGone(WindowWatch* watch, IWindow* window, std::vector<QorPtr<IScriptObject>>* dropped);

 private:
  friend class AttachableObject<AppKeyScripts, IAppKeyScripts, IGlobalKeyHook, IExtension>;
  ~AppKeyScripts();

  struct Entry {
    uint32_t keyWord;  // the key code in the low 31 bits, the pressed flag in the top bit
    int32_t modifiers;
    TString<unsigned short> script;
    QorPtr<IScriptObject> context;
    IWindow* window;  // null: any window
  };
  // What a key press runs, copied out of its entry.
  struct Run {
    TString<unsigned short> script;
    QorPtr<IScriptObject> context;
  };

  // The entry for the binding; -1 when there is none. Table lock held.
  int Find(uint32_t keyWord, int32_t modifiers, IWindow* window) const;
  // The first entry that the key press matches, copied into run; false when none does. Table lock
  // held.
  bool Match(uint32_t keyWord, int32_t modifiers, IWindow* window, Run* run) const;
  bool IsWatched(IWindow* window) const;

  IScriptEngine* m_engine;
  IWindowList* m_windows;  // counted; null once closed
  mutable std::mutex m_lock;
  std::vector<Entry> m_entries;
  std::vector<WindowWatch*> m_watches;  // not counted: each window holds its watch
  bool m_closed = false;
};
