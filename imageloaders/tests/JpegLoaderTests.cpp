// JPEG images made by libjpeg's compressor at test time: colour and grey load within 2 of what was
// encoded; random bytes, CMYK and claims of huge images answer false and leave the target as it
// was; a file cut in its scan data still loads, and the library's warning reaches the console log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "imageloaders/JpegLoader.h"
#include "imageloaders/tests/ImageTestSupport.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "testsupport/JpegWriter.h"

namespace {

using imagetest::MemoryFile;
using testsupport::JpegColour;

// A smooth picture (JPEG keeps it closely): components bytes per pixel, all below 256 for up to
// 48 x 32 pixels.
std::vector<uint8_t> Smooth(int w, int h, int components) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) p.push_back(static_cast<uint8_t>(40 + x + 2 * y + 30 * c));
  return p;
}

QorPtr<ISurface> Marked() {
  QorPtr<ISurface> s = imagetest::NewSurface();
  EXPECT_TRUE(s->CreateSized(3, 2, false));
  s->Clear(0x12345678);
  return s;
}

void ExpectUntouched(ISurface* s) {
  const imagetest::Image got = imagetest::Read(s);
  EXPECT_EQ(3, got.width);
  EXPECT_EQ(std::vector<uint32_t>(6, 0x12345678), got.pixels);
}

// The frame header's height and width set to what the file claims.
std::string Claiming(std::string jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && (jpeg[i + 1] == '\xC0' || jpeg[i + 1] == '\xC2')) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

std::vector<std::string> ConsoleLines() {
  std::vector<std::string> lines;
  IConsoleLog* log = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, reinterpret_cast<void**>(&log), nullptr) != 0)
    return lines;
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  for (int n = last - count + 1; n <= last; ++n) {
    TString<unsigned short> line;
    log->GetLine(line, n, nullptr);
    lines.push_back(testsupport::Narrow(line));
  }
  log->Release();
  return lines;
}

}  // namespace

using JpegLoader = imagetest::Bound;

TEST_F(JpegLoader, ColourAndGreyWithinTwoOfTheSource) {
  const int w = 48, h = 32;
  const std::vector<uint8_t> rgb = Smooth(w, h, 3);
  MemoryFile colour(testsupport::EncodeJpeg(rgb, w, h, JpegColour::kRgb, 100));
  QorPtr<ISurface> s = Marked();
  ASSERT_TRUE(JpegLoad(&colour.file, s.Get()));
  imagetest::Image got = imagetest::Read(s.Get());
  ASSERT_TRUE(got.is32);
  ASSERT_EQ(w, got.width);
  ASSERT_EQ(h, got.height);
  int worst = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i) {
    const uint32_t p = got.pixels[i];
    ASSERT_EQ(0xFFu, p >> 24) << i;
    const int channels[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(channels[c] - rgb[3 * i + c]));
  }
  EXPECT_LE(worst, 2);

  const std::vector<uint8_t> grey = Smooth(w, h, 1);
  MemoryFile greyFile(testsupport::EncodeJpeg(grey, w, h, JpegColour::kGrey, 100));
  ASSERT_TRUE(JpegLoad(&greyFile.file, s.Get()));
  got = imagetest::Read(s.Get());
  EXPECT_FALSE(got.is32);
  ASSERT_EQ(size_t(w * h), got.pixels.size());
  worst = 0;
  for (size_t i = 0; i < got.pixels.size(); ++i) worst = std::max(worst, std::abs(int(got.pixels[i]) - grey[i]));
  EXPECT_LE(worst, 2);
}

TEST_F(JpegLoader, RefusedFilesLeaveTheTargetAsItWas) {
  std::mt19937 random(20261217);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string small = testsupport::EncodeJpeg(Smooth(16, 16, 3), 16, 16, JpegColour::kRgb, 90);
  const std::string progressive = testsupport::EncodeJpeg(Smooth(16, 16, 3), 16, 16, JpegColour::kRgb, 90, true);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"random bytes", noise},
      {"random bytes after a start marker", std::string("\xFF\xD8", 2) + noise},
      {"empty", ""},
      {"CMYK", testsupport::EncodeJpeg(Smooth(8, 8, 4), 8, 8, JpegColour::kCmyk, 90)},
      {"a side beyond a surface's", Claiming(small, 40000, 8)},
      {"more pixels than a surface holds", Claiming(small, 32768, 32768)},
      // Within the surface's limits, but its whole-image buffers pass the decoder's working memory.
      {"a progressive file claiming 16,000 x 16,000", Claiming(progressive, 16000, 16000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.bytes);
    QorPtr<ISurface> s = Marked();
    EXPECT_FALSE(JpegLoad(&file.file, s.Get()));
    ExpectUntouched(s.Get());
  }
}

TEST_F(JpegLoader, TruncatedScanDataStillLoadsAndWarnsOnTheConsole) {
  // Noise, so that the scan data is most of the file and the cut falls inside it.
  const int w = 64, h = 64;
  std::mt19937 random(7);
  std::vector<uint8_t> noise(w * h * 3);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::string jpeg = testsupport::EncodeJpeg(noise, w, h, JpegColour::kRgb, 90);
  ASSERT_GT(jpeg.size(), 4000u);
  jpeg.resize(jpeg.size() / 2);
  MemoryFile file(jpeg);
  QorPtr<ISurface> s = Marked();
  ASSERT_TRUE(JpegLoad(&file.file, s.Get()));
  const imagetest::Image got = imagetest::Read(s.Get());
  EXPECT_EQ(w, got.width);
  EXPECT_EQ(h, got.height);
  EXPECT_EQ(0xFFu, got.pixels.back() >> 24);
  bool warned = false;
  for (const std::string& line : ConsoleLines()) warned = warned || line == "JPEG Error: Premature end of JPEG file";
  EXPECT_TRUE(warned);
}
