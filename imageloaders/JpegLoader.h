// JPEG images, decoded from memory with libjpeg into RGB or grey rows and copied into a 32-bit or
// 8-bit surface. Library errors end a decode through the error exit (nothing is shown); its
// warnings (corrupt or missing data) go to the console log, the first of each decode, and the
// decode goes on: a file that ends early loads with what the library fills in.
#pragma once

#include <cstdint>

#include "surface/ISurface.h"

class TFile;

// What one decode may claim: images with more pixels (or a side beyond a surface's) fail before
// anything is allocated for them, and the library's own working memory (the whole-image buffers of
// progressive files) is capped, so a small file that claims a huge image fails cleanly.
struct JpegLimits {
  int64_t maxPixels = kMaxSurfacePixels;
  int64_t workingMemory = int64_t{256} << 20;
};

// The file's whole content into the target (re)created with the image's size: 8-bit for a grey
// image, else 32-bit with alpha 255. False, the target untouched, for content the library refuses
// and for images of other colour spaces (CMYK, YCCK); false when the surface cannot be made or
// locked.
bool JpegLoad(TFile* file, ISurface* target, const JpegLimits& limits = JpegLimits{});

// The decoded rows, width x height x components bytes, in the surface's layouts (4: the 32-bit
// words of blue, green, red and alpha 255; 1: grey), to be freed with std::free; null when the
// decode fails.
uint8_t* JpegDecode(const uint8_t* content, uint64_t size, int32_t* width, int32_t* height, int32_t* components,
                    const JpegLimits& limits = JpegLimits{});
