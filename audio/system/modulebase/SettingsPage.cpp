#include "audio/system/modulebase/SettingsPage.h"

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IMemoryArchive.h"

bool SettingsPage::GetPage(SettingsPageRecord* page) {
  if (!page) return false;
  IMemoryArchive* archive = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_MemoryArchive, reinterpret_cast<void**>(&archive), nullptr) !=
          kOk ||
      !archive)
    return false;
  // The archive keeps its own copy: the page may be shown after this library
  // has been unloaded.
  if (!archive->AddEntry(m_text.text, m_text.length, m_text.entryName, true)) {
    archive->Release();
    return false;
  }
  if (page->archive) page->archive->Release();
  page->archive = archive;
  page->entryName = m_text.entryName;
  page->uniqueName = W(m_text.uniqueName);
  page->moduleName = W(m_text.moduleName);
  return true;
}
