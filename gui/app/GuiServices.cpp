#include "gui/app/GuiServices.h"

#include <cstdarg>

#include "framework/foundation/FormatW.h"
#include "gui/app/AppState.h"
#include "gui/app/FontSet.h"
#include "gui/app/PlayerContext.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/InterfaceEnumerator.h"
#include "gui/packages/PackageRegistry.h"
#include "gui/packages/PrefsTree.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "visual/IVisualHandler.h"
#include "zml/script/IScriptEngine.h"

namespace gui {

GuiServices::GuiServices() = default;

GuiServices::~GuiServices() {
  SetGui(nullptr);
  SetLanguageTable(nullptr);
}

QorPtr<QuarnGui> GuiServices::Gui() const {
  std::lock_guard<std::mutex> guard(m_handOutLock);
  if (m_gui) m_gui->AddRef();
  return QorPtr<QuarnGui>(m_gui);
}

void GuiServices::SetGui(QuarnGui* gui) {
  if (gui) gui->AddRef();
  QuarnGui* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_handOutLock);
    old = m_gui;
    m_gui = gui;
  }
  if (old) old->Release();
}

QorPtr<ITranslator> GuiServices::LanguageTable() const {
  std::lock_guard<std::mutex> guard(m_handOutLock);
  if (m_languageTable) m_languageTable->AddRef();
  return QorPtr<ITranslator>(m_languageTable);
}

void GuiServices::SetLanguageTable(ITranslator* table) {
  if (table) table->AddRef();
  ITranslator* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_handOutLock);
    old = m_languageTable;
    m_languageTable = table;
  }
  if (old) old->Release();
}

TString<unsigned short> GuiServices::Text(const char* key) const {
  // A table answers every key (a miss with the translation service's text for it), and an
  // empty translation is meant; only without a table does the key stand in.
  TString<unsigned short> text;
  if (QorPtr<ITranslator> table = LanguageTable())
    table->GetText(text, key);
  else
    text.AssignA(key);
  return text;
}

void GuiServices::Log(int level, const unsigned short* format, ...) const {
  if (!console) return;
  va_list args;
  va_start(args, format);
  TString<unsigned short> text;
  text.FormatV(format, args);
  va_end(args);
  console->Write(level, text.Chars(), true);
}

IZmlInterfaceDefinition* GuiServices::Mood() const { return appState ? appState->Mood() : nullptr; }

}  // namespace gui
