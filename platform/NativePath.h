#pragma once
// NativePath: the path form the OS is given by every call of this layer that takes a path.
//
// Threading: a pure function, callable from any thread.
//
// Paths above this layer may use "\" as well as "/" as the separator; Linux knows only "/", so every
// "\" becomes "/" before a path reaches the OS. A null path gives the empty string, which every
// caller treats as an invalid path.

#include <string>

namespace platform {

std::string NativePath(const char* path);

}  // namespace platform
