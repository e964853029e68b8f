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
#include "imageloaders/IImageLoader.h"
#include "surface/IFontManager.h"

// The library's DLLAttach: 1 attaches (the first binds the framework and sets up; 0 when the
// binding fails, with nothing set up), -1 detaches (the last tears down, then unbinds); 1 otherwise.
int SurfaceLibraryAttach(int op);

// The library's font manager while it is attached, else null.
IFontManager* LibraryFontManager();

// How many image loaders the first attach made (for tests).
int ImageLoaderCount();

// Asks each image loader in category order to load the file into the target; true at the first
// that answers true, false when none does (or none was made). The loaders are held for the call, so
// a detach meanwhile cannot free one in use.
bool LoadWithImageLoaders(ISurface* target, TFile* file, const char* name);
