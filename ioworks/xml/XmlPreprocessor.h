// XmlPreprocessor: the macro table and the three preprocessor tags of one
// parse ("macrodef", "macroins", "include"). It works on the special tag's
// 16-bit text; the parser turns what it inserts into its own form and reads
// it as if it stood in place of the tag.
//
// Threading: one per parse, on the parse's thread; nothing outlives the parse.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/XmlEntities.h"

class XmlPreprocessor {
 public:
  enum Tag { kNone, kMacroDef, kMacroIns, kInclude };
  // Caps on what insertions may add to one parse, so that a macro that
  // inserts itself or a file that includes itself ends with an error: nested
  // insertions, insertions in all, and characters inserted in all.
  static constexpr int kMaxNesting = 64;
  static constexpr int kMaxInsertions = 1 << 16;
  static constexpr int64_t kMaxInsertedChars = int64_t(1) << 23;

  explicit XmlPreprocessor(IXmlIncludeSource* source) : m_source(source) {}

  // Which tag a special tag's name is (ignoring case, equal length).
  static Tag Classify(const char* name, int length);

  // Each answers true or false with Error() set: an "XML Parser" index
  // (>= 0) or, below 0, the include source's own code.
  bool Define(const TString<unsigned short>& text);
  // The macro's body with the parameters of text substituted.
  bool Insert(const TString<unsigned short>& text, TString<unsigned short>& inserted);
  // The file named by text, read from the source: buffer and size to hand
  // back with Free once read.
  bool Include(const TString<unsigned short>& text, TString<unsigned short>& name, void** buffer, int64_t* size);
  void Free(const TString<unsigned short>& name, void* buffer, int64_t size) {
    m_source->FreeInclude(name.Data(), buffer, size);
  }
  // Charges one insertion of chars characters at the given nesting against
  // the caps; false (with the tag's error) when it would pass one.
  bool Charge(Tag tag, int nesting, int64_t chars);

  int Error() const { return m_error; }

 private:
  bool Fail(int error) {
    m_error = error;
    return false;
  }

  IXmlIncludeSource* m_source;
  XmlHashTable<TString<unsigned short>> m_macros{XmlKeyCase::kIgnored};
  int m_error = 0;
  int m_insertions = 0;
  int64_t m_insertedChars = 0;
};
