// The arithmetic of the synthesis filterbank, written once over a lane type L
// (float for the plain level; four or eight time slots of SSE or AVX2 floats
// for the fast ones), so every level runs the same operations in the same
// order and gives the same values. Internal to SynthesisFilterbank*.cpp.
//
// The templates and helpers have internal linkage (the unnamed namespace):
// the AVX2 level's translation unit is compiled for AVX2, and a shared inline
// copy of its code must never stand in for another level's.
#pragma once

#include <cstdint>

struct SynthesisConstants {
  // lee[s][i] = 1 / (2 cos((2i + 1) pi / (2N))) for N = 2^s, i < N/2.
  float lee[6][16];
  // The window D[0, 512), all 512 coefficients in the order the taps read them.
  alignas(32) float window[512];
};
const SynthesisConstants& GetSynthesisConstants();

// One channel's history: a ring of 16 vectors V of 64 values and the
// position of the newest (a multiple of 64).
struct SynthesisRing {
  float* history;  // 1024 floats, 32-byte aligned
  int* position;
};

// A level's synthesis of `slots` time slots (at most 36) of one or two
// channels (in[1] and ring[1] unused for one) into interleaved PCM.
using SynthesizeLevel = void (*)(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2],
                                 int channels, int slots, void* out, bool floatOutput);
void SynthesizePlain(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2], int channels,
                     int slots, void* out, bool floatOutput);
void SynthesizeSse(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2], int channels,
                   int slots, void* out, bool floatOutput);
void SynthesizeAvx2(const SynthesisConstants& c, const SynthesisRing ring[2], const float* const in[2], int channels,
                    int slots, void* out, bool floatOutput);
// The SSE level's pieces, which the AVX2 level uses for a last group of at
// most four time slots: one channel's window sums of `lanes` slots into
// x[32 l + j], and the output of `count` (a multiple of 8) samples of one or
// two channels' sums (x1 null for one).
void SynthesizeGroupSse(const SynthesisConstants& c, const SynthesisRing& ring, const float* in, int lanes, float* x);
void EmitPcmSse(const float* x0, const float* x1, int count, void* out, bool floatOutput);

namespace {

// The DCT-II X[m] = sum_{k<N} x[k] cos(pi m (2k + 1) / (2N)), by the even/odd
// split: with a[k] = x[k] + x[N-1-k] and b[k] = (x[k] - x[N-1-k]) / (2 cos((2k + 1) pi / (2N))),
// X[2r] = DCT_{N/2}(a)[r] (cos(pi 2r (2k + 1) / (2N)) = cos(pi r (2k + 1) / N) and
// the mirrored halves add), and X[2r + 1] = B[r] + B[r + 1] with B = DCT_{N/2}(b),
// B[N/2] = 0, since cos(t(2r + 1)) = (cos(2r t) + cos(2(r + 1) t)) / (2 cos t).
template <class L, int N, int S>
struct SynthesisDct {
  static void Run(const SynthesisConstants& c, const L* x, L* X) {
    L a[N / 2], b[N / 2], A[N / 2], B[N / 2];
    for (int i = 0; i < N / 2; ++i) {
      a[i] = x[i] + x[N - 1 - i];
      b[i] = (x[i] - x[N - 1 - i]) * c.lee[S][i];
    }
    SynthesisDct<L, N / 2, S - 1>::Run(c, a, A);
    SynthesisDct<L, N / 2, S - 1>::Run(c, b, B);
    for (int r = 0; r < N / 2 - 1; ++r) {
      X[2 * r] = A[r];
      X[2 * r + 1] = B[r] + B[r + 1];
    }
    X[N - 2] = A[N / 2 - 1];
    X[N - 1] = B[N / 2 - 1];
  }
};
template <class L>
struct SynthesisDct<L, 1, 0> {
  static void Run(const SynthesisConstants&, const L* x, L* X) { X[0] = x[0]; }
};

// Matrixing V[i] = sum_{k<32} cos((16 + i)(2k + 1) pi / 64) S[k], i < 64, from
// X = DCT_32(S) (whose X[m] is that sum with m in place of 16 + i): V[i] =
// X[16 + i] for i < 16; m = 32 gives cos((2k + 1) pi / 2) = 0, so V[16] = 0;
// cos((64 - m) t) = -cos(m t) for t = (2k + 1) pi / 64 gives V[i] = -X[48 - i]
// for 17 <= i < 48; cos((64 + m) t) = -cos(m t) gives V[i] = -X[i - 48] for
// i >= 48.
inline void SynthesisWriteV(const float* X, float* v) {
  for (int i = 0; i < 16; ++i) v[i] = X[16 + i];
  v[16] = 0.0f;
  for (int i = 17; i < 48; ++i) v[i] = -X[48 - i];
  for (int i = 48; i < 64; ++i) v[i] = -X[i - 48];
}

// The ring offset of tap t (0..15): output sample j sums D[j + 64 i] V[j + 128 i]
// and D[j + 32 + 64 i] V[j + 96 + 128 i] over i < 8, that is D[32 t + j] times
// V[64 t + 32 (t odd) + j]. The position is a multiple of 64, so the 32 values
// of one tap never wrap inside the ring.
inline int SynthesisTapOffset(int position, int tap) { return (position + 64 * tap + 32 * (tap & 1)) & 1023; }

// The ring position of the next time slot: 64 back, modulo 1024.
inline int SynthesisNextPosition(int position) { return (position - 64) & 1023; }

}  // namespace
