// DllHandle: a loaded component library and whether its DLLAttach was called.
//
// One owner at a time; the owner serialises calls. The destructor unloads
// (detaching first when attached).
#pragma once

#include "framework/foundation/TString.h"

typedef int (*DllAttachProc)(int op);

// Whether Load calls the library's DLLAttach(1).
enum class DllAttachMode {
  kPlainLoad,           // DLLAttach is not called
  kAttachWhenExported,  // DLLAttach(1) is called when the library exports it
  kAttachRequired,      // a library without DLLAttach is refused
};

// Whether Load appends this platform's library suffix (".so") to the path.
enum class DllExtension { kAsGiven, kAddSuffix };

// Load's answers. After a failure no library is left loaded by the call.
enum DllLoadResult : int {
  kDllLoaded = 0,
  kDllFileNotFound = -1,  // also a null or empty path
  kDllOutOfMemory = -2,
  kDllLoadFailed = -3,     // any other load failure
  kDllAttachMissing = -4,  // kAttachRequired, and no DLLAttach (or nothing loaded)
  kDllAttachRefused = -5,  // DLLAttach(1) answered 0
};

class DllHandle {
 public:
  DllHandle() = default;
  ~DllHandle() { Unload(); }
  DllHandle(const DllHandle&) = delete;
  DllHandle& operator=(const DllHandle&) = delete;

  DllLoadResult Load(const char* path, DllAttachMode mode, DllExtension extension);
  // DLLAttach(-1) when attached: the mode becomes kPlainLoad, answers true.
  bool Detach();
  // Detach, then free the library.
  void Unload();

  void* Symbol(const char* name) const;
  bool IsLoaded() const { return m_module != nullptr; }
  DllAttachMode Mode() const { return m_mode; }

 private:
  bool Attached() const { return m_mode != DllAttachMode::kPlainLoad; }

  void* m_module = nullptr;
  DllAttachMode m_mode = DllAttachMode::kPlainLoad;
};
