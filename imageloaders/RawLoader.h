// The system's own raw images: an 8-byte header ("RAW", bits per pixel 8, 24 or 32, width and
// height as little-endian 16-bit words), then the rows top first, packed: 8-bit samples, or red,
// green, blue (and alpha) bytes.
#pragma once

class ISurface;
class TFile;

// The file's whole content into the target (re)created with the image's size: 8-bit for 8 bits per
// pixel, else 32-bit (opaque for 24). False, the target untouched, for a wrong signature or depth or
// a file shorter than its header and pixels claim; false when the surface cannot be made or locked.
bool RawLoad(TFile* file, ISurface* target);
