/*
 * Compresses raw pixel rows into a JPEG held in memory and returns its bytes as a string.
 * libjpeg's standard error handler ends the process on a fatal error, so there is no failure
 * result to check.
 */
#include "testsupport/JpegWriter.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace testsupport {

std::string EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, JpegColour colour, int quality,
                       bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null, libjpeg allocates the buffer and enlarges it as needed; the caller must free
  // it.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = colour == JpegColour::kGrey ? 1 : colour == JpegColour::kRgb ? 3 : 4;
  info.in_color_space = colour == JpegColour::kGrey ? JCS_GRAYSCALE : colour == JpegColour::kRgb ? JCS_RGB : JCS_CMYK;
  // The defaults depend on in_color_space and reset quality and scan layout, so those settings
  // follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(info.input_components);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // out and size are final only after jpeg_finish_compress.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

}  // namespace testsupport
