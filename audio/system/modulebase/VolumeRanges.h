// The ranges of the IVolumeControl arguments, written once for every endpoint
// and device: a volume is 0..1, a balance -1..1, a fade goes between two
// volumes in more than 0 and at most 60 seconds. A value outside (or not a
// number) answers kErrInvalidParameter at the slots.
#pragma once

constexpr double kLongestFadeSeconds = 60.0;

inline bool IsVolume(double volume) { return volume >= 0.0 && volume <= 1.0; }
inline bool IsBalance(double balance) { return balance >= -1.0 && balance <= 1.0; }
inline bool IsFade(double from, double to, double seconds) {
  return IsVolume(from) && IsVolume(to) && seconds > 0.0 && seconds <= kLongestFadeSeconds;
}
