// A layered PSD written by ImageMagick, which no code of ours wrote: its layers load with the names,
// bounds and pixels ImageMagick itself reports for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "imageloaders/tests/ImageTestSupport.h"

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

struct Reported {
  std::string label;
  int32_t x, y, width, height;
};

// One line per image: label, then "x y width height" (the label may hold spaces, so it goes last).
std::vector<Reported> Identify(const std::string& path, const std::string& listing) {
  std::vector<Reported> out;
  if (Shell("identify -format '%X %Y %w %h %l\\n' '" + path + "' > '" + listing + "'") != 0) return out;
  std::istringstream in(testsupport::ReadFileBytes(listing));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Reported r{};
    fields >> r.x >> r.y >> r.width >> r.height;
    std::getline(fields >> std::ws, r.label);
    out.push_back(r);
  }
  return out;
}

}  // namespace

using PsdFromImageMagick = imagetest::Bound;

TEST_F(PsdFromImageMagick, LayersLoadAsImageMagickReportsThem) {
  testsupport::ScopedTempDir dir;
  const std::string psd = dir / "layers.psd";
  // A coloured background (the composite), a gradient with a ramp of transparency (PackBits), and a
  // flat half-transparent layer, each placed on the page and named.
  ASSERT_EQ(0, Shell("convert -size 20x16 'xc:rgb(200,100,50)' "
                   "\\( -size 8x6 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -repage +3+2 "
                   "-set label 'First' \\) "
                   "\\( -size 5x4 'xc:rgba(10,200,30,0.5)' -repage +12+9 -set label 'Second Layer' \\) "
                   "-depth 8 -compress RLE '" + psd + "'"))
      << "ImageMagick's convert (Debian imagemagick) writes the fixture";
  const std::vector<Reported> images = Identify(psd, dir / "listing.txt");
  ASSERT_EQ(3u, images.size());

  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept in memory" : "read from the file");
    QorPtr<IPsdImage> reader = imagetest::Make<IPsdImage>(CLSID_PsdLoader, IID_PsdImage);
    ASSERT_EQ(0, reader->OpenFile(psd.c_str(), keep));
    EXPECT_EQ(images[0].width, reader->GetInfo()->width);
    EXPECT_EQ(images[0].height, reader->GetInfo()->height);
    TArray<PsdLayer*> layers;
    reader->GetLayers(&layers);
    ASSERT_EQ(2, layers.Count());
    for (size_t i = 1; i < images.size(); ++i) {
      const Reported& r = images[i];
      SCOPED_TRACE(r.label);
      PsdLayer* layer = reader->FindLayer(r.label.c_str());
      ASSERT_NE(nullptr, layer);
      const TRect* rect = layer->GetRect();
      EXPECT_EQ(r.x, rect->left);
      EXPECT_EQ(r.y, rect->top);
      EXPECT_EQ(r.x + r.width, rect->right);
      EXPECT_EQ(r.y + r.height, rect->bottom);
      QorPtr<ISurface> surface = imagetest::NewSurface();
      ASSERT_EQ(0, layer->Load(surface.Get()));
      const imagetest::Image got = imagetest::Read(surface.Get());
      ASSERT_TRUE(got.is32);
      ASSERT_EQ(r.width, got.width);
      ASSERT_EQ(r.height, got.height);
      // ImageMagick's own reading of that layer, as red, green, blue, alpha bytes.
      const std::string rgba = dir / "layer.rgba";
      ASSERT_EQ(0, Shell("convert '" + psd + "[" + std::to_string(i) + "]' -depth 8 'rgba:" + rgba + "'"));
      const std::string bytes = testsupport::ReadFileBytes(rgba);
      ASSERT_EQ(got.pixels.size() * 4, bytes.size());
      int differing = 0;
      for (size_t p = 0; p < got.pixels.size(); ++p) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * p;
        const uint32_t want = uint32_t{b[3]} << 24 | uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
        differing += got.pixels[p] != want;
      }
      EXPECT_EQ(0, differing);
    }
  }
}
