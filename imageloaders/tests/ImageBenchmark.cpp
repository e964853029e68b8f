// The image loaders' speed: opening a 2048 x 2048 PSD of 20 PackBits layers and loading every layer
// into a surface, as a skin does (kept in memory); and decoding a 1920 x 1080 JPEG into a surface
// beside plain libjpeg-turbo decoding the same file into a buffer (djpeg's library path), in pairs,
// by turns in every iteration. The ratio counter is ours / libjpeg's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "imageloaders/JpegLoader.h"
#include "imageloaders/PsdImage.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/PsdWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

QorPtr<ISurface> NewSurface() {
  void* made = nullptr;
  QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr);
  return QorPtr<ISurface>(static_cast<ISurface*>(made));
}

constexpr int kSide = 2048, kLayers = 20;

// Skin-like layers: a shape of gradients on a transparent field (long runs), shifted per layer.
const std::string& Psd() {
  // Built at the first call and kept. The benchmark asks for it before its timing loop, so
  // generating and packing the layers costs no measured time.
  static const std::string bytes = [] {
    testsupport::PsdDocument d;
    d.rows = d.columns = kSide;
    for (int p = 0; p < 3; ++p) d.merged.push_back(std::vector<uint8_t>(size_t(kSide) * kSide, uint8_t(60 * p)));
    d.mergedPackBits = true;
    for (int l = 0; l < kLayers; ++l) {
      testsupport::PsdLayerRecord layer;
      layer.name = "layer " + std::to_string(l);
      layer.right = layer.bottom = kSide;
      for (int16_t id : {-1, 0, 1, 2}) {
        std::vector<uint8_t> plane(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x) {
            // A checkerboard of 256-pixel squares, moved 97 pixels left per layer: on row 0 the
            // first edge is at x = 256 in layer 0 and at x = 159 in layer 1, where (159 + 97) /
            // 256 reaches 1.
            const bool inside = ((x + 97 * l) / 256 + y / 256) % 2 == 0;
            // Outside the squares all four planes are 0; inside, the alpha plane (id -1) is 255. A
            // colour rises by one every 8 pixels and wraps at 256: the largest sum, 4383, gives
            // 547, stored as 35.
            plane[size_t(y) * kSide + x] = !inside ? 0 : id < 0 ? 255 : uint8_t((x + y + 40 * id + 11 * l) >> 3);
          }
        layer.channels.push_back(testsupport::PsdChannel{id, plane, true, ""});
      }
      d.layers.push_back(layer);
    }
    return testsupport::WritePsd(d);
  }();
  return bytes;
}

// A fresh file and reader in each iteration put the opening inside the measured time along with
// the layer loads; one surface serves them all.
void BM_PsdOpenAndLoadEveryLayer(benchmark::State& state) {
  if (!testsupport::BindTestConfiguration()) {
    state.SkipWithError("the framework does not bind");
    return;
  }
  std::string bytes = Psd();
  QorPtr<ISurface> surface = NewSurface();
  int64_t pixels = 0;
  for (auto _ : state) {
    // Declared before the reader and so destroyed after it: psd lets go while the file it was
    // opened on still exists.
    TFile file;
    file.OpenMemory(&bytes[0], bytes.size(), false, nullptr, nullptr);
    void* made = nullptr;
    HandOutNew<PsdImage, IPsdImage>(&made);
    QorPtr<IPsdImage> psd(static_cast<IPsdImage*>(made));
    if (psd->Open(&file, true) != 0) {
      state.SkipWithError("the PSD does not open");
      return;
    }
    TArray<PsdLayer*> layers;
    psd->GetLayers(&layers);
    for (PsdLayer* layer : layers) {
      if (layer->Load(surface.Get()) != 0) {
        state.SkipWithError("a layer does not load");
        return;
      }
      // Each layer covers the full canvas, so a complete iteration adds 20 x 4,194,304 =
      // 83,886,080 pixels.
      pixels += int64_t{kSide} * kSide;
    }
  }
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["Mpixels_s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PsdOpenAndLoadEveryLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kWidth = 1920, kHeight = 1080;

const std::string& Jpeg() {
  static const std::string bytes = [] {
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          // Unsigned arithmetic wraps and the start value is fixed, so the picture is the same in
          // every run. The top three bits add 0 to 7 to the gradient.
          noise = noise * 1664525u + 1013904223u;
          rgb[(size_t(y) * kWidth + x) * 3 + c] = uint8_t((x * (c + 1) + y * (3 - c)) / 8 + (noise >> 29));
        }
    return testsupport::EncodeJpeg(rgb, kWidth, kHeight, testsupport::JpegColour::kRgb, 90);
  }();
  return bytes;
}

// Plain libjpeg-turbo, as djpeg drives it: every scanline into one RGB buffer.
bool DecodeWithLibjpeg(const std::string& jpeg, std::vector<uint8_t>* out) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // The handler must be in place before the decompressor is created, since creation can already
  // report through it. The standard one ends the process on a fatal error, so the input has to be
  // a well-formed JPEG.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The output size is settled once decompression has started: 1920 x 3 = 5760 bytes a row for the
  // benchmark's picture. The buffer is the caller's, so later iterations reuse its memory.
  const size_t stride = size_t(info.output_width) * info.output_components;
  out->resize(stride * info.output_height);
  // jpeg_read_scanlines advances output_scanline, which both places the next row and ends the
  // loop; jpeg_finish_decompress expects all rows to have been read.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->data() + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

void BM_JpegDecodeBesideLibjpeg(benchmark::State& state) {
  if (!testsupport::BindTestConfiguration()) {
    state.SkipWithError("the framework does not bind");
    return;
  }
  std::string bytes = Jpeg();
  QorPtr<ISurface> surface = NewSurface();
  std::vector<uint8_t> buffer;
  double ours = 0, reference = 0;
  for (auto _ : state) {
    TFile file;
    file.OpenMemory(&bytes[0], bytes.size(), false, nullptr, nullptr);
    // Opening the memory file stays outside the timed span. t1 ends our decode and starts
    // libjpeg's, so the two run back to back.
    const Clock::time_point t0 = Clock::now();
    const bool loaded = JpegLoad(&file, surface.Get());
    const Clock::time_point t1 = Clock::now();
    DecodeWithLibjpeg(bytes, &buffer);
    const Clock::time_point t2 = Clock::now();
    if (!loaded) {
      state.SkipWithError("the JPEG does not load");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
    ours += std::chrono::duration<double>(t1 - t0).count();
    reference += std::chrono::duration<double>(t2 - t1).count();
  }
  // The sums are seconds over all iterations: 0.5 s in 100 iterations reports 5 ms. A ratio below
  // 1 means JpegLoad was the faster.
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / n;
  state.counters["libjpeg_ms"] = 1e3 * reference / n;
  state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_JpegDecodeBesideLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
