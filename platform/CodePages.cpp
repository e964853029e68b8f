/*
 * Wraps mmap, mprotect and munmap, passing each the length WholePages gives, so callers must hand
 * back the same base and byte count they mapped with.
 */
#include "platform/CodePages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// Rounds up to the page size: with 4096-byte pages, 1 and 4096 give 4096, and 4097 gives 8192.
size_t WholePages(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* MapCodePages(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* base = mmap(nullptr, WholePages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

bool SealCodePages(void* base, size_t bytes) { return mprotect(base, WholePages(bytes), PROT_READ | PROT_EXEC) == 0; }

bool UnsealCodePages(void* base, size_t bytes) {
  return mprotect(base, WholePages(bytes), PROT_READ | PROT_WRITE) == 0;
}

void UnmapCodePages(void* base, size_t bytes) {
  if (base) munmap(base, WholePages(bytes));
}

}  // namespace platform
