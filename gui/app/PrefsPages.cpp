/*
 * Makes settings page objects by class id and lets each hand out the document its dialog lives in.
 * CreatePrefsPage looks the class id up in a table and binds a new page to the name found there.
 * GetPage later opens the resource archive, copies the dialogs document into a new memory archive
 * and puts that archive and the names into the caller's record.
 */
#include "gui/app/PrefsPages.h"

#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/QorObject.h"
#include "gui/IGuiClasses.h"
#include "gui/app/GuiServices.h"
#include "gui/app/PrefsPagePackage.h"
#include "gui/app/QuarnGui.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IMemoryArchive.h"

namespace gui {

namespace {

struct PageName {
  const Guid* classId;
  const char16_t* name;
};

const PageName kPages[] = {
    {&CLSID_LanguagePrefsPage, u"languagePrefs"}, {&CLSID_PlaylistPrefsPage, u"playlistPrefs"},
    {&CLSID_FileTypesPrefsPage, u"fileTypesPrefs"}, {&CLSID_NetworkPrefsPage, u"networkPrefs"},
    {&CLSID_MiscPrefsPage, u"miscPrefs"},           {&CLSID_AudioOutPrefsPage, u"audioOutPrefs"},
    {&CLSID_VisualPrefsPage, u"visualPrefs"},       {&CLSID_NoSettingsPrefsPage, u"noSettings"},
};

class PrefsPage final : public QorObject<PrefsPage, ISettingsPage> {
 public:
  // A page answers no interface (QueryInterface is kErrUnknownType).
  static constexpr Face kFaces[] = {Face::None()};
  // Keeps the pointer, not a copy: the names are string literals in kPages, which last as long as
  // the program.
  explicit PrefsPage(const char16_t* name) : m_name(name) {}

  bool GetPage(SettingsPageRecord* page) override {
    GuiServices* services = RunningServices();
    if (!page || !services) return false;
    PrefsPageSource source;
    if (!OpenPrefsPagePackage(services->executableDirectory, TString<unsigned short>(W(m_name)), &source)) return false;
    void* bytes = nullptr;
    const uint64_t length = source.archive->ReadEntry(source.dialogs, &bytes);
    if (!bytes) return false;
    IMemoryArchive* archive = nullptr;
    const bool made = QorClient::CreateInstance(CLSID_IoWorksModule, IID_MemoryArchive,
                                                reinterpret_cast<void**>(&archive), nullptr) == kOk &&
                      archive && archive->AddEntry(bytes, length, source.dialogs, true);
    source.archive->FreeBuffer(bytes);
    if (!made) {
      if (archive) archive->Release();
      return false;
    }
    // The record is touched after the last step that can fail, so a false return leaves it as it
    // was. The archive it held is released here, and the count on the new one passes to the
    // record.
    if (page->archive) page->archive->Release();
    page->archive = archive;
    page->entryName = source.dialogs;
    page->uniqueName = source.packageId;
    page->moduleName = source.pageName;
    return true;
  }

 private:
  friend QorObject;
  ~PrefsPage() = default;
  const char16_t* m_name;
};

}  // namespace

int CreatePrefsPage(const Guid& classId, const Guid& iid, void** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  // Checked after *out is cleared, so a refused interface or class leaves the caller with null.
  if (iid != IID_SettingsPage) return kErrUnknownType;
  for (const PageName& page : kPages)
    if (*page.classId == classId) return HandOutNew<PrefsPage, ISettingsPage>(out, page.name);
  return kErrUnknownType;
}

}  // namespace gui
