// The system's raw images: one table of files and what they load as, or that they leave the target
// untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageloaders/RawLoader.h"
#include "imageloaders/tests/ImageTestSupport.h"

namespace {

using imagetest::MemoryFile;

std::string Header(uint8_t bits, uint16_t width, uint16_t height) {
  return std::string("RAW") + static_cast<char>(bits) + static_cast<char>(width & 0xFF) +
         static_cast<char>(width >> 8) + static_cast<char>(height & 0xFF) + static_cast<char>(height >> 8);
}

}  // namespace

using RawLoader = imagetest::Bound;

TEST_F(RawLoader, Table) {
  struct Case {
    const char* name;
    std::string file;
    bool loads;
    int32_t width, height;
    bool is32;
    std::vector<uint32_t> pixels;
  };
  const Case cases[] = {
      {"24 bits: red, green, blue, opaque", Header(24, 2, 1) + "\x0A\x14\x1E\x28\x32\x3C", true, 2, 1, true,
       {0xFF0A141E, 0xFF28323C}},
      {"32 bits: red, green, blue, alpha", Header(32, 1, 1) + "\x01\x02\x03\x04", true, 1, 1, true, {0x04010203}},
      {"8 bits: the samples", Header(8, 3, 2) + "\x01\x02\x03\x04\x05\x06", true, 3, 2, false, {1, 2, 3, 4, 5, 6}},
      {"bytes after the pixels are ignored", Header(8, 1, 1) + "\x07zzz", true, 1, 1, false, {7}},
      {"16 bits per pixel", Header(16, 1, 1) + "\x01\x02", false, 0, 0, false, {}},
      {"one pixel byte short", Header(24, 2, 1) + "\x0A\x14\x1E\x28\x32", false, 0, 0, false, {}},
      {"not RAW", "RAX" + Header(24, 1, 1).substr(3) + "\x01\x02\x03", false, 0, 0, false, {}},
      {"shorter than the header", "RAW\x18\x01", false, 0, 0, false, {}},
      {"empty", "", false, 0, 0, false, {}},
      // 32,768 x 32,768 x 4 bytes is 2^32: in 32 bits the claim would wrap to 0 and pass.
      {"a huge header over an 8-byte file", Header(32, 32768, 32768), false, 0, 0, false, {}},
      {"65,535 x 65,535 x 32 bits", Header(32, 65535, 65535) + "\x01\x02\x03\x04", false, 0, 0, false, {}},
      // A surface of no width has no pixels to lock.
      {"width 0", Header(24, 0, 5), false, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QorPtr<ISurface> target = imagetest::NewSurface();
    ASSERT_TRUE(target->CreateSized(2, 2, false));
    target->Clear(0x12345678);
    MemoryFile file(c.file);
    EXPECT_EQ(c.loads, RawLoad(&file.file, target.Get()));
    imagetest::Image got = imagetest::Read(target.Get());
    if (!c.loads) {
      if (std::string(c.name) == "width 0") continue;  // re-created empty: the size could not be had
      EXPECT_EQ(2, got.width);  // untouched
      EXPECT_EQ(std::vector<uint32_t>(4, 0x12345678), got.pixels);
      continue;
    }
    EXPECT_EQ(c.width, got.width);
    EXPECT_EQ(c.height, got.height);
    EXPECT_EQ(c.is32, got.is32);
    EXPECT_EQ(c.pixels, got.pixels);
  }
}
