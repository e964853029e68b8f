// Moving a run of array elements to another place (z-order changes): the run of count elements at
// from ends up starting at to, and the elements in between shift to fill its old place.
#pragma once

#include <algorithm>

#include "framework/foundation/TArray.h"

// False (nothing moved) when the run or its new place does not fit in the array.
template <class T, int GrowBy>
bool MoveRun(TArray<T, GrowBy>& array, int from, int count, int to) {
  const int n = array.Count();
  if (count < 0 || from < 0 || to < 0 || from + count > n || to + count > n) return false;
  T* items = array.Items();
  if (to < from)
    std::rotate(items + to, items + from, items + from + count);
  else if (to > from)
    std::rotate(items + from, items + from + count, items + to + count);
  return true;
}
