// LibArt: the polygon coverage library, opened at run time by its soname only (never a path, so no
// working or skin folder can supply it). Without it, polygon regions are refused and everything else
// works.
//
// Threading: Bind and Unbind run at the library's first attach and last detach (and in tests); Get
// may be called from any thread and binds the default name once when nothing was bound yet.
#pragma once

#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_render_aa.h>
#include <libart_lgpl/art_vpath.h>

namespace libart {

inline constexpr const char* kSoname = "libart_lgpl_2.so.2";

struct Functions {
  ArtSVP* (*svpFromVpath)(ArtVpath* path);
  void (*svpRenderAa)(const ArtSVP* svp, int x0, int y0, int x1, int y1,
                      void (*callback)(void* data, int y, int start, ArtSVPRenderAAStep* steps, int count), void* data);
  void (*svpFree)(ArtSVP* svp);
};

// Opens the library of that name and looks up the three functions; false (and nothing bound) when
// the library or any function is missing. Replaces what was bound before.
bool Bind(const char* soname);
void Unbind();
// The bound functions, or null when the library is not available.
const Functions* Get();

}  // namespace libart
