// The toolkit's factory: the one door through which other libraries get toolkit objects, by
// interface ID (see TovrinFactory.cpp for the table), and the library's attach and teardown work.
#pragma once

#include "framework/foundation/ComponentLibrary.h"
#include "toolkit/IToolkit.h"

int CreateTovrinObject(const ComponentClass& row, const Guid& iid, void** out, IQorObject* outer);
// The same factory as a creator (QCreateInstanceProc) for the toolkit's own kinds that make their
// implementation inside this library: CLSID_Tovrin only.
int CreateInTovrin(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer);
void TovrinTeardown();
