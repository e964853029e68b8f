// PackageDocuments: how the user interface opens a package and loads a markup document out of it
// in the current language: the parse options (the font set's default font and the preference
// "current_language"), the archive opened on a path, and the document loaded from an entry with
// the mood interface (zb2.rez's shared styles) as the including definition. The error text of a
// failed load is formed by the caller (each caller words it its own way).
//
// Threading: any thread; the services read are the GUI object's, guarded by their owners.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"
#include "ioworks/archives/IArchive.h"
#include "zml/markup/IZmlDocument.h"
#include "zml/markup/IZmlInterfaceDefinition.h"

namespace gui {

struct GuiServices;

// The options documents of the interface are parsed with.
ParseOptions CurrentParseOptions(const GuiServices& services);
// The package at path opened as an archive; null when the archive service refuses it.
QorPtr<IArchive> OpenPackage(const TString<unsigned short>& path);

// What a document load came to: the document (null on failure), the loader's answer and its
// message (empty when it gave none).
struct LoadedDocument {
  QorPtr<IZmlDocument> document;
  int answer = kErrUnknown;
  TString<unsigned short> message;
};
LoadedDocument LoadPackageDocument(const GuiServices& services, IArchiveSource* package, const char* entry);

// The interface of that unique name in the document, counted; null when it holds none.
QorPtr<IZmlInterfaceDefinition> FindInterface(IZmlDocument* document, const TString<unsigned short>& uniqueName);

// The level-7 report of a document that did not load: "Interface Parse error:\t\n" and the loader's
// message, or for a missing entry without message "Error: \"<entry>\" not found in package!\n";
// then "\n\n", written with notification.
void ReportDocumentError(const GuiServices& services, const LoadedDocument& loaded, const char* entry);

}  // namespace gui
