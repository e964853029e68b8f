// IApplication: the user interface's top, as the launcher drives it: Start builds the interface on
// the calling thread (which becomes the toolkit's GUI thread), Run is the GUI loop, Shutdown takes it
// all down again. Made through the framework: CreateInstance of CLSID_Zimbrel2 (gui/IQuarnGui.h) with
// IID_Application.
//
// Threading: every slot on the launcher's main thread.
//
// Ownership: AddRef and Release only count; the object lives as long as its library. QueryInterface
// answers only IID_ApplicationWindows; IID_Application itself gives -15 (the class object hands the
// face out directly).
//
// Slots after the three IQorObject slots:
//   3 Start(arguments, embedding, embeddingType)  0 when the interface is up; -1 on any failure, which
//                  Start has reported itself and taken down again. arguments: element 0 the
//                  launcher's full path, then the command line's words; embedding: a window to open
//                  the interface in, or 0; embeddingType: what kind of window that is, or null
//   4 Run()        the GUI loop's exit code once the interface has quit; -1 when Start made no loop
//   5 Shutdown()   takes down what Start built (once started); always -1
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

// {ED1CCE62-F103-416D-BA0E-83356E160F94}
inline constexpr Guid IID_Application = {0xED1CCE62, 0xF103, 0x416D, {0xBA, 0x0E, 0x83, 0x35, 0x6E, 0x16, 0x0F, 0x94}};
// {72F21D9C-1809-40D6-862E-D5C8D3A8D6B4} the application's list of open interface windows
inline constexpr Guid IID_ApplicationWindows = {
    0x72F21D9C, 0x1809, 0x40D6, {0x86, 0x2E, 0xD5, 0xC8, 0xD3, 0xA8, 0xD6, 0xB4}};

class IElement;

class IApplication : public IQorObject {
 public:
  virtual int Start(const StringArrayW& arguments, uintptr_t embedding, const char* embeddingType) = 0;
  virtual int Run() = 0;
  virtual int Shutdown() = 0;

 protected:
  ~IApplication() = default;
};

// The application's list of open interface windows (its third face).
//   3 GetWindows(out)  every open interface window, oldest first, each counted for the caller
//                      (appended to out); 0, or -1 when the list cannot be had
class IApplicationWindows : public IQorObject {
 public:
  virtual int GetWindows(TArray<IElement*>& out) = 0;

 protected:
  ~IApplicationWindows() = default;
};
