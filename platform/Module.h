#pragma once
// Module: loading shared libraries, looking up their symbols, unloading them.
//
// Threading: any thread may call any function; the dynamic loader serialises loading and unloading.
// LastModuleErrorText is per thread: it describes the last failure of LoadModule, FindSymbol or
// FreeModule on the calling thread. A module handle belongs to whoever loaded it; each LoadModule of
// the same library adds a reference that one FreeModule gives back, and the library is unloaded with
// its last reference.
//
// Libraries are opened with RTLD_NOW | RTLD_LOCAL: every symbol is bound at load (a missing one fails
// the load instead of a later call), and a library's symbols never satisfy another library's, so each
// component keeps its own copy of the foundation.

#include <string>

namespace platform {

enum class ModuleError { None, FileNotFound, OutOfMemory, Other };

// Null on failure, with *error (may be null) telling why: FileNotFound when path names a file (holds a
// "/") that does not exist, OutOfMemory when the loader ran out of memory, else Other (not a library,
// a missing dependency or symbol, a bare name not found in the library search path).
void* LoadModule(const char* path, ModuleError* error);
void* FindSymbol(void* module, const char* name);  // null when missing
bool FreeModule(void* module);                     // true when the reference was given back
// Whether the library is loaded in this process now; loads nothing.
bool IsModuleLoaded(const char* path);
std::string LastModuleErrorText();

}  // namespace platform
