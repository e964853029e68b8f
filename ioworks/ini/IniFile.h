// IniFile: the INI parser behind IIniFile (see that header for the threading
// and ownership contract). The ioworks module makes one per request; tests
// make their own.
//
// Text form of a line (lines end at CR or LF; blanks are tab, LF, CR, space):
// the first "#" starts the comment; what stands before it, trimmed, is the
// content. Content "[name]..." is a header (the name runs to the first "]",
// untrimmed; without "]" the line is dropped); other content with "=" is an
// item (name trimmed on the right, value on the left); anything else is
// dropped with its comment. Items before the first header belong to the
// section without a name. A header of a section that exists continues it; an
// item that exists in its section is replaced and moves to the end.
//
// Written form, one write per line: "[name] #comment" or "[name]", then
// "name=value #comment" or "name=value", each ended by CR LF, and an empty
// line after each section. The section without a name is written without a
// header when it comes first, has no comment and holds items (that is where
// such items stand in a file), else as "[]", which reads back as the same
// section.
//
// Limits (the content is outside data): at most kMaxContentBytes of file,
// kMaxSections sections and kMaxItems items per section; a file beyond them
// is refused whole (kErrOutOfRange) rather than read in part, and SetString refuses to
// grow past them, so whatever is saved can be opened again.
//
// A NUL byte cannot stand in the parser's texts (they end at it) nor be
// written back: a file whose section name, item name, value or comment holds
// one is refused whole (kErrInvalidParameter), as SetString refuses the
// characters the written form cannot carry, so nothing cuts it short on save.
#pragma once

#include <cstdint>

#include "framework/IErrorStrings.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"
#include "ioworks/ini/IIniFile.h"

// The "INI Parser" error set, X(name, text), in the order of its positions:
// the one list makes both IniFile::ErrorPosition and the texts registered.
#define ZB_INI_PARSER_ERRORS(X)                   \
  X(kErrorNoContent, "unable to memory map file") \
  X(kErrorNotOpen, "file not open")               \
  X(kErrorReadOnly, "file was opened read only")  \
  X(kErrorSeek, "file seek failed")               \
  X(kErrorType, "the data requested was of a different type than expected")

class IniFile final : public QorObject<IniFile, IIniFile> {
 public:
  // IID_IniFile answers this; anything else kErrUnknownType.
  static constexpr Face kFaces[] = {Face::Of<IIniFile>(IID_IniFile)};

  static constexpr uint64_t kMaxContentBytes = 1u << 20;
  static constexpr int kMaxSections = 1024;
  static constexpr int kMaxItems = 1024;

  // Positions of the "INI Parser" error set.
  enum ErrorPosition : int {
#define ZB_INI_ERROR_POSITION(name, text) name,
    ZB_INI_PARSER_ERRORS(ZB_INI_ERROR_POSITION)
#undef ZB_INI_ERROR_POSITION
        kErrorCount
  };

  // Starts at count 0: the creator counts it once (AddRef). errors null: the
  // framework's registry (QCreateInstance of CLSID_QorLibrary). Without any
  // registry the set's positions all answer kErrUnknown.
  explicit IniFile(IErrorStrings* errors = nullptr);
  // Saves, then closes and lets go of the error registry.
  ~IniFile();

  int Open(TFile* file) override;
  int SaveAs(TFile* file) override;
  int Close() override;
  int GetString(const char* section, const char* item, TString<char>& value) override;
  int GetLong(const char* section, const char* item, int32_t* value) override;
  int GetDouble(const char* section, const char* item, double* value) override;
  int GetSectionNames(StringArray<char>& names) override;
  int GetItemNames(const char* section, StringArray<char>& names) override;
  int SetString(const char* section, const char* item, const char* value) override;
  int SetLong(const char* section, const char* item, int32_t value) override;
  int SetDouble(const char* section, const char* item, double value) override;
  int RemoveItem(const char* section, const char* item) override;
  int RemoveSection(const char* section) override;
  int Save() override;

  // The code an error position answers (the registry's code for it).
  int ErrorCode(ErrorPosition position) const;

 private:
  struct Item {
    TString<char> name;
    TString<char> value;
    TString<char> comment;  // empty (null) when the line had none
  };
  struct Section {
    TString<char> name;
    TString<char> comment;
    TArray<Item, 64> items;
  };

  // All of these need m_lock held.
  void RegisterErrors();
  void ClearSections();
  int Parse(const char* text, uint64_t size);
  int FindSection(const char* name) const;
  static int FindItem(const Section& section, const char* name);
  int AddSection(const char* name, int count, const char* comment, int commentCount);
  int SaveLocked();
  int ErrorCodeLocked(ErrorPosition position) const;

  mutable CriticalSection m_lock;
  TFile* m_file = nullptr;  // the caller's; null when closed
  TArray<Section*, 64> m_sections;
  bool m_changed = false;             // the sections differ from what the file holds
  IErrorStrings* m_errors = nullptr;  // counted
  // This parser's copy of the set's table: the registry writes each entry's
  // code into it, so parsers never share a table another thread writes.
  ErrorEntry m_errorTable[kErrorCount];
};
