// IIniFile: reads and rewrites simple INI text files (8-bit text): "[name]"
// section headers, "name=value" items and "#" comments. The ioworks module
// hands out a new parser for every request (IID_IniFile of ioworks/IIoWorksModule.h).
//
// Threading: a parser may be used from any thread; its lock guards the
// sections, the items and the file it works on, so calls from two threads are
// serialised (each call sees the other's effect whole). The reference count
// changes atomically.
//
// Ownership: the parser keeps a pointer to the caller's TFile from Open (or
// SaveAs) until Close or its destruction; the caller keeps that TFile open
// and alive meanwhile and does not use it from another thread while a call of
// the parser runs. Open reads the whole content once; everything is held in
// memory and written back by Save. The last Release saves (a parser whose
// content was changed rewrites a writable file; a read-only one is left) and
// then closes. Strings and arrays handed out are the caller's.
//
// Names of sections and items are compared without regard to case. A null or
// empty section name is the section without a name (the items before the
// first header). Answers: 0 or a count or position on success; Basic Errors
// (kErrOutOfMemory, kErrNotFound, kErrInvalidParameter, kErrDiskFull for a
// short write, kErrOutOfRange for a file or count beyond the parser's
// limits), or the "INI Parser" set:
//   0 "unable to memory map file"   1 "file not open"
//   2 "file was opened read only"   3 "file seek failed"
//   4 "the data requested was of a different type than expected"
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "ioworks/IIoWorksModule.h"

class IIniFile : public IQorObject {
 public:
  // QueryInterface answers this for IID_IniFile, else kErrUnknownType.
  // 3: 0; "file not open" when the file is not open; "unable to memory map
  // file" when its content cannot be read; kErrInvalidParameter when a
  // section name, item name, value or comment holds a NUL byte, which no
  // text here can carry (the parser then keeps no file).
  virtual int Open(TFile* file) = 0;
  // 4: "file not open" when the file is not open; else it becomes the
  // parser's file and Save runs (its answer).
  virtual int SaveAs(TFile* file) = 0;
  // 5: 0; "file not open" without a file. The sections are forgotten.
  virtual int Close() = 0;
  // 6: 0; kErrNotFound when the section or the item is missing.
  virtual int GetString(const char* section, const char* item, TString<char>& value) = 0;
  // 7: as GetString; "different type" when the value is not a number.
  virtual int GetLong(const char* section, const char* item, int32_t* value) = 0;
  // 8: as GetLong.
  virtual int GetDouble(const char* section, const char* item, double* value) = 0;
  // 9: the section count; the names are appended to names.
  virtual int GetSectionNames(StringArray<char>& names) = 0;
  // 10: the item count (names appended); kErrNotFound without the section.
  virtual int GetItemNames(const char* section, StringArray<char>& names) = 0;
  // 11: the item's position in its section (it moves to the end, without a
  // comment). kErrInvalidParameter for text that would not read back unchanged: CR, LF or "#"
  // anywhere, "]" in a section name, "=" or a leading "[" in an item name,
  // blanks at the edges of an item name or a value. kErrOutOfRange past the limits.
  virtual int SetString(const char* section, const char* item, const char* value) = 0;
  // 12: as SetString, the value written as "%d".
  virtual int SetLong(const char* section, const char* item, int32_t value) = 0;
  // 13: as SetString, the value written as "%g".
  virtual int SetDouble(const char* section, const char* item, double value) = 0;
  // 14: 0; kErrNotFound when either is missing.
  virtual int RemoveItem(const char* section, const char* item) = 0;
  // 15: 0; kErrNotFound when missing.
  virtual int RemoveSection(const char* section) = 0;
  // 16: 0; "file not open" without a file, "file was opened read only",
  // kErrDiskFull on a short write (the file is left as far as it was written).
  virtual int Save() = 0;

 protected:
  ~IIniFile() = default;
};
