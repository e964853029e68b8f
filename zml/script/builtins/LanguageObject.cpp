// language: Translate looks a key up in a module's translations.
#include "framework/foundation/ScriptArguments.h"
#include "ioworks/languages/ILanguageServices.h"
#include "zml/script/ScriptMethodResults.h"
#include "zml/script/ScriptValueHost.h"
#include "zml/script/builtins/BuiltinObjects.h"

namespace {

int TranslateMethod(ScriptCallContext* context) {
  auto* language = ContextHost<LanguageObject>(context);
  TString<unsigned short> key;
  // Stands as the module when the script passes the key alone.
  TString<unsigned short> module(W(u"zimbrel gui"));
  if (UnpackScriptArguments(context, ZB_SCRIPT_ARGS("Ww"), &key, &module) < 1) return kScriptBadArguments;
  QorPtr<ITranslator> translator;
  ILanguageServices* services = language->Languages();
  // A nonzero answer from GetTranslator counts as failure, and so does success without a
  // translator. A missing language service ends in the same reported error, so a script can't tell
  // these cases apart.
  if (!services ||
      !services->GetTranslator(module.Chars(), W(u"english"), reinterpret_cast<ITranslator**>(translator.Out())) ||
      !translator) {
    script_values::ReportError(TString<unsigned short>(W(u"language")),
                                TString<unsigned short>(W(u"No translations exist for that module.")));
    return kScriptBadArguments;
  }
  // GetText takes the key as narrow characters, so the script's wide text is converted first.
  TString<char> key8(key);
  TString<unsigned short> text;
  translator->GetText(text, key8.Chars());
  SetResultText(context, text);
  return kOk;
}

}  // namespace

LanguageObject::LanguageObject(ILanguageServices* languages)
    : ScriptHostObject(u"language", u"Translation Object"), m_languages(languages) {
  // The counted reference lasts until the destructor. A null service is accepted here and answered
  // at each Translate call.
  if (m_languages) m_languages->AddRef();
  AddMethod(u"Translate", u"/zml/help/language/", &TranslateMethod);
  Script()->SetReadOnly(true);
}

LanguageObject::~LanguageObject() {
  if (m_languages) m_languages->Release();
}
