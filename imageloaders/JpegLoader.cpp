#include "imageloaders/JpegLoader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h wants size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "framework/foundation/ConsoleLine.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"

namespace {

// The standard error manager with the decoder's way back and the last error's text.
struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// Every library error ends the decode here: its text is formatted (for a debugger; nothing is shown
// or logged) and the decoder cleans up after the jump.
[[noreturn]] void ExitToDecoder(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  errors->standard.format_message(info, errors->message);
  std::longjmp(errors->back, 1);
}

// The library's message output, which its warning handling calls for the first warning of a
// decode: the text goes to the console log.
void WarnOnConsole(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  WriteConsoleLine(kConsoleWarning, std::string("JPEG Error: ") + text);
}

bool Acceptable(const jpeg_decompress_struct& info, const JpegLimits& limits) {
  const int64_t w = info.image_width, h = info.image_height;
  if (w > kMaxSurfaceSide || h > kMaxSurfaceSide || w * h > limits.maxPixels) return false;
  // Only grey and RGB rows are stored: CMYK and YCCK images are refused before anything is
  // allocated for them.
  return info.out_color_space == JCS_RGB || info.out_color_space == JCS_GRAYSCALE;
}

}  // namespace

// Written as the library's C interface wants it: nothing with a destructor lives in this frame, as
// the error exit jumps back into it.
uint8_t* JpegDecode(const uint8_t* content, uint64_t size, int32_t* width, int32_t* height, int32_t* components,
                    const JpegLimits& limits) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  uint8_t* volatile pixels = nullptr;
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = &ExitToDecoder;
  errors.standard.output_message = &WarnOnConsole;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    std::free(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = static_cast<long>(limits.workingMemory);
  jpeg_mem_src(&info, content, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!Acceptable(info, limits)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // Colour rows come out as the surface's own words (blue, green, red, alpha 255 in memory), so they
  // are copied as they are; grey rows are the 8-bit surface's bytes.
  if (info.out_color_space == JCS_RGB) info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  const int64_t w = info.output_width, h = info.output_height, n = info.output_components;
  pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w * h * n)));
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // The rows are decoded in place, as many at a time as the library offers.
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
    for (JDIMENSION r = 0; r < count; ++r) rows[r] = pixels + (first + r) * w * n;
    if (jpeg_read_scanlines(&info, rows, count) == 0) break;
  }
  const bool complete = info.output_scanline == info.output_height;
  if (complete) jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (!complete) {
    std::free(pixels);
    return nullptr;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  *components = static_cast<int32_t>(n);
  return pixels;
}

namespace {

void CopyInto(const uint8_t* pixels, int32_t width, int32_t height, int32_t components, const SurfaceLockInfo& lock) {
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(lock.pixels) + int64_t{y} * lock.pitch * components,
                pixels + int64_t{y} * static_cast<int64_t>(rowBytes), rowBytes);
}

bool LoadDecoded(const uint8_t* pixels, int32_t width, int32_t height, int32_t components, ISurface* target) {
  if (!target->Create(width, height, width, components == 1)) return false;
  SurfaceLockInfo lock{};
  if (!target->Lock(&lock, kSurfaceWrite)) return false;
  CopyInto(pixels, width, height, components, lock);
  target->Unlock(&lock, kSurfaceWrite);
  return true;
}

}  // namespace

bool JpegLoad(TFile* file, ISurface* target, const JpegLimits& limits) {
  const void* content = nullptr;
  uint64_t size = 0;
  if (!file->LockData(&content, &size)) return false;
  int32_t width = 0, height = 0, components = 0;
  uint8_t* pixels = JpegDecode(static_cast<const uint8_t*>(content), size, &width, &height, &components, limits);
  const bool loaded = pixels && LoadDecoded(pixels, width, height, components, target);
  std::free(pixels);
  file->ReleaseData();
  return loaded;
}
