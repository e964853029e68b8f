// The real framework for a whole test program: qor.so of this build is bound
// before the first test and unbound after the last, so the areas register
// their error sets with the process-wide registry as they do in the program.
// A suite that links FrameworkEnvironment.cpp gets the binding.
#pragma once

#include "framework/IErrorStrings.h"

namespace iotest {

// The framework's error registry, borrowed: valid while the tests run.
IErrorStrings* FrameworkRegistry();

}  // namespace iotest
