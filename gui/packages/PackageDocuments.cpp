/*
 * Opens packages and loads documents from them for the enumerator and the package registry.
 * OpenPackage yields the archive, LoadPackageDocument parses one entry of it with the options from
 * CurrentParseOptions, and FindInterface picks a definition out of the result. Failures come back
 * as null pointers, or as the answer and message in LoadedDocument, which ReportDocumentError can
 * turn into console text.
 */
#include "gui/packages/PackageDocuments.h"

#include "framework/foundation/QorClient.h"
#include "gui/app/FontSet.h"
#include "gui/app/GuiServices.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "zml/IZmlModule.h"

namespace gui {

ParseOptions CurrentParseOptions(const GuiServices& services) {
  ParseOptions options;
  // Without a font set the options keep their own default font.
  if (services.fonts) options.defaultFont = services.fonts->DefaultFont();
  if (services.guiSection) services.guiSection->GetStringW(W(u"current_language"), options.language);
  // The loader needs a language; the preference's default stands in while none is stored.
  if (options.language.IsEmpty()) options.language = W(u"English");
  return options;
}

QorPtr<IArchive> OpenPackage(const TString<unsigned short>& path) {
  QorPtr<IArchive> archive;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Archive, archive.Out(), nullptr) != kOk || !archive)
    return QorPtr<IArchive>();
  if (!archive->OpenW(path.Chars())) return QorPtr<IArchive>();
  return archive;
}

LoadedDocument LoadPackageDocument(const GuiServices& services, IArchiveSource* package, const char* entry) {
  LoadedDocument loaded;
  QorPtr<IZmlDocument> document;
  // If the document object cannot be created, the caller gets the initial state: a null document,
  // kErrUnknown and no message.
  if (QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ZmlDocument, document.Out(), nullptr) != kOk || !document)
    return loaded;
  const ParseOptions options = CurrentParseOptions(services);
  loaded.answer = document->LoadFromPackage(package, entry, &options, &loaded.message, services.Mood());
  // Any answer that is not negative counts as loaded, so callers test the document pointer and
  // look at the answer only on failure.
  if (loaded.answer >= 0) loaded.document = document;
  return loaded;
}

QorPtr<IZmlInterfaceDefinition> FindInterface(IZmlDocument* document, const TString<unsigned short>& uniqueName) {
  QorPtr<IZmlInterfaceDefinition> found;
  if (!document ||
      document->FindInterface(uniqueName.Chars(), reinterpret_cast<IZmlInterfaceDefinition**>(found.Out())) != kOk)
    return QorPtr<IZmlInterfaceDefinition>();
  return found;
}

void ReportDocumentError(const GuiServices& services, const LoadedDocument& loaded, const char* entry) {
  TString<unsigned short> text;
  // A loader message takes precedence: the "not found" wording is used only when the loader said
  // nothing.
  if (loaded.answer == kErrResourceUnavailable && loaded.message.IsEmpty()) {
    TString<unsigned short> name;
    name.AssignA(entry);
    text.Format(W(u"Error: \"%s\" not found in package!\n"), name.Chars());
  } else {
    text = W(u"Interface Parse error:");
    text += W(u"\t\n");
    text += loaded.message;
  }
  text += W(u"\n\n");
  if (services.console) services.console->Write(kConsoleError, text.Chars(), true);
}

}  // namespace gui
