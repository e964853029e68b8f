#pragma once
// ImageTransfer: a window's pixels put on the screen through a connection of their own (the window's
// thread opens it; the GUI thread's connection never carries pixels), with the server's shared
// memory when it offers it and the plain request otherwise. Pixels come as a surface holds them
// (0xAARRGGBB words, straight alpha) and go out in the window's form (PixelConvert.h): premultiplied
// for a layered window, packed to the screen's channels for a plain one.
//
// Each Put converts the pixels into the transfer's image and sends it without a round trip, so the
// caller may change its pixels at once; the image is written again only once the server has read
// it (its completion event, Buffer and Put wait for it). A window destroyed meanwhile makes the put
// fail quietly.
//
// A caller that writes the window's form itself (a full-screen picture converted and scaled in one
// pass) asks for the transfer's image with Buffer, fills it and puts it with PutBuffer; such a
// transfer also serves windows of 24-bit pixels, which Put does not write.
//
// Threading: one thread at a time (the window's thread).

#include <cstdint>
#include <memory>

#include "platform/x11/NativeWindow.h"
#include "platform/x11/PixelConvert.h"

namespace platform::x11 {

struct SourcePixels {
  const uint32_t* pixels;  // the first pixel of the first row
  int32_t width;
  int32_t height;
  int64_t pitch;  // words from one row to the next
};

struct PixelRect {
  int32_t left;
  int32_t top;
  int32_t right;  // exclusive
  int32_t bottom;
};

// How a transfer is opened.
struct TransferOptions {
  bool sharedMemory = true;    // false: always the plain request, even where the server shares memory
  bool callerConverts = false;  // the caller writes the window's form (Buffer): 24-bit pixels are served too
};

// The transfer's image as the server stores its pixels (Format()).
struct ServerBuffer {
  uint8_t* bytes;  // the first pixel of the first row
  int64_t pitchBytes;
  int32_t width;
  int32_t height;
};

class ImageTransfer {
 public:
  // Opens the connection for the window; null when the server refuses it or the window's visual
  // has a form the transfer cannot write.
  static std::unique_ptr<ImageTransfer> Open(const TransferTarget& target, const TransferOptions& options = {});
  ~ImageTransfer();
  ImageTransfer(const ImageTransfer&) = delete;
  ImageTransfer& operator=(const ImageTransfer&) = delete;

  // Puts each rectangle of the source (cut to the source) at the same place of the window; false
  // when nothing could be put.
  bool Put(const SourcePixels& source, const PixelRect* rects, int32_t count);
  // The image, at least width x height, for the caller to write in the window's form; its bytes
  // stay valid until the next Buffer or Put. False when no image can be had.
  bool Buffer(int32_t width, int32_t height, ServerBuffer* out);
  // Puts the rectangle of what the caller wrote into the buffer (cut to it) at the same place of
  // the window; false when nothing could be put.
  bool PutBuffer(const PixelRect& rect);
  // Whether the pixels travel through shared memory.
  bool UsesSharedMemory() const;
  const PixelFormat& Format() const;

  struct State;

 private:
  explicit ImageTransfer(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace platform::x11
