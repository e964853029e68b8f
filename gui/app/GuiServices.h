// GuiServices: the process-wide objects of the user interface, which the application object builds
// at its start in a fixed order and takes down again at its shut-down (Application.h), and through
// which each of them reaches the others: the console log, the preference sections the interface
// keeps open, the font set, the application state, the language services and the current language
// table, the GUI object, the interface enumerator, the package registry, the player context and the
// visual handler. The script engine is the module's, taken at its first attach.
//
// Threading: built and taken down on the GUI thread. Two members are also reached from other
// threads, through the application class's object: the GUI object and the current language table;
// they are read and changed under the hand-out lock. Every other member is read only on the GUI
// thread, or by objects that guard themselves.
//
// Ownership: counted members hold one reference each; the plain objects are owned here.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/languages/ITranslator.h"

class IConsoleLog;
class IPrefs;
class ILanguageServices;
class IScriptEngine;
class IVisualHandler;
class IZmlInterfaceDefinition;

namespace gui {

// A holder as the typed out parameter of an interface slot (its old reference dropped).
template <class I>
I** OutPtr(QorPtr<I>& holder) {
  return reinterpret_cast<I**>(holder.Out());
}

class AppState;
class FontSet;
class InterfaceEnumerator;
class PackageRegistry;
class PlayerContext;
class PrefsTree;
class QuarnGui;

struct GuiServices {
  GuiServices();
  ~GuiServices();
  GuiServices(const GuiServices&) = delete;
  GuiServices& operator=(const GuiServices&) = delete;

  TString<unsigned short> executableDirectory;  // absolute, no separator at the end
  QorPtr<IScriptEngine> engine;
  QorPtr<IConsoleLog> console;
  std::unique_ptr<PrefsTree> settingsTree;
  QorPtr<IPrefs> guiSection;    // "zimbrel/gui", open
  QorPtr<IPrefs> quarnSection;  // "zimbrel/gui/quarn", open
  std::unique_ptr<FontSet> fonts;
  std::unique_ptr<AppState> appState;
  QorPtr<ILanguageServices> languages;
  std::unique_ptr<InterfaceEnumerator> enumerator;
  std::unique_ptr<PackageRegistry> packages;
  std::unique_ptr<PlayerContext> player;
  QorPtr<IVisualHandler> visuals;
  QorPtr<IQorObject> visualControl;
  // What ends the GUI loop with a code (the application's Quit).
  std::function<void(int)> quit;
  // What makes a list of languages current (the application's SetLanguages): false when none of
  // them could be.
  std::function<bool(const StringArray<unsigned short>&)> setLanguages;

  // The GUI object and the current language table, as other threads get them: counted for the
  // caller, or null while there is none.
  QorPtr<QuarnGui> Gui() const;
  void SetGui(QuarnGui* gui);  // counted here (null lets go)
  QorPtr<ITranslator> LanguageTable() const;
  void SetLanguageTable(ITranslator* table);  // counted here (null lets go)
  // A text of the current language table, or key itself without one.
  TString<unsigned short> Text(const char* key) const;

  // Console lines: Printf at a level with the text as the format, as every start-up step writes.
  void Log(int level, const unsigned short* format, ...) const;
  // The mood interface (the shared styles of zb2.rez) that skins fall back on, uncounted; null
  // before the application state loaded it.
  IZmlInterfaceDefinition* Mood() const;

 private:
  mutable std::mutex m_handOutLock;
  QuarnGui* m_gui = nullptr;
  ITranslator* m_languageTable = nullptr;
};

}  // namespace gui
