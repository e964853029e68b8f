// ThreadScratchSurface: a surface of its own for every drawing thread, on which raster elements
// blend animation frames and the state-image painter composes states. The markup keeps three such
// lists (kRasterFrameScratch, kStateScratchA, kStateScratchB); each hands every thread that asks
// its own surface, so windows that paint on their own threads never share one.
//
// A surface is made empty on a thread's first request (the caller sizes it when it needs a size;
// it keeps its last size between uses) and released when its thread ends, or at ReleaseAll (the
// markup library's teardown), whichever comes first.
//
// Threading: Get answers the calling thread's own surface; the registry of threads is guarded by
// a lock that only orders the first request, a thread's end and ReleaseAll.
//
// Ownership: Get hands out no reference; the surface is valid on its thread until the thread ends
// or ReleaseAll runs.
#pragma once

class ISurface;

class ThreadScratchSurface {
 public:
  static constexpr int kLists = 3;
  explicit constexpr ThreadScratchSurface(int list) : m_list(list) {}

  // The calling thread's surface of this list (null when no surface can be made).
  ISurface* Get() const;

  // Releases every thread's surfaces (later requests make new ones).
  static void ReleaseAll();
  // The surfaces all threads hold now (tests).
  static int SurfaceCount();

 private:
  int m_list;
};

inline constexpr ThreadScratchSurface kRasterFrameScratch{0};
inline constexpr ThreadScratchSurface kStateScratchA{1};
inline constexpr ThreadScratchSurface kStateScratchB{2};
