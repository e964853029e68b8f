// The DSP library's one reference to the framework's error-text registry, for
// the objects of the library that turn codes into texts (the script control
// objects). It is taken on first use and kept until the library's last
// detach, which comes after the framework has dropped every class object of
// the library: so the registry outlives every class object and every object
// they made, however many class objects there are and whichever ends first.
//
// Threading: the pointer changes under one lock; any thread may ask.
#pragma once

#include "framework/IErrorStrings.h"

// The registry (uncounted; valid until the library's last detach), or null
// while the framework offers none.
IErrorStrings* DspErrorTexts();
// The library's teardown: releases the registry.
void ReleaseDspErrorTexts();
