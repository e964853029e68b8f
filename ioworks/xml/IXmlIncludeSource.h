// IXmlIncludeSource: where the "include" special tag of the XML parser finds
// the files it names (handed to IXmlDocument::Load).
//
// Threading: the parse calls it on the thread of the Load.
// Ownership: no reference counting: the caller of Load keeps it alive during
// the call. Every buffer a successful ReadInclude answered is given back with
// FreeInclude once.
#pragma once

#include <cstdint>

class IXmlIncludeSource {
 public:
  // 0 and a buffer of *size bytes holding the file; a negative code ends the
  // parse with that code.
  virtual int ReadInclude(const unsigned short* name, void** buffer, int64_t* size) = 0;  // 0
  // Takes back a buffer of ReadInclude; called once for every successful read.
  virtual void FreeInclude(const unsigned short* name, void* buffer, int64_t size) = 0;  // 1

 protected:
  ~IXmlIncludeSource() = default;
};
