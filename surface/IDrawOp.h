// IDrawOp: the record and the kernel of ISurface::DrawOp (slot 22), the driver every drawing
// operation ends in. An operation fills a DrawOpRecord with its destination rectangle, an optional
// source surface and rectangle, and its own parameters, and names a kernel; the driver converts the
// rectangle from drawing coordinates to pixels, clips it against the destination's bounds, clip
// rectangle and clip region (and the source rectangle against the source's bounds and clip), locks
// what is not locked yet, and calls the kernel once for every visible piece, with the pointers of
// the piece's first pixels ready. Kernels never test bounds per pixel: every pixel of the piece may
// be touched, and no other.
//
// Threading: the kernel runs on the calling thread inside DrawOp, with the destination held for
// writing and the source for reading (holds nest, so a kernel may draw on the same surface again).
//
// Answers of a kernel: negative stops the operation and becomes DrawOp's answer; 0 nothing drawn in
// this piece; 1 drawn, go on; above 1 drawn and stop (one piece is enough, as for a single pixel).
// DrawOp answers the count of pieces for which the kernel answered a positive value, 0 when nothing
// is visible, -1 for a null record or kernel or a failed lock, or the kernel's negative answer.
#pragma once

#include <cstdint>

#include "toolkit/IRegion.h"

class ISurface;
struct SurfaceLockInfo;
struct DrawOpRecord;

// A kernel's or DrawOp's refusal: the operation stops and draws nothing more.
constexpr int32_t kDrawRefused = -1;

struct DrawOpKernel {
  int32_t (*run)(DrawOpRecord* record);
};

// The lock record of a surface (what ISurface::Lock fills); a null pointer means not locked.
struct SurfaceLockInfo {
  int32_t width;         // pixels
  int32_t height;        // rows
  int32_t pitch;         // pixels from one row to the next
  int32_t bitsPerPixel;  // 8 or 32
  void* pixels;          // the first pixel
};

// An operation starts from a record whose source, source rectangle and lock pointers are zero.
struct DrawOpRecord {
  ISurface* source = nullptr;  // the surface whose rectangle the driver is to clip; null for none
  TRect destRect{};            // drawing coordinates
  TRect sourceRect{};          // the source's pixel coordinates

  // Set by the driver.
  ISurface* dest = nullptr;
  int32_t originX = 0, originY = 0;      // the destination's origin
  uint8_t* destPixel = nullptr;          // the piece's first destination pixel
  const uint8_t* sourcePixel = nullptr;  // the source pixel under it
  TRect piece{};                         // destination pixel coordinates
  TRect pieceInSource{};                 // the source pixels under the piece
  TRect pieceClip{};                     // the piece in clip-relative coordinates
  TRect pieceOffset{};                   // the piece relative to the destination rectangle's top-left
  SurfaceLockInfo destLock{};            // filled by the operation or the driver; null pixels: not locked yet
  SurfaceLockInfo sourceLock{};          // likewise for the source

  void* parameters = nullptr;  // the operation's own block, which its kernel reads
};
