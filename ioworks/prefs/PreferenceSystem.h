// PreferenceSystem: the process-wide preference store. It keeps every setting
// of the program in one XML document, loaded from and saved to settings.xml in
// <application-data folder>/Team Zimbrel/<program>/, and walks section paths
// to their elements for the accessors (IPrefs).
//
// File layout: the top level holds one element `prefs`; below it nested
// `section` elements with the attribute `name`; a section holds `item`
// elements with the attribute `name` and the value as the element's text (an
// Xml item carries type="XML" and holds the value as its child element).
// Section and item names compare without regard to case.
//
// Threading: one lock guards the document, every walk and every save. The
// accessors take it around each operation (Lock()), so any thread may use the
// store; the lock is re-entrant, so an accessor holding it may call in here.
//
// Saving never loses settings: the document is written to a temporary file in
// the same folder (settings.xml.tmp) and flushed to disk, the current
// settings.xml becomes settings.xml.bak, the temporary file is renamed to
// settings.xml, and the folder is synced so the renames outlive a power loss.
// Loading falls back to the .bak copy when settings.xml is missing, empty or
// does not parse, and takes a complete temporary file not older than both:
// what a save stopped between its steps had written in full. When the state
// was read from the backup because settings.xml is empty or damaged, the
// next save keeps that backup and sets the damaged file aside as
// settings.xml.damaged; when it came from the temporary file, the next save
// first renames that file to settings.xml. So a process killed at any point
// of any save leaves a file that loads with every setting saved before. Folders are made
// owner-only (0700), the file is written owner-only (0600).
//
// Lifetime: the ioworks module makes the one instance on the first IPrefs
// request (CreateInstance) and destroys it at its last detach
// (DestroyInstance), which saves once more without console messages.
#pragma once

#include <cstdint>
#include <string>

#include "framework/IErrorStrings.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TString.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/xml/IXmlDocument.h"

// The "Preference System" error set, X(name, text), in the order of its
// positions; a code is the set's base minus the position. The one list makes
// both the positions and the texts the store registers. kPrefsErrKept has no
// text: it only reserves the code an Ensure answers when it keeps an item.
#define ZB_PREFERENCE_ERRORS(X)                                                               \
  X(kPrefsErrAlreadyOpen, "section is already open")                                          \
  X(kPrefsErrInvalidSection, "section name was invalid (prefs may not have properly opened)") \
  X(kPrefsErrNotOpen, "section is not open")                                                  \
  X(kPrefsErrNoItem, "no such item in section")                                               \
  X(kPrefsErrInvalidData, "data for item was not valid for type")                             \
  X(kPrefsErrSaveFailed, "failed to save")                                                    \
  X(kPrefsErrKept, nullptr)

enum PrefsErrorPosition : int {
#define ZB_PREFERENCE_ERROR_POSITION(name, text) name,
  ZB_PREFERENCE_ERRORS(ZB_PREFERENCE_ERROR_POSITION)
#undef ZB_PREFERENCE_ERROR_POSITION
      kPrefsErrorCount
};
static_assert(kPrefsErrorCount == 7 && kPrefsErrKept == 6, "the set's positions");

class PreferenceSystem {
 public:
  // Registers the error set with errors and loads. log, when not null,
  // receives the load and save texts; the store keeps a reference. errors is
  // the framework's registry (null: the set's codes are those of a fresh
  // registry); the store's documents take their "XML Parser" codes from it
  // too. Both are handed in, never fetched here: the store is made under
  // locks that the module's teardown takes while the framework holds its
  // load lock, so the store must not call into the framework.
  PreferenceSystem(IConsoleLog* log, IErrorStrings* errors);
  // Saves (SaveReport::kQuiet), then the document and the log are released.
  ~PreferenceSystem();
  PreferenceSystem(const PreferenceSystem&) = delete;
  PreferenceSystem& operator=(const PreferenceSystem&) = delete;

  // The process-wide store: made (and loaded) by the first CreateInstance,
  // later calls answer the same one; Instance is null before and after.
  // errors as for the constructor: fetched by the caller before it locks.
  static PreferenceSystem* CreateInstance(IConsoleLog* log, IErrorStrings* errors);
  static PreferenceSystem* Instance();
  // Destroys the process-wide store (it saves as it goes); nothing when none.
  static void DestroyInstance();

  // Whether a save writes its texts to the console log.
  enum class SaveReport { kQuiet, kToConsole };
  // 0; kErrNotInitialized when there is no document (the file and its backup
  // did not parse: they are left as they are); kErrDiskFull when the new file
  // cannot be written; kErrFileIo when the old file cannot be renamed to the
  // backup name or the new one to settings.xml; or the writer's code.
  int Save(SaveReport report);
  // The section element of path ("a/b/c"), made when create is set; null when
  // it does not exist (or cannot be made), for a null or empty path and while
  // there is no document. Empty components ("a//b", "a/") are passed over.
  // The element belongs to the document; no reference is added.
  IXmlElement* FindSection(const unsigned short* path, bool create);
  TString<unsigned short> GetSettingsPath() const;
  TString<unsigned short> GetAppDataFolder() const;

  // The code of a position of the "Preference System" set.
  int ErrorCode(int position) const { return m_codes[position]; }
  CriticalSection& Lock() { return m_lock; }
  // For tests: the document (borrowed, may be null).
  IXmlDocument* Document() const { return m_document; }

  // The points of a save between its file operations, in order. Only when
  // the state was loaded from the temporary file: the old settings.xml
  // renamed (to the backup, or aside), then the temporary file renamed to
  // settings.xml and the folder synced. Then: an earlier temporary file
  // removed; the new one created (empty), filled, then flushed and closed;
  // the old settings.xml renamed (to the backup, or aside); the new
  // settings.xml in place and the folder synced.
  enum class SaveStep {
    kLoadedOldFileMoved,
    kLoadedTemporaryInPlace,
    kEarlierTemporaryRemoved,
    kTemporaryCreated,
    kTemporaryFilled,
    kTemporaryWritten,
    kOldFileMoved,
    kDone
  };
  // For tests that look at the files as a process stopped at a step would
  // leave them: hook (null: none) is called at every step of every save,
  // under the store's lock. Not for use while saves run.
  using SaveStepHook = void (*)(SaveStep step, void* context);
  static void SetSaveStepHook(SaveStepHook hook, void* context);

  // folder + "/Team Zimbrel/" + program + "/settings.xml", the program being
  // the executable's file name up to its first "."; with no executable path,
  // folder + "/Team Zimbrel/globprefs.xml".
  static TString<unsigned short> MakeSettingsPath(const TString<unsigned short>& folder,
                                                  const TString<unsigned short>& executable);

 private:
  // What reading one settings file found.
  enum class FileState { kMissing, kEmpty, kLoaded, kUnreadable };
  enum class LoadWarning { kWarn, kQuiet };
  void Load();
  // Reads one file into a new document (*out, counted; null unless
  // kLoaded); kUnreadable (warned when asked) when it does not parse.
  FileState ReadFile(const TString<unsigned short>& path, IXmlDocument** out, LoadWarning warning);
  // Takes a counted document as the store's, releasing the one before.
  void Adopt(IXmlDocument* document);
  // Takes the temporary file of an interrupted save when it is complete and
  // not older than the other two; false otherwise (nothing changes).
  bool LoadTemporary(const std::string& temp, const std::string& settings, const std::string& backup);
  // Puts the temporary file the state was loaded from in place as
  // settings.xml; false when a rename failed.
  bool KeepLoadedTemporary(const std::string& settings, const std::string& backup, const std::string& temp,
                           const std::string& folder);
  // Nothing without a log.
  static void Print(IConsoleLog* log, int level, const unsigned short* format, const TString<unsigned short>& a,
                    const TString<unsigned short>* b = nullptr);

  IXmlDocument* m_document = nullptr;  // null after a load that did not parse
  // settings.xml is empty or damaged and the state came from another file:
  // the next save moves it to settings.xml.damaged, not over the backup.
  bool m_setAside = false;
  // The state came from the temporary file of an interrupted save, which
  // the next save must not remove before it is settings.xml.
  bool m_fromTemporary = false;
  CriticalSection m_lock;
  IConsoleLog* m_log = nullptr;       // counted; may be null
  IErrorStrings* m_errors = nullptr;  // counted; may be null
  int32_t m_codes[kPrefsErrorCount];  // of the "Preference System" set, by position
};
