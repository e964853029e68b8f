// SurfaceLibrary: what the surface library sets up at its first attach, once the framework is bound,
// and tears down at its last detach: the lookup tables (built once per process and never freed), the
// font manager (one per library, freed with the fonts it caches), the image loaders (every member of the image-loader category that can be made, in category order,
// each held with one reference until the last detach) and the binding of the polygon coverage
// library (each of its functions that is found; without one, the operations that need it answer
// false). The caches of generated pixel routines join the set-up with the code that fills them.
//
// Threading: attach and detach come from the framework's loading and unloading of the library,
// which it serialises; the loader list is locked for the readers on other threads.
#pragma once

#include "framework/IQorObject.h"
#include "surface/IFontManager.h"

// {C7649F8E-D004-4882-88B1-8E76D9F7F1E0}
inline constexpr Guid CATID_ImageLoader = {
    0xC7649F8E, 0xD004, 0x4882, {0x88, 0xB1, 0x8E, 0x76, 0xD9, 0xF7, 0xF1, 0xE0}};
// {53218F16-5476-4057-831B-9A5F1D2BB969}
inline constexpr Guid IID_ImageLoader = {0x53218F16, 0x5476, 0x4057, {0x83, 0x1B, 0x9A, 0x5F, 0x1D, 0x2B, 0xB9, 0x69}};

// The library's DLLAttach: 1 attaches (the first binds the framework and sets up; 0 when the
// binding fails, with nothing set up), -1 detaches (the last tears down, then unbinds); 1 otherwise.
int SurfaceLibraryAttach(int op);

// The library's font manager while it is attached, else null.
IFontManager* LibraryFontManager();

// How many image loaders the first attach made (for tests).
int ImageLoaderCount();
