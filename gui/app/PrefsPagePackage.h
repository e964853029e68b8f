// PrefsPagePackage: the built-in dialogs package of the resource archive (zb2.rez beside the
// program), from which the settings pages and the viewer take their windows: the dialogs document
// "zb2dlgs.xml" holds the interface "teamzimbrel/zimbrel2_prefs/1.0", and each page is a window of
// it named by the page's name.
//
// Threading: any thread.
//
// Ownership: the source holds the archive it opened.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/IArchive.h"

namespace gui {

inline constexpr char kDialogsDocument[] = "zb2dlgs.xml";
inline constexpr char16_t kDialogsPackageId[] = u"teamzimbrel/zimbrel2_prefs/1.0";

// Where one page of the dialogs package is found.
struct PrefsPageSource {
  QorPtr<IArchive> archive;  // null until opened
  const char* dialogs = kDialogsDocument;
  TString<unsigned short> packageId;
  TString<unsigned short> pageName;
};

// Fills source for the page of that name and opens the resource archive of the program's folder;
// false when the archive cannot be opened (source keeps the archive it had).
bool OpenPrefsPagePackage(const TString<unsigned short>& executableDirectory, const TString<unsigned short>& pageName,
                          PrefsPageSource* source);

}  // namespace gui
