// What the archive kinds share: the object conventions (a counted object that
// deletes itself; QueryInterface answers -15 unless a kind says otherwise) and
// the one allocator of entry buffers.
//
// Threading: counts change atomically; everything else follows the contract
// of the archive interfaces (ioworks/archives/I*.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "framework/IQorObject.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"

constexpr int kArchiveNoInterface = -15;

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

// The reference count and deleting destructor of an archive object. Starts at
// count 0: the creator counts it once (AddRef).
template <typename I>
class ArchiveObject : public I {
 public:
  ArchiveObject() = default;
  ArchiveObject(const ArchiveObject&) = delete;
  ArchiveObject& operator=(const ArchiveObject&) = delete;

  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kArchiveNoInterface;
  }
  int AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  int Release() override {
    int32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  // Deleting destructor: the slot after the interface's operations.
  virtual ~ArchiveObject() = default;

 private:
  std::atomic<int32_t> m_refs{0};
};

// The name an archive answers: the one set by SetName, else its own.
inline void AnswerName(TString<unsigned short>& out, const TString<unsigned short>& set,
                       const TString<unsigned short>& own) {
  out = set.IsEmpty() ? own : set;
}
