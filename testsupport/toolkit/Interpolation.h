// Linear interpolation as a skin's animations ask for it: the value between from and to at t of
// (0, 1), rounded half up, and the interpolation callback that applies it to every value it is
// handed (geometry's twelve, a property animation's one in 16.16 fixed point).
#pragma once

#include <cstdint>

namespace testsupport {

inline int32_t Linear(int32_t from, int32_t to, double t) {
  return from + static_cast<int32_t>((to - from) * t + 0.5);
}

inline void LinearCallback(int32_t* out, const int32_t* start, const int32_t* target, int32_t count, double t,
                           intptr_t) {
  for (int32_t i = 0; i < count; ++i) out[i] = Linear(start[i], target[i], t);
}

}  // namespace testsupport
