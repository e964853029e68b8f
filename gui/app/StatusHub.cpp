#include "gui/app/StatusHub.h"

#include <algorithm>

#include "framework/foundation/TextCompare.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/languages/ITranslator.h"

namespace gui {

namespace {

constexpr char kLangScheme[] = "lang://";
// Length of kLangScheme without its terminating zero, and so the index where the module name
// starts.
constexpr int kLangSchemeLength = 7;
constexpr char16_t kFallbackLanguage[] = u"english";

}  // namespace

StatusHub::StatusHub(IQorObject* outer, int32_t creationFlag, ILanguageServices* languages)
    : ExtensionObject(outer), m_creationFlag(creationFlag), m_languages(languages) {
  if (m_languages) m_languages->AddRef();
}

StatusHub::~StatusHub() {
  if (m_languages) m_languages->Release();
}

int StatusHub::SetListener(IStatusRecordListener* listener, bool add) {
  LockGuard guard(m_lock);
  if (add) {
    if (!listener) return kErrInvalidParameter;
    m_listeners.push_back(listener);
    // SendLast takes m_lock again on the thread that already holds it, so the lock must be
    // re-entrant.
    if (m_creationFlag == 0) SendLast(listener);
    return kOk;
  }
  // A listener added twice is stored twice; each removal takes out the first match.
  auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (!listener || at == m_listeners.end()) return kErrInvalidParameter;
  m_listeners.erase(at);
  return kOk;
}

int StatusHub::Post(const StatusRecord& record) {
  LockGuard guard(m_lock);
  if (record.type == kStatusText && record.kind == kStatusLine) m_last = record.text;
  // A listener may take itself out from its call: the walk goes by index over what is left.
  for (size_t i = m_listeners.size(); i-- > 0;)
    if (i < m_listeners.size()) m_listeners[i]->OnStatus(record, m_creationFlag);
  return kOk;
}

int StatusHub::ShowText(const unsigned short* text, int32_t kind) {
  StatusRecord record;
  record.type = kStatusText;
  record.kind = static_cast<uint32_t>(kind);
  record.text = Translate(text);
  return Post(record);
}

int StatusHub::SendLast(IStatusRecordListener* listener) {
  if (!listener) return kOk;
  LockGuard guard(m_lock);
  StatusRecord record;
  record.text = m_last;
  listener->OnStatus(record, m_creationFlag);
  return kOk;
}

TString<unsigned short> StatusHub::Translate(const unsigned short* text) const {
  const TString<unsigned short> whole(text);
  if (!m_languages || CompareTextWithA(whole, kLangScheme, TextCase::Ignore, kLangSchemeLength) != 0) return whole;
  int slash = -1;
  for (int i = kLangSchemeLength; i < whole.Length(); ++i)
    if (whole[i] == '/') {
      slash = i;
      break;
    }
  if (slash <= kLangSchemeLength) return whole;
  const TString<unsigned short> module = whole.Mid(kLangSchemeLength, slash - kLangSchemeLength);
  const TString<char> key(whole.Mid(slash + 1));
  ITranslator* table = nullptr;
  if (!m_languages->GetTranslator(module.Chars(), W(kFallbackLanguage), &table) || !table) return whole;
  TString<unsigned short> translated;
  table->GetText(translated, key.Chars());
  table->Release();
  return translated;
}

}  // namespace gui
