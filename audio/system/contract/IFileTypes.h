// IFileTypes: the file patterns and MIME types a decoder or a writer serves.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

// {54F6EAFB-7103-437A-90D1-1300F840B240}
inline constexpr Guid IID_FileTypes = {0x54F6EAFB, 0x7103, 0x437A, {0x90, 0xD1, 0x13, 0x00, 0xF8, 0x40, 0xB2, 0x40}};

// A file pattern ("*.wav") or MIME type with its description.
struct FileTypeEntry {
  TString<unsigned short> pattern;
  TString<unsigned short> description;
};
using FileTypeList = TArray<FileTypeEntry>;

// Decoders and writers. Patterns: "*" any run, "?" one character, matched
// against whole URLs without regard to case.
class IFileTypes : public IQorObject {
 public:
  virtual int GetFileTypes(FileTypeList* list) = 0;  // 3: appends
  virtual int GetMimeTypes(FileTypeList* list) = 0;  // 4: appends

 protected:
  ~IFileTypes() = default;
};
