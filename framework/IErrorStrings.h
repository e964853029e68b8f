// IErrorStrings: the process-wide registry of error-text sets.
//
// Every operation answers an integer: 0 or positive for success, negative for
// failure. "Basic Errors" holds the codes every component shares (-1 to -26);
// every other module registers its own set when it starts and receives a block
// of 256 codes (-257.., -513.., in registration order). Codes therefore differ
// from run to run: test another module's code by set name and position
// (ErrorCodeIs), and turn any code into text through FindEntryByCode.
//
// Threading: any thread may register and look up at any time; the registry
// takes its lock around every operation. It copies the names and texts it is
// given, so a set stays readable after the module that registered it is gone.
// Sets and entries handed out stay valid while the registry lives (sets are
// removed only by RemoveSet/RemoveSetAt, which no module calls while others
// look its codes up).
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

// A record of the caller's table, and the registry's copy of it. On the
// original 32-bit layout these were five 32-bit fields; the two text pointers
// are pointer-sized here.
struct ErrorEntry {
  const char* text;     // also the entry's name; null reserves a code
  int32_t code;         // written by the registry
  int32_t index;        // position in the caller's table, written by the registry
  int32_t reserved;
  const char* setName;  // read only from the first entry when RegisterSet has no name
};

struct ErrorSet {
  const char* name;
  int32_t base;                    // an entry's code is base minus its position
  TArray<ErrorEntry*> entries;
};

class IErrorStrings : public IQorObject {
 public:
  virtual ErrorSet* FindSet(const char* name) = 0;                              // 3: case-insensitive
  virtual ErrorSet* FindSetByCode(int code) = 0;                                // 4
  virtual ErrorEntry* FindEntry(const char* text, ErrorSet* set) = 0;           // 5: set null = all sets
  virtual ErrorEntry* FindEntryByCode(int code, ErrorSet* set) = 0;             // 6
  virtual int GetCode(const ErrorEntry* table, int index) = 0;                  // 7
  virtual int RegisterSet(ErrorEntry* table, int count, const char* name) = 0;  // 8: base, 0 empty, -9 no name
  virtual int UnregisterSet(const char* name) = 0;                              // 9: as RemoveSet
  virtual int RemoveSetAt(int position) = 0;                                    // 10: the position
  virtual int RemoveSet(const char* name) = 0;                                  // 11: -5 unknown name
  virtual int AddEntry(ErrorSet* set, ErrorEntry* entry, const char* name, int index) = 0;  // 12: the code

 protected:
  ~IErrorStrings() = default;
};

// True when the set of that name exists, holds the code, and the entry's index
// equals index (0 is the set's first entry).
bool ErrorCodeIs(IErrorStrings* registry, int code, int index, const char* setName);
