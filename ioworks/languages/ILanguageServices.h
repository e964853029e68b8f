// ILanguageServices: the process-wide list of language files and languages in
// use, and ITranslator, the texts and fonts of one module in those languages.
//
// Threading: the language services are one instance shared by the process
// (handed out by the ioworks module); any thread may call it, and its lock
// guards the file list and the language list. Files are read on the caller's
// thread outside that lock. A translator is never changed after it is made:
// any thread may look texts up in it, and its count changes atomically.
//
// Ownership: a translator holds its own copy of the loaded texts and fonts,
// so files added or removed later do not change it; a sub-translator shares
// those copies with the translator it came from and keeps them alive. Out
// translators are counted for the caller; a non-null out pointer passed in is
// released first. Arrays and strings handed out are the caller's.
//
// Text: keys and section paths are 8-bit (UTF-8), "/" separating sections;
// module, language and font names, paths and translations are 16-bit.
// Module, language and font names compare without regard to case.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"

class ITranslator : public IQorObject {
 public:
  // QueryInterface always answers -15.
  // 3: the translation of key ("section/sub/name"); a missing section gives
  // the whole key, a missing entry its last component.
  virtual TString<unsigned short>& GetText(TString<unsigned short>& out, const char* key) = 0;
  // 4: the face of the font name; empty when unknown.
  virtual TString<unsigned short>& GetFontFace(TString<unsigned short>& out, const unsigned short* fontName) = 0;
  // 5: the size of the font name; 0 when unknown.
  virtual uint32_t GetFontSize(const unsigned short* fontName) = 0;
  // 6: a translator standing on the deepest section of path that was found
  // (always handed out when it could be made); true when all were found.
  virtual bool GetSubTranslator(const char* path, ITranslator** out) = 0;

 protected:
  ~ITranslator() = default;
};

// IID_LanguageServices of ioworks/IoWorks.h.
class ILanguageServices : public IQorObject {
 public:
  // QueryInterface answers this for IID_LanguageServices, else -15.
  // 3: true when some known file offers the module in a language in use.
  // language is not read.
  virtual bool GetTranslator(const unsigned short* module, const unsigned short* language, ITranslator** out) = 0;
  // 4: the count; the languages the known files offer for module, each once.
  virtual int GetLanguages(const unsigned short* module, StringArray<unsigned short>& out) = 0;
  // 5: true; the languages in use become a copy of list (the last one's texts
  // win, the first one's fonts win).
  virtual bool SetLanguageList(const StringArray<unsigned short>& list) = 0;
  // 6: the count; a copy of the languages in use.
  virtual int GetLanguageList(StringArray<unsigned short>& out) = 0;
  // 7: the number of matching files read (files that offer no module are
  // read but not kept); when none was, the code of the last one tried (-5 not
  // openable, -15 not XML), or 0 when nothing matched. entry (may be null)
  // names the file inside each matching package.
  virtual int AddLanguageFiles(const unsigned short* pattern, const char* entry) = 0;
  // 8: 0; -9 without a path; -5 when no such file is known.
  virtual int RemoveLanguageFile(const unsigned short* path, const char* entry) = 0;

 protected:
  ~ILanguageServices() = default;
};
