// QorClient: how a deliverable binds the framework. No library links against
// the framework: each finds it at run time, loads it, keeps its QCreateInstance
// for all its object creation and has it load the library configuration.
//
// Threading: Attach runs inside a library's first DLLAttach(1) and Detach
// inside its last DLLAttach(-1), which the framework makes from the thread that
// loads or unloads the library; both are also serialised by a lock of their
// own. CreateInstance may be called from any thread while bound.
//
// State is per deliverable: every library links its own copy of this code.
#pragma once

#include "framework/IQorObject.h"

class QorClient {
 public:
  // Finds the framework (QOR_SHARED_PATH; qor.so in hintDirectory; the
  // registry value "sharedpath"; else "qor.so" from the library search path),
  // loads and attaches it, sets QOR_SHARED_PATH to the real absolute path of
  // the file that was loaded, and has the framework load its configuration
  // (after SetConfigDirectory(configDirectory) when one is given).
  static bool Attach(const unsigned short* configDirectory, const unsigned short* hintDirectory);
  // Undoes Attach; the binding whose LoadConfig answered 1 first unloads every
  // library of the registry. False when unbound.
  static bool Detach();
  static bool IsBound();
  // The framework's QCreateInstance; kErrOutOfResources (-4) while unbound.
  static int CreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer);
  // Convenience: the registrar or library face of the framework, counted.
  static bool GetRegistrar(class IQorRegistrar** out);
  static bool GetLibrary(class IQorLibrary** out);
};

// The DLLAttach pattern of a component library: op 1 counts up and the first
// attach binds (answering 0 when binding fails; the count stays raised); op -1
// counts down and the last detach runs teardown (the library's process-wide
// singletons) and unbinds. Every other call answers 1.
int QorComponentAttach(int op, void (*teardown)(), const unsigned short* configDirectory = nullptr,
                       const unsigned short* hintDirectory = nullptr);
// The same for a library that also sets itself up: setUp runs once the first attach has bound the
// framework (not when the binding failed), before the attach answers.
int QorComponentAttachWithSetUp(int op, void (*setUp)(), void (*teardown)());
// The same for a library whose set-up can fail: when the binding or setUp fails, the first attach
// answers 0 and leaves nothing behind (teardown has undone what setUp made, the framework is
// unbound and the count is back at 0), so a later attach starts afresh.
int QorComponentAttachOrUndo(int op, bool (*setUp)(), void (*teardown)());
