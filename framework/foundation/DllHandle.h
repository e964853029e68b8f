// DllHandle: a loaded component library and whether its DLLAttach was called.
//
// One owner at a time; the owner serialises calls. Attach modes:
//   0 plain load, DLLAttach is not called;
//   1 DLLAttach(1) is called when the library exports it;
//   2 DLLAttach is required.
// The destructor unloads (detaching first when attached).
#pragma once

#include "framework/foundation/TString.h"

typedef int (*DllAttachProc)(int op);

class DllHandle {
 public:
  DllHandle() = default;
  ~DllHandle() { Unload(); }
  DllHandle(const DllHandle&) = delete;
  DllHandle& operator=(const DllHandle&) = delete;

  // 0, or: -1 null/empty path or file not found, -2 out of memory, -3 other
  // load failure, -4 DLLAttach required but missing (mode 2), -5 DLLAttach(1)
  // answered 0. After a failure no library is left loaded by this call.
  // addExtension appends this platform's library suffix (".so").
  int Load(const char* path, int mode, bool addExtension);
  // DLLAttach(-1) when attached (mode 1 or 2): mode becomes 0, answers true.
  bool Detach();
  // Detach, then free the library.
  void Unload();

  void* Symbol(const char* name) const;
  bool IsLoaded() const { return m_module != nullptr; }
  int Mode() const { return m_mode; }

 private:
  void* m_module = nullptr;
  int m_mode = 0;
};
