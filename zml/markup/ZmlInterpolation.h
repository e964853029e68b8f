// The interpolation curves of window animations, picked by name ("linear", "linear_accel",
// "linear_decel", "linear_smooth", "linear_bounce"). Each is an interpolation callback of the
// toolkit's geometry changes: for count 32-bit values it writes, from the last index to the first,
// a value between from[i] (at t = 0) and to[i] (at t = 1):
//
//   linear         from + trunc((to - from) * t + 0.5)
//   linear_accel   the same with t * t
//   linear_decel   the same with 1 - (1 - t)^2
//   linear_smooth  the same with 0.5 - cos(pi t) / 2
//   linear_bounce  to + trunc((from - to) * B[i] + 0.5), i = trunc(t * 512) held to 0..511, where
//                  B is the 512-entry bounce table: 1 at the start falling to 0 at the end, with
//                  three rebounds on the way (a ball dropped on the target)
//
// trunc is truncation toward zero. Threading: pure functions and a constant table; any thread.
#pragma once

#include <cstdint>

#include "toolkit/IElement.h"

namespace zml_interpolation {

void Linear(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t);
void LinearAccel(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t);
void LinearDecel(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t);
void LinearSmooth(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t);
void LinearBounce(int32_t* out, const int32_t* from, const int32_t* to, int32_t count, double t, intptr_t);

inline constexpr int kBounceEntries = 512;
// The bounce factors, computed once.
const float* BounceTable();

}  // namespace zml_interpolation

// The curve of that name (compared without regard to case), or null; "linear" is the default
// wherever a caller's curve is optional.
InterpolationCallback ZmlFindInterpolationCurve(const unsigned short* name);
