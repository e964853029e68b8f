// BlendOpFragments: the colour operations that divide, take square roots or pick between two
// formulas per channel (soft light, hard light, colour dodge, colour burn) and the normalised
// colourise pair, as fragments with the registers of PixelFragments.h: the result into xmm2 from
// the source xmm0 and the destination xmm1, with xmm4, xmm5, xmm12, xmm14, xmm15 and rax scratch.
//
// Threading: the fragments are constant data; any thread may read them.
#pragma once

#include <cstdint>

#include "surface/generated/PixelFragments.h"

// The fragment of an operation (a value of the operation field), or null for every operation that
// has no fragment here.
const Fragment* BlendOpFragment(uint32_t op);
