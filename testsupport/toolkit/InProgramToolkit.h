// The toolkit linked into a test program of another library, as that program serves it through the
// framework in the place of the toolkit library (so that a clock the test steps by hand,
// testsupport/ManualClock.h, is the one the toolkit's windows time their events with). The program
// compiles toolkit/tests/InProgramToolkit.cpp and links the toolkit's core.
#pragma once

#include "framework/IQorObject.h"

namespace testsupport {

// The toolkit's creator for its class (CLSID_Tovrin), by interface ID as the library's factory.
QCreateInstanceProc InProgramToolkitCreator();
// What the toolkit library runs at its last detach, for the copy linked into the program.
void InProgramToolkitTeardown();

}  // namespace testsupport
