// The fuzz targets of the image parsers (scripts/fuzz.sh psd_fuzz, jpeg_fuzz, raw_fuzz): arbitrary
// bytes as a PSD file read both ways with every layer loaded, read and made a region, as a JPEG
// file, and as a raw image. Every call must stay within its buffers (ASan) and arithmetic (UBSan);
// the answers are not checked. Each digests what it loaded, so a run can be compared.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imagefuzz {

uint32_t Psd(const uint8_t* data, size_t size);
uint32_t Jpeg(const uint8_t* data, size_t size);
uint32_t Raw(const uint8_t* data, size_t size);

}  // namespace imagefuzz
