// PrefsPages: the user interface's own settings pages (CLSID_LanguagePrefsPage ...
// CLSID_NoSettingsPrefsPage, gui/IGuiClasses.h). Each page object is bound to its page name, the
// name of its dialog in the built-in dialogs package (gui/app/PrefsPagePackage.h); GetPage hands
// out that package's dialogs document, copied into a memory archive, as every settings page does.
//
// Threading: any thread; a page keeps nothing between calls.
//
// Ownership: counted; the record's archive is counted for the caller.
#pragma once

#include "framework/foundation/Guid.h"

namespace gui {

// A new page of the class for IID_SettingsPage (counted once for the caller); kErrUnknownType for
// another interface or a class that is none of the pages.
int CreatePrefsPage(const Guid& classId, const Guid& iid, void** out);

}  // namespace gui
