/*
 * Hands test support the linked-in toolkit's creator and teardown by plain forwarding.
 */
#include "testsupport/toolkit/InProgramToolkit.h"

#include "toolkit/TovrinFactory.h"

namespace testsupport {

QCreateInstanceProc InProgramToolkitCreator() { return &CreateInTovrin; }

void InProgramToolkitTeardown() { TovrinTeardown(); }

}  // namespace testsupport
