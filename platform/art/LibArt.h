#pragma once
// LibArt: the polygon coverage library libart_lgpl, opened at run time by its soname only (never a
// path, so no working or skin folder can supply it), and the four functions its callers use,
// looked up by name. Each library that links this keeps a binding of its own; without the library,
// or without one of its functions, the operations that need it are refused and everything else
// works.
//
// Threading: Bind and Unbind run at a library's first attach and last detach (and in tests); Get
// may be called from any thread and binds the soname once when neither ran yet.

#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_render_aa.h>
#include <libart_lgpl/art_svp_vpath_stroke.h>
#include <libart_lgpl/art_vpath.h>

namespace platform::libart {

inline constexpr const char* kSoname = "libart_lgpl_2.so.2";

struct Functions {
  ArtSVP* (*svpFromVpath)(ArtVpath* path);
  void (*svpRenderAa)(const ArtSVP* svp, int x0, int y0, int x1, int y1,
                      void (*callback)(void* data, int y, int start, ArtSVPRenderAAStep* steps, int count), void* data);
  void (*svpFree)(ArtSVP* svp);
  ArtSVP* (*svpVpathStroke)(ArtVpath* path, ArtPathStrokeJoinType join, ArtPathStrokeCapType cap, double width,
                            double miterLimit, double flatness);

  // The three a polygon's coverage needs: its sorted path, the rendering and the freeing of it.
  bool CanFill() const { return svpFromVpath && svpRenderAa && svpFree; }
};

// Opens the library of that name and looks up the functions; each one that is missing stays null.
// False, and nothing bound, when the library does not open. Replaces what was bound before.
bool Bind(const char* soname);
void Unbind();
// What is bound now (a copy; every pointer null while the library is not available).
Functions Get();

}  // namespace platform::libart
