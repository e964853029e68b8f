// LanguageServices and Translator: the language files behind
// ILanguageServices and the translators made from them (see
// ioworks/ILanguageServices.h for the threading and ownership contract).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/IErrorStrings.h"
#include "framework/foundation/QorObject.h"
#include "ioworks/languages/ILanguageServices.h"
#include "ioworks/log/IConsoleLog.h"

// A section of loaded texts: its entries and its subsections. The first entry
// loaded for a key stays; keys compare without regard to case.
struct TranslationSection {
  struct Entry {
    TString<unsigned short> text;
    TString<char> key;
  };
  TString<char> name;
  std::vector<Entry> table;
  std::vector<std::unique_ptr<TranslationSection>> subsections;
};
using TranslationSectionList = std::vector<std::unique_ptr<TranslationSection>>;

struct TranslationFont {
  TString<unsigned short> name;
  TString<unsigned short> face;
  uint32_t size;
};

// What one GetTranslator loaded; shared, read-only, by the translator and
// every sub-translator made from it.
struct TranslationData {
  TranslationSectionList roots;
  std::vector<TranslationFont> fonts;
};

class Translator final : public QorObject<Translator, ITranslator> {
 public:
  // QueryInterface answers -15 for every interface.
  static constexpr Face kFaces[] = {Face::None()};

  // Starts at count 0: the creator counts it once (AddRef). list and base
  // point into data (base null for a root translator); log may be null.
  // Made by GetTranslator (it owns what it loaded) or by GetSubTranslator.
  enum class Role { kRoot, kSub };

  Translator(Role role, std::shared_ptr<const TranslationData> data, const TranslationSectionList* list,
             const TranslationSection* base, IConsoleLog* log);
  ~Translator();

  TString<unsigned short>& GetText(TString<unsigned short>& out, const char* key) override;
  TString<unsigned short>& GetFontFace(TString<unsigned short>& out, const unsigned short* fontName) override;
  uint32_t GetFontSize(const unsigned short* fontName) override;
  bool GetSubTranslator(const char* path, ITranslator** out) override;

  bool IsOwner() const { return m_role == Role::kRoot; }

 private:
  const TranslationFont* FindFont(const unsigned short* name) const;

  Role m_role;
  std::shared_ptr<const TranslationData> m_data;
  const TranslationSectionList* m_list;  // where a key's first component is looked up
  const TranslationSection* m_base;      // the section this translator stands on, or null
  IConsoleLog* m_log;                    // counted, may be null
};

// The "Language Services" error set, X(name, text), in the order of its
// positions: the one list makes both the positions and the texts registered.
// No operation answers its codes; the set is registered for the texts.
#define ZB_LANGUAGE_SERVICES_ERRORS(X) X(kLanguageErrNoSuchError, "no such error found in current language database")

enum LanguageErrorPosition : int {
#define ZB_LANGUAGE_ERROR_POSITION(name, text) name,
  ZB_LANGUAGE_SERVICES_ERRORS(ZB_LANGUAGE_ERROR_POSITION)
#undef ZB_LANGUAGE_ERROR_POSITION
      kLanguageErrorCount
};

class LanguageServices final : public QorObject<LanguageServices, ILanguageServices> {
 public:
  // IID_LanguageServices answers this; anything else -15.
  static constexpr Face kFaces[] = {Face::Of<ILanguageServices>(IID_LanguageServices)};

  // Starts at count 0: the creator counts it once (AddRef). Both may be null;
  // the "Language Services" error set is registered with errors.
  explicit LanguageServices(IConsoleLog* log, IErrorStrings* errors = nullptr);
  ~LanguageServices();

  bool GetTranslator(const unsigned short* module, const unsigned short* language, ITranslator** out) override;
  int GetLanguages(const unsigned short* module, StringArray<unsigned short>& out) override;
  bool SetLanguageList(const StringArray<unsigned short>& list) override;
  int GetLanguageList(StringArray<unsigned short>& out) override;
  int AddLanguageFiles(const unsigned short* pattern, const char* entry) override;
  int RemoveLanguageFile(const unsigned short* path, const char* entry) override;

 private:
  struct ModuleRecord {
    TString<unsigned short> name;
    std::vector<TString<unsigned short>> languages;
  };
  struct FileRecord {
    TString<unsigned short> path;
    TString<char> entry;  // empty when the path itself is the file
    std::vector<ModuleRecord> modules;
  };

  std::mutex m_lock;  // guards m_files and m_languages
  std::vector<FileRecord> m_files;
  std::vector<TString<unsigned short>> m_languages;
  IErrorStrings* m_errors;  // counted, may be null
  IConsoleLog* m_log;       // counted, may be null
};
