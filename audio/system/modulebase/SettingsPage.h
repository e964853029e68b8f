// SettingsPage: a module's settings page (ISettingsPage), made by its
// library's class object: the module's dialogs document, compiled into the
// library, handed out in a memory archive of ioworks.
#pragma once

#include <cstdint>

#include "audio/system/contract/ISettingsPage.h"
#include "framework/foundation/QorObject.h"

// A module's dialogs document and the names its page is handed out under.
struct SettingsPageText {
  const char* text;  // ZML compiled into the library
  uint64_t length;
  const char* entryName;       // "dlgs.xml"
  const char16_t* uniqueName;  // "teamzimbrel/.../1.0"
  const char16_t* moduleName;  // the module's "modulename"
};

class SettingsPage final : public QorObject<SettingsPage, ISettingsPage> {
 public:
  // A page answers no interface (QueryInterface is kErrUnknownType).
  static constexpr Face kFaces[] = {Face::None()};

  explicit SettingsPage(const SettingsPageText& text) : m_text(text) {}
  // Makes a memory archive (ioworks) holding the document under the entry
  // name and fills the record; false (nothing kept) when that fails.
  bool GetPage(SettingsPageRecord* page) override;

 private:
  const SettingsPageText& m_text;
};
