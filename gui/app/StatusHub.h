// StatusHub: the status hub (gui/IStatusListener.h) as an extension of its outer object: the GUI
// object carries one (creation flag 0), and the popup menu window a second (flag 1). Each listener
// call gets the record and the creation flag; with flag 0 a listener added is sent the last status
// line at once. Texts of the form "lang://<module>/<key>" are looked up in the current language
// (English behind it) by ShowText; any other text, and one whose module has no table, is shown as
// it stands.
//
// Threading: every operation holds the hub's lock while it runs, listeners included, so records
// reach each listener one at a time.
//
// Ownership: attached, the outer object's identity and count; the outer object holds it by its
// own count. Listeners are not counted.
#pragma once

#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "gui/IStatusListener.h"

class ILanguageServices;

namespace gui {

class StatusHub final : public ExtensionObject<StatusHub, IStatusListener> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IStatusListener>(IID_StatusListener)};

  // languages: where "lang://" texts are looked up (counted while the hub lives; null: none are).
  StatusHub(IQorObject* outer, int32_t creationFlag, ILanguageServices* languages);

  int SetListener(IStatusRecordListener* listener, bool add) override;
  int Post(const StatusRecord& record) override;
  int ShowText(const unsigned short* text, int32_t kind) override;
  int SendLast(IStatusRecordListener* listener) override;

  // The text as ShowText shows it: a "lang://" text looked up.
  TString<unsigned short> Translate(const unsigned short* text) const;

 private:
  friend AttachableObject;
  ~StatusHub();

  const int32_t m_creationFlag;
  ILanguageServices* m_languages;
  CriticalSection m_lock;
  std::vector<IStatusRecordListener*> m_listeners;
  TString<unsigned short> m_last;
};

}  // namespace gui
