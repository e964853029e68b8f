#include "imageloaders/tests/ImageFuzz.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "imageloaders/JpegLoader.h"
#include "imageloaders/PsdImage.h"
#include "imageloaders/RawLoader.h"
#include "surface/ISurface.h"
#include "testsupport/FuzzBinding.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IToolkit.h"

namespace imagefuzz {
namespace {

// Outside a test program: the build's own library configuration supplies surfaces and regions.
bool Bind() { return testsupport::BindBuildTreeFramework(); }

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  QorClient::CreateInstance(clsid, iid, &made, nullptr);
  return QorPtr<I>(static_cast<I*>(made));
}

// A memory file over a copy of the input (the copy is never written).
struct Input {
  Input(const uint8_t* data, size_t size) : bytes(reinterpret_cast<const char*>(data), size) {
    bytes.push_back('\0');
    file.OpenMemory(&bytes[0], size, false, nullptr, nullptr);
  }
  std::string bytes;
  TFile file;
};

// The rows and columns a digest reads at most: every one of a small image,
// an even spread of a large one, so an input that claims a large canvas
// costs no more to digest than a small one.
constexpr int32_t kDigestLines = 64;

// The i-th of n lines spread evenly over count (each of them when n is count).
int32_t Spread(int32_t i, int32_t n, int32_t count) { return static_cast<int32_t>(int64_t{i} * count / n); }

uint32_t Digest(uint32_t checksum, ISurface* s) {
  SurfaceLockInfo lock{};
  if (!s->Lock(&lock, kSurfaceRead)) return testsupport::MixChecksum(checksum, 0xDEAD);
  checksum = testsupport::MixChecksum(checksum, static_cast<uint32_t>(lock.width));
  checksum = testsupport::MixChecksum(checksum, static_cast<uint32_t>(lock.height));
  const int bytes = lock.bitsPerPixel / 8;
  const int32_t rows = std::min(lock.height, kDigestLines), columns = std::min(lock.width, kDigestLines);
  const auto* pixels = static_cast<const uint8_t*>(lock.pixels);
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t row = int64_t{Spread(r, rows, lock.height)} * lock.pitch * bytes;
    for (int32_t c = 0; c < columns; ++c) {
      const int64_t at = row + int64_t{Spread(c, columns, lock.width)} * bytes;
      for (int b = 0; b < bytes; ++b) checksum = testsupport::MixChecksum(checksum, pixels[at + b]);
    }
  }
  s->Unlock(&lock, kSurfaceRead);
  return checksum;
}

uint32_t ReadLayers(IPsdImage* psd, ISurface* surface, IRegion* region, bool loadApart) {
  uint32_t c = testsupport::kChecksumStart;
  TArray<PsdLayer*> layers;
  psd->GetLayers(&layers);
  for (int i = 0; i < layers.Count() && i < 16; ++i) {
    PsdLayer* layer = layers[i];
    if (loadApart) layer->LoadChannelData();
    c = testsupport::MixChecksum(c, static_cast<uint32_t>(layer->Load(surface)));
    c = Digest(c, surface);
    c = testsupport::MixChecksum(c, static_cast<uint32_t>(layer->BuildRegion(region, 128)));
    c = testsupport::MixChecksum(c, static_cast<uint32_t>(region->GetArea()));
    const TRect* r = layer->GetRect();
    const int64_t area = (int64_t{r->right} - r->left) * (int64_t{r->bottom} - r->top);
    if (area > 0 && area <= 4096) {
      std::vector<uint8_t> bytes(static_cast<size_t>(area) * 3);
      const int32_t ids[] = {kPsdUserMask, kPsdFillFull, 7};
      c = testsupport::MixChecksum(
          c, static_cast<uint32_t>(layer->ReadChannels(bytes.data(), r->right - r->left, 3, ids)));
    }
    layer->GetInfo();
    layer->FreeChannelData();
  }
  c = testsupport::MixChecksum(c, static_cast<uint32_t>(psd->LoadMergedImage(surface)));
  c = Digest(c, surface);
  for (int i = -3; i < 8; ++i) psd->GetChannelName(i);
  return c;
}

}  // namespace

uint32_t Psd(const uint8_t* data, size_t size) {
  static const bool bound = Bind();
  if (!bound) return 0;
  // The reader of this program (the code under test), surfaces and regions of the libraries.
  void* made = nullptr;
  HandOutNew<PsdImage, IPsdImage>(&made);
  QorPtr<IPsdImage> psd(static_cast<IPsdImage*>(made));
  QorPtr<ISurface> surface = Make<ISurface>(CLSID_SurfaceModule, IID_Surface);
  QorPtr<IRegion> region = Make<IRegion>(CLSID_Tovrin, IID_Region);
  if (!psd || !surface || !region) return 0;
  uint32_t c = testsupport::kChecksumStart;
  // Kept in memory, then read through the file, then with the layers' data loaded apart.
  for (int way = 0; way < 3; ++way) {
    Input input(data, size);
    const int rc = psd->Open(&input.file, way == 0);
    c = testsupport::MixChecksum(c, static_cast<uint32_t>(rc));
    if (rc == kOk) c = testsupport::MixChecksum(c, ReadLayers(psd.Get(), surface.Get(), region.Get(), way == 2));
    psd->Open(nullptr, false);
  }
  return c;
}

uint32_t Jpeg(const uint8_t* data, size_t size) {
  static const bool bound = Bind();
  if (!bound) return 0;
  QorPtr<ISurface> surface = Make<ISurface>(CLSID_SurfaceModule, IID_Surface);
  if (!surface) return 0;
  Input input(data, size);
  // Smaller limits than a skin's: a run stays fast however large an image the input claims.
  JpegLimits limits;
  limits.maxPixels = int64_t{1} << 22;
  limits.workingMemory = int64_t{64} << 20;
  const bool loaded = JpegLoad(&input.file, surface.Get(), limits);
  return loaded ? Digest(testsupport::kChecksumStart, surface.Get()) : 0;
}

uint32_t Raw(const uint8_t* data, size_t size) {
  static const bool bound = Bind();
  if (!bound) return 0;
  QorPtr<ISurface> surface = Make<ISurface>(CLSID_SurfaceModule, IID_Surface);
  if (!surface) return 0;
  Input input(data, size);
  return RawLoad(&input.file, surface.Get()) ? Digest(testsupport::kChecksumStart, surface.Get()) : 0;
}

}  // namespace imagefuzz
