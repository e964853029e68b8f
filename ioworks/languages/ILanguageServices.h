// ILanguageServices: the process-wide list of language files and languages in
// use, which makes translators (ITranslator) for a module in those languages.
//
// Threading: the language services are one instance shared by the process
// (handed out by the ioworks module); any thread may call it, and its lock
// guards the file list and the language list. Files are read on the caller's
// thread outside that lock.
//
// Ownership: an out translator is counted for the caller (see ITranslator.h);
// a non-null out pointer passed in is released first. Arrays handed out are
// the caller's.
//
// Text: module and language names and paths are 16-bit; entry names 8-bit.
// Module and language names compare without regard to case.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/languages/ITranslator.h"

// IID_LanguageServices of ioworks/IIoWorksModule.h.
class ILanguageServices : public IQorObject {
 public:
  // QueryInterface answers this for IID_LanguageServices, else kErrUnknownType.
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
  // read but not kept); when none was, the code of the last one tried (kErrNotFound not
  // openable, kErrUnknownType not XML), or 0 when nothing matched. entry (may be null)
  // names the file inside each matching package.
  virtual int AddLanguageFiles(const unsigned short* pattern, const char* entry) = 0;
  // 8: 0; kErrInvalidParameter without a path; kErrNotFound when no such file is known.
  virtual int RemoveLanguageFile(const unsigned short* path, const char* entry) = 0;

 protected:
  ~ILanguageServices() = default;
};
