/*
 * Fills in where a settings page's dialog is found and opens the resource archive that holds it.
 */
#include "gui/app/PrefsPagePackage.h"

#include "framework/foundation/PathUtils.h"
#include "gui/app/AppState.h"
#include "gui/packages/PackageDocuments.h"

namespace gui {

bool OpenPrefsPagePackage(const TString<unsigned short>& executableDirectory, const TString<unsigned short>& pageName,
                          PrefsPageSource* source) {
  if (!source) return false;
  // These names are written before the archive is opened, so a false return still leaves them
  // changed.
  source->packageId = TString<unsigned short>(W(kDialogsPackageId));
  source->dialogs = kDialogsDocument;
  source->pageName = pageName;
  QorPtr<IArchive> archive = OpenPackage(MakePath(executableDirectory.Chars(), W(kResourceArchive)));
  if (!archive) return false;
  source->archive = archive;
  return true;
}

}  // namespace gui
