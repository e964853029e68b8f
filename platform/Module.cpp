/*
 * Wraps dlopen, dlsym and dlclose. A failing load, lookup or unload puts its text in a per-thread
 * string, which LastModuleErrorText returns; a success leaves the older text there, so it means
 * something only right after a failure. IsModuleLoaded does not touch that string.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/NativePath.h"

namespace platform {

namespace {

thread_local std::string tLastError;

// dlerror() is per thread and is cleared by reading it: keep the text for LastModuleErrorText.
void KeepError(const char* fallback) {
  const char* text = dlerror();
  tLastError = text != nullptr ? text : fallback;
}

bool ContainsNoCase(const std::string& text, const char* word) {
  size_t n = std::strlen(word);
  // Written as a sum because size() - n would wrap round when word is longer than text.
  for (size_t i = 0; i + n <= text.size(); ++i) {
    if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
  }
  return false;
}

}  // namespace

void* LoadModule(const char* path, ModuleError* error) {
  ModuleError dummy;
  if (error == nullptr) error = &dummy;
  std::string native = NativePath(path);
  if (native.empty()) {
    tLastError = "no library path given";
    *error = ModuleError::Other;
    return nullptr;
  }
  void* module = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module != nullptr) {
    *error = ModuleError::None;
    return module;
  }
  // Comes before the tests below, since the out-of-memory case is found by searching the kept
  // text.
  KeepError("the library could not be loaded");
  struct stat st;
  // Only a path with a slash names one file. dlopen looks for a bare name in the library search
  // path, so a stat in the current directory would prove nothing about it.
  if (native.find('/') != std::string::npos && stat(native.c_str(), &st) != 0 &&
      (errno == ENOENT || errno == ENOTDIR)) {
    *error = ModuleError::FileNotFound;
  } else if (ContainsNoCase(tLastError, "cannot allocate memory")) {
    *error = ModuleError::OutOfMemory;
  } else {
    *error = ModuleError::Other;
  }
  return nullptr;
}

void* FindSymbol(void* module, const char* name) {
  if (module == nullptr || name == nullptr) {
    tLastError = "no module or no symbol name given";
    return nullptr;
  }
  // Drops any older error, so that the text kept below belongs to this lookup.
  dlerror();
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) KeepError("symbol not found");
  return symbol;
}

bool FreeModule(void* module) {
  if (module == nullptr) {
    tLastError = "no module given";
    return false;
  }
  if (dlclose(module) == 0) return true;
  KeepError("the library could not be unloaded");
  return false;
}

bool IsModuleLoaded(const char* path) {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  // RTLD_NOLOAD answers the loaded library (adding a reference) or null; give the reference back.
  void* module = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (module == nullptr) {
    // Reading the error clears it, so this ordinary miss cannot show up as the text of a later
    // failure.
    dlerror();
    return false;
  }
  dlclose(module);
  return true;
}

std::string LastModuleErrorText() { return tLastError; }

}  // namespace platform
