// INetHeaderList: an ordered list of name/value pairs of 8-bit text, the request and response headers
// of a network stream (INetStream slots 13 and 23).
//
// Names compare without regard to case; lookups take the first pair of a name. Set replaces the value
// of the first pair of that name or appends a new pair; Append always appends (a response that repeats
// a header holds it twice). The list renders as one "name: value\n" line per pair, in order.
//
// Threading: a list belongs to its stream, and so to the one thread that uses the stream at a time.
//
// Ownership: the stream owns its lists; a caller borrows them for as long as the stream lives. Texts
// handed out stay valid until the list changes. The list copies what it is given.
//
// Answers: 0 for success, kErrOutOfMemory (-3) when a copy could not be made, kErrInvalidParameter
// (-9) for a null name. A plain table of operations: no QueryInterface, no count.
#pragma once

#include "framework/foundation/TString.h"

class INetHeaderList {
 public:
  virtual int Count() = 0;                                      // 0: pairs in the list
  virtual const char* Name(int index) = 0;                      // 1: null outside 0..Count()-1
  virtual const char* Value(int index) = 0;                     // 2: null outside 0..Count()-1
  virtual const char* Find(const char* name) = 0;               // 3: the first value of that name; null when absent
  virtual int Set(const char* name, const char* value) = 0;     // 4: replaces the first value, else appends
  virtual int Append(const char* name, const char* value) = 0;  // 5
  virtual int Remove(const char* name) = 0;                     // 6: every pair of that name; the number removed
  virtual void Clear() = 0;                                     // 7
  virtual int Render(TString<char>* out) = 0;                   // 8: the "name: value\n" lines

 protected:
  ~INetHeaderList() = default;
};
