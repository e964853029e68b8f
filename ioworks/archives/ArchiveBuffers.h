// What the archive kinds share besides their interfaces: the one allocator of
// entry buffers, exact reads, and the name an archive answers.
//
// Threading: free functions on their arguments; the callers follow the
// contract of the archive interfaces (ioworks/archives/I*.h).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"

// The index of no entry (a lookup that found nothing).
constexpr int kNoEntry = -1;

// Every kind that reads entries into new buffers (DAF, zip, folder) makes them
// here, so one kind's FreeBuffer can give back another kind's buffer (the
// automatic archive frees a buffer even after its inner archive is gone).
// Null for a size of 0 or when memory ran out.
inline uint8_t* NewEntryBuffer(uint64_t size) {
  if (size == 0 || size > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
}
inline void FreeEntryBuffer(void* buffer) { std::free(buffer); }

// Reads exactly size bytes at the file's position; false on a short read.
inline bool ReadExactly(TFile& file, void* buffer, uint64_t size) {
  uint64_t got = 0;
  return size == 0 || (file.Read(buffer, size, &got) && got == size);
}

// The name an archive answers: the one set by SetName, else its own.
inline void AnswerName(TString<unsigned short>& out, const TString<unsigned short>& set,
                       const TString<unsigned short>& own) {
  out = set.IsEmpty() ? own : set;
}
