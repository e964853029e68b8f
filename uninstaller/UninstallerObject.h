// UninstallerObject: the first phase's object, one per run. It reads the archive embedded in the
// program, hosts the script object "uninstaller" the uninstall window's scripts call (it is that
// script object's outer object: UninstallerScriptObject.h), keeps the packages chosen for removal in
// the order they were chosen and the uninstall window, and once BeginUninstall has run, the second
// phase's command line.
//
// Its interface (RunInterface), step by step:
//   1. OpenEmbeddedArchive: the trailer and CRC check of the archive after the program image
//      (EmbeddedArchive.h), the archive opened over those bytes, the script object made. On failure
//      the box "This file has been damaged and will not work!" ("Fatal Error...").
//   2. The markup document "uninstall.zml" loaded from the archive (default font "tahoma" 12, language
//      "English"); on failure its error text in a box titled "Error!".
//   3. The toolkit initialised on this thread, the window "uninstall" of the document's first
//      interface made with its children as a Generic window, and the toolkit's loop run until that
//      window is gone (the cancel and close buttons destroy it, BeginUninstall closes it).
//
// Threading: made, run and released on the main thread, which the toolkit makes its GUI thread; the
// script methods run on it.
//
// Ownership: counted (ExtensionHostObject, starting at 0). The engine holds the registered script
// object, and through it this object: Close() takes the script object out of the engine again and
// must come before the last Release.
#pragma once

#include <string>
#include <vector>

#include "framework/IExtensionHost.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/IArchive.h"
#include "toolkit/IElement.h"
#include "uninstaller/InstallPlaces.h"
#include "uninstaller/ScriptFolder.h"

class IScriptObject;
struct ScriptCallContext;

// {280CEE0F-A320-45BF-87DC-899F33ACEE90}: the object's own face, through which its script methods
// find it (only this object answers it).
inline constexpr Guid IID_UninstallerObject = {
    0x280CEE0F, 0xA320, 0x45BF, {0x87, 0xDC, 0x89, 0x9F, 0x33, 0xAC, 0xEE, 0x90}};

enum class InterfaceEnd {
  kClosed,      // the window ran and is gone (SecondPhase() tells whether the user began an uninstall)
  kDamaged,     // the embedded archive is damaged (told in a box)
  kNoDocument,  // the interface document did not load (told in a box)
  kNoWindow,    // the toolkit or the window could not be made
};

class UninstallerObject final : public ExtensionHostObject<UninstallerObject, IExtensionHost, OwnExtension> {
 public:
  explicit UninstallerObject(const InstallPlaces& places);

  void* GetInterface(const Guid& iid) override;

  bool OpenEmbeddedArchive();
  InterfaceEnd RunInterface();
  // Takes the script object out of the engine and lets the window go.
  void Close();

  // The script methods' work.
  StringArrayW PackageAttributes(const char* attribute) const;
  void PrepareToUninstall(const TString<unsigned short>& id) { m_chosen.Append(id); }
  int BeginUninstall(const ScriptCallContext* context);

  const InstallPlaces& Places() const { return m_places; }
  IArchive* Archive() const { return m_archive.Get(); }
  const StringArrayW& Chosen() const { return m_chosen; }
  // The second phase's arguments (the program, the script, the token): empty until BeginUninstall has
  // written the script.
  const std::vector<std::string>& SecondPhase() const { return m_secondPhase; }
  const ScriptFolder& Script() const { return m_script; }

 private:
  friend ExtensionHostObject;
  ~UninstallerObject();

  const InstallPlaces m_places;
  std::string m_archiveBytes;  // the memory file and the archive read these
  TFile m_archiveFile;
  QorPtr<IArchive> m_archive;
  IScriptObject* m_scriptObject = nullptr;  // held by the host (an extension), registered with the engine
  StringArrayW m_chosen;
  QorPtr<IElement> m_window;
  ScriptFolder m_script;
  std::vector<std::string> m_secondPhase;
};
