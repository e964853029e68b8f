// The application's languages: the language files of the program's "lang" folder, the list of
// languages in use (the preference "current_language" of "zimbrel/gui": names separated by ", ")
// and the current language table, the texts of module "zimbrel gui" with English behind them.
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/Tokenize.h"
#include "gui/app/Application.h"
#include "gui/app/FontSet.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"

namespace gui {

namespace {

constexpr char16_t kModule[] = u"zimbrel gui";
constexpr char16_t kFallbackLanguage[] = u"english";
constexpr char16_t kLanguagePreference[] = u"current_language";

// A stored language list: comma, blank and tab separate, blanks and tabs are trimmed, double
// quotes group and the backslash escapes.
constexpr unsigned short kListSeparators[] = {',', ' ', '\t'};
constexpr unsigned short kListTrim[] = {' ', '\t'};
constexpr unsigned short kListLineEnd[] = {0};
constexpr unsigned short kListEscape[] = {'\\'};
constexpr unsigned short kListQuote[] = {'"'};
const TokenizerConfigW kLanguageList = {
    {nullptr, 0, kListSeparators, 3, kListTrim, 2, kListLineEnd, 1, kListEscape, 1, kListQuote, 1}};

}  // namespace

bool Application::MakeLanguageTable(const StringArrayW& languages, QorPtr<ITranslator>* out) {
  ILanguageServices* services = m_services.languages.Get();
  if (!services || !services->SetLanguageList(languages)) return false;
  return services->GetTranslator(W(kModule), W(kFallbackLanguage), reinterpret_cast<ITranslator**>(out->Out())) && *out;
}

bool Application::LoadLanguage() {
  GuiServices& s = m_services;
  IConsoleLog* console = s.console.Get();
  if (!console) return false;
  if (!s.languages) {
    console->Write(kConsoleError, W(u"wtf?\n"), true);
  } else {
    const TString<unsigned short> pattern = MakePath(s.executableDirectory.Chars(), W(u"lang/*.xml"));
    s.languages->AddLanguageFiles(pattern.Chars(), nullptr);
    QorPtr<IPrefs> langPath;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, langPath.Out(), nullptr) != kOk || !langPath ||
        langPath->OpenSection(W(u"zimbrel/gui/langpath"), true) != kOk) {
      console->Printf(kConsoleError, W(u"Unable to find  %s in prefs.\n"), W(u"zimbrel/gui/langpath"));
    } else {
      TString<unsigned short> stored;
      if (s.guiSection) s.guiSection->GetStringW(W(kLanguagePreference), stored);
      if (stored.IsEmpty()) {
        console->Printf(kConsoleError, W(u"Unable to find the %s entry in prefs.\n"), W(kLanguagePreference));
      } else {
        StringArrayW names;
        TokenizeW(stored.Chars(), -1, kLanguageList, names);
        QorPtr<ITranslator> table;
        if (MakeLanguageTable(names, &table))
          s.SetLanguageTable(table.Get());
        else
          console->Printf(kConsoleError, W(u"Unable to set current language(s) to \"%s\".\n"), stored.Chars());
        if (s.LanguageTable()) return true;
      }
    }
  }
  console->Write(kConsoleError, W(u"Loading language failed!\n"), true);
  return false;
}

bool Application::SetLanguages(const StringArrayW& languages) {
  GuiServices& s = m_services;
  QorPtr<ITranslator> table;
  if (!MakeLanguageTable(languages, &table)) {
    // The list in use stays the stored one.
    StringArrayW stored;
    TString<unsigned short> text;
    if (s.languages && s.guiSection && s.guiSection->GetStringW(W(kLanguagePreference), text) == kOk) {
      TokenizeW(text.Chars(), -1, kLanguageList, stored);
      s.languages->SetLanguageList(stored);
    }
    return false;
  }
  TString<unsigned short> joined;
  for (int i = 0; i < languages.Count(); ++i) {
    if (i > 0) joined += W(u", ");
    joined += languages[i];
  }
  if (s.guiSection) s.guiSection->SetStringW(W(kLanguagePreference), joined);
  s.SetLanguageTable(table.Get());
  if (s.fonts) s.fonts->Init(table.Get());
  return true;
}

}  // namespace gui
