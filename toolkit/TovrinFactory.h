// The toolkit's factory: the one door through which other libraries get toolkit objects, by
// interface ID (see TovrinFactory.cpp for the table), and the library's attach and teardown work.
#pragma once

#include "framework/foundation/ComponentLibrary.h"
#include "toolkit/IToolkit.h"

int CreateTovrinObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject* outer);
void TovrinTeardown();

// The toolkit's factory called directly, as the element kinds made inside the toolkit make their
// implementation elements and regions (QCreateInstance's form; kErrUnknownType for another class ID).
int CreateTovrinDirect(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer);
