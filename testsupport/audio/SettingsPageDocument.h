// The settings page a module class hands out (ISettingsPage for IID_SettingsPage), with its one document
// read out of the page's memory archive and parsed by ioworks, for the tests that check a page's names and
// windows. Made with the framework bound.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "ioworks/archives/IMemoryArchive.h"
#include "ioworks/xml/IXmlDocument.h"
#include "testsupport/TestSupport.h"

namespace testsupport {

struct SettingsPageDocument {
  std::string entryName;
  std::string uniqueName;
  std::string moduleName;
  IXmlDocument* doc = nullptr;  // counted; null (with a test failure) when the page could not be read

  SettingsPageDocument() = default;
  SettingsPageDocument(const SettingsPageDocument&) = delete;
  SettingsPageDocument& operator=(const SettingsPageDocument&) = delete;
  ~SettingsPageDocument() {
    if (doc) doc->Release();
  }
};

// The page of clsid, its document read as the entry named `entry` (archive names compare without case).
inline void LoadSettingsPage(const Guid& clsid, const char* entry, SettingsPageDocument* out) {
  ISettingsPage* page = nullptr;
  ASSERT_EQ(0, QorClient::CreateInstance(clsid, IID_SettingsPage, reinterpret_cast<void**>(&page), nullptr));
  SettingsPageRecord record{};
  const bool got = page->GetPage(&record);
  page->Release();
  ASSERT_TRUE(got);
  ASSERT_NE(nullptr, record.archive);
  out->entryName = record.entryName.Chars();
  out->uniqueName = Narrow(record.uniqueName);
  out->moduleName = Narrow(record.moduleName);
  void* text = nullptr;
  const uint64_t size = record.archive->ReadEntry(entry, &text);
  if (size > 0) {
    TFile file;
    EXPECT_TRUE(file.OpenMemory(text, size, false, W(u"page.xml"), nullptr));
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_IoWorksModule, IID_XmlDocument, reinterpret_cast<void**>(&out->doc),
                                           nullptr));
    int line = -1;
    if (out->doc && out->doc->Load(&file, &line, nullptr) != 0) {
      ADD_FAILURE() << "the page does not parse: line " << line;
      out->doc->Release();
      out->doc = nullptr;
    }
    file.Close();
    record.archive->FreeBuffer(text);
  }
  record.archive->Release();
  ASSERT_GT(size, 0u) << "no entry " << entry;
}

}  // namespace testsupport
