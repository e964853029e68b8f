// PrefsScriptObject: the script object "prefs" (class "Script Preferences
// Object"), made new for every request of the core's class object
// (KIND_PrefsScriptObject, which hands out the host face). Skin scripts read
// and write texts and lists of texts of the preference store by section path
// and item name, make and test sections, and save the store.
//
// Every call works through a fresh preference accessor standing at the root,
// so section paths are full paths ("zimbrel/gui/player"); the object keeps
// no accessor and no lock of its own (the store serialises its document).
//
// What scripts may not reach: the section "proxy" (and everything below
// it), and the items that say where code comes from: "interface_path" of
// "zimbrel/gui/quarn", "zimbrel_online_url" of "zimbrel/gui" and
// "disablelaunchURL" of "misc". A call that names them answers as for a
// section that does not exist ("preferences branch requested doesn't
// exist"); DoesSectionExist answers "false" and CreateSection "unable to
// create section" for a section scripts may not reach. Names compare as the
// store compares them: without regard to case, empty path levels passed over.
//
// Faces: the host face, and the aggregated script object (IScriptObject)
// from its extensions. The methods keep no state of the object, so they need
// not find it. Threading: methods run on the calling script's thread.
#pragma once

#include "framework/foundation/ExtensionHostObject.h"

class IScriptObject;

class PrefsScriptObject final : public ExtensionHostObject<PrefsScriptObject, IExtensionHost> {
 public:
  // The second step of construction, once the object is counted: the script
  // object and its methods. False without the markup module.
  bool Build();

  // Whether scripts may reach the item of the section (null: the section
  // itself).
  static bool ScriptMayReach(const TString<unsigned short>& section, const TString<unsigned short>* item);

 private:
  friend class ExtensionHostObject<PrefsScriptObject, IExtensionHost>;
  static constexpr int kNoFaceAnswer = kErrUnknownType;
  ~PrefsScriptObject() { ReleaseExtensions(); }
};
