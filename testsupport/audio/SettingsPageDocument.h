// The settings page a module class hands out (ISettingsPage for IID_SettingsPage), with its one document
// read out of the page's memory archive and parsed by ioworks, for the tests that check a page's names and
// windows. Made with the framework bound.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "ioworks/archives/IMemoryArchive.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/IXmlElement.h"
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

// The child window of that name (null when none).
inline IXmlElement* ChildWindow(IXmlElement* parent, const char* name) {
  TString<unsigned short> text;
  text.AssignA(name);
  return parent ? parent->FindChildWithAttribute("window", "name", text.Chars(), 0, kXmlElement) : nullptr;
}

// The page's one top-level window: the document is ZML 0.5 with one interface
// whose unique_name is the page's, holding exactly one window named
// `window`. Null (with a test failure) when it is not so.
inline IXmlElement* PageWindow(const SettingsPageDocument& page, const char* window) {
  if (!page.doc) {
    ADD_FAILURE() << "no document";
    return nullptr;
  }
  IXmlElement* root = page.doc->GetRoot();
  IXmlElement* version = root->FindChildNamed("zml", 0, kXmlSpecialTag);
  EXPECT_TRUE(version && Narrow(TString<unsigned short>(version->GetTextOr(W(u"")))) == "version=\"0.5\"");
  IXmlElement* zml = root->FindChildNamed("zml", 0, kXmlElement);
  IXmlElement* face = zml ? zml->FindChildNamed("interface", 0, kXmlElement) : nullptr;
  if (!face) {
    ADD_FAILURE() << "no zml interface";
    return nullptr;
  }
  TString<unsigned short> unique;
  face->GetAttribute(unique, "unique_name", W(u""), false);
  EXPECT_EQ(page.uniqueName, Narrow(unique));
  EXPECT_EQ(1, face->CountChildrenNamed("window", kXmlElement));
  IXmlElement* found = ChildWindow(face, window);
  if (!found) ADD_FAILURE() << "no window " << window;
  return found;
}

// The text of an element's first child element of that name ("" when none).
inline std::string ChildText(IXmlElement* element, const char* name) {
  IXmlElement* child = element ? element->FindChildNamed(name, 0, kXmlElement) : nullptr;
  return child ? Narrow(TString<unsigned short>(child->GetTextOr(W(u"")))) : std::string();
}

// A control of a page and where it is placed (its "offset").
struct PageControl {
  const char* name;
  const char* offset;
};

// The page a class hands out: its record names the entry, the unique name and
// the module; the entry parses as ZML with the one top-level window of the
// module's name at that offset, holding the controls at theirs.
inline void ExpectSettingsPage(const Guid& clsid, const char* entry, const char* uniqueName, const char* moduleName,
                               const char* offset, const std::vector<PageControl>& controls) {
  SettingsPageDocument page;
  ASSERT_NO_FATAL_FAILURE(LoadSettingsPage(clsid, entry, &page));
  EXPECT_EQ(entry, page.entryName);
  EXPECT_EQ(uniqueName, page.uniqueName);
  EXPECT_EQ(moduleName, page.moduleName);
  IXmlElement* window = PageWindow(page, moduleName);
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(offset, ChildText(window, "offset"));
  for (const PageControl& c : controls) EXPECT_EQ(c.offset, ChildText(ChildWindow(window, c.name), "offset")) << c.name;
}

}  // namespace testsupport
