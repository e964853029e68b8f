#pragma once
// Random: bytes from the kernel's random source, for names and tokens nobody can guess.
//
// Threading: any thread.

#include <cstddef>
#include <string>

namespace platform {

// Fills size bytes at data; false when the kernel's source cannot be read (data is then undefined).
bool FillRandom(void* data, size_t size);
// 2 x bytes lower-case hexadecimal digits from FillRandom; empty when it fails.
std::string RandomHex(size_t bytes);

}  // namespace platform
