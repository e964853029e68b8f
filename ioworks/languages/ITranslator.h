// ITranslator: the texts and fonts of one module in the languages in use, made
// by ILanguageServices::GetTranslator.
//
// Threading: a translator is never changed after it is made: any thread may
// look texts up in it, and its count changes atomically.
//
// Ownership: a translator holds its own copy of the loaded texts and fonts, so
// language files added or removed later do not change it; a sub-translator
// shares those copies with the translator it came from and keeps them alive.
// An out translator is counted for the caller; a non-null out pointer passed
// in is released first. Strings handed out are the caller's.
//
// Text: keys and section paths are 8-bit (UTF-8), "/" separating sections;
// font names and translations are 16-bit. Font names compare without regard
// to case.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class ITranslator : public IQorObject {
 public:
  // QueryInterface always answers kErrUnknownType.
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
